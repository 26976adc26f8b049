#pragma once
// Captures what the code under test logs through the default logger, for as long as the object
// lives (every level, so debug lines can be checked too).
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx::test {

struct LogRecord {
    spdlog::level::level_enum level;
    std::string text;
};

class LogCapture {
public:
    LogCapture()
        : sink_(std::make_shared<Sink>())
        , previous_(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const
    {
        std::lock_guard lock(sink_->recordsMutex);
        return sink_->records;
    }
    // Records whose text contains `part`.
    std::vector<LogRecord> matching(const std::string& part) const
    {
        std::vector<LogRecord> out;
        for (auto& r : records()) {
            if (r.text.find(part) != std::string::npos) {
                out.push_back(r);
            }
        }
        return out;
    }
    size_t count(const std::string& part) const { return matching(part).size(); }
    bool contains(const std::string& part) const { return count(part) > 0; }
    void clear()
    {
        std::lock_guard lock(sink_->recordsMutex);
        sink_->records.clear();
    }
    // All texts joined by newlines, for failure messages.
    std::string dump() const
    {
        std::string s;
        for (auto& r : records()) {
            s += r.text;
            s += '\n';
        }
        return s;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        mutable std::mutex recordsMutex;
        std::vector<LogRecord> records;

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            std::lock_guard lock(recordsMutex);
            records.push_back({ msg.level, std::string(msg.payload.data(), msg.payload.size()) });
        }
        void flush_() override { }
    };
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

} // namespace kx::test

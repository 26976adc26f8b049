#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {

// Routes the default logger into memory while alive (at trace level), so a test can read what
// the code under test logged.
class LogCapture {
public:
    struct Record {
        spdlog::level::level_enum level;
        std::string message;
    };

    LogCapture()
        : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096))
        , previous_(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Record> records() const
    {
        std::vector<Record> out;
        for (const auto& msg : sink_->last_raw()) {
            out.push_back({ msg.level, std::string(msg.payload.data(), msg.payload.size()) });
        }
        return out;
    }

    std::vector<std::string> messages(spdlog::level::level_enum level) const
    {
        std::vector<std::string> out;
        for (const Record& r : records()) {
            if (r.level == level) {
                out.push_back(r.message);
            }
        }
        return out;
    }

    bool contains(const std::string& message) const
    {
        const auto all = records();
        return std::any_of(all.begin(), all.end(), [&](const Record& r) { return r.message == message; });
    }

    // Forgets what was captured so far.
    void reset()
    {
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096);
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

} // namespace kx::test

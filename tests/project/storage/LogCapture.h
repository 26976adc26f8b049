#pragma once
// Collects the messages logged through spdlog's default logger while the object lives.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx::test {

class LogCapture {
public:
    struct Record {
        spdlog::level::level_enum level;
        std::string text;
    };

    LogCapture()
        : m_sink(std::make_shared<Sink>())
        , m_previousLevel(spdlog::default_logger()->level())
    {
        spdlog::default_logger()->sinks().push_back(m_sink);
        spdlog::default_logger()->set_level(spdlog::level::trace);
    }
    ~LogCapture()
    {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
        spdlog::default_logger()->set_level(m_previousLevel);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Record> records() const
    {
        std::lock_guard lock(m_sink->mutex);
        return m_sink->records;
    }

    // Number of records whose text contains `part` (at `level`, or any level).
    int count(const std::string& part, int level = -1) const
    {
        int n = 0;
        for (const Record& r : records()) {
            if (r.text.find(part) != std::string::npos && (level < 0 || r.level == level))
                ++n;
        }
        return n;
    }
    bool contains(const std::string& part) const { return count(part) > 0; }

    void clear()
    {
        std::lock_guard lock(m_sink->mutex);
        m_sink->records.clear();
    }

private:
    struct Sink : spdlog::sinks::base_sink<spdlog::details::null_mutex> {
        std::mutex mutex;
        std::vector<Record> records;

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            std::lock_guard lock(mutex);
            records.push_back(Record { msg.level, std::string(msg.payload.data(), msg.payload.size()) });
        }
        void flush_() override { }
    };

    std::shared_ptr<Sink> m_sink;
    spdlog::level::level_enum m_previousLevel;
};

} // namespace kx::test

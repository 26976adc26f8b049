#pragma once
// Captures the records of the default logger for the lifetime of the object.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx::test {

struct LogRecord {
    spdlog::level::level_enum level;
    std::string text;
};

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogRecord> records()
    {
        std::lock_guard lock(mutex_);
        return m_records;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        m_records.push_back({ msg.level, std::string(msg.payload.data(), msg.payload.size()) });
    }
    void flush_() override { }

private:
    std::vector<LogRecord> m_records;
};

class LogCapture {
public:
    explicit LogCapture(spdlog::level::level_enum level = spdlog::level::trace)
        : m_previous(spdlog::default_logger())
        , m_sink(std::make_shared<CaptureSink>())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", m_sink);
        logger->set_level(level);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const { return m_sink->records(); }

    // Number of records whose text contains `part` (at `level`, when given).
    int count(const std::string& part) const
    {
        const auto all = records();
        return static_cast<int>(std::count_if(
            all.begin(), all.end(), [&](const LogRecord& r) { return r.text.find(part) != std::string::npos; }));
    }
    int count(spdlog::level::level_enum level, const std::string& part) const
    {
        const auto all = records();
        return static_cast<int>(std::count_if(all.begin(), all.end(),
            [&](const LogRecord& r) { return r.level == level && r.text.find(part) != std::string::npos; }));
    }
    bool contains(const std::string& part) const { return count(part) > 0; }

private:
    std::shared_ptr<spdlog::logger> m_previous;
    std::shared_ptr<CaptureSink> m_sink;
};

} // namespace kx::test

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

struct CapturedRecord {
    spdlog::level::level_enum level;
    std::string text;
};

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<CapturedRecord> records()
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
    std::vector<CapturedRecord> m_records;
};

class LogCapture {
public:
    LogCapture()
        : m_previous(spdlog::default_logger())
        , m_sink(std::make_shared<CaptureSink>())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", m_sink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedRecord> records() { return m_sink->records(); }

    // Records at `level` whose text contains `needle`.
    int count(spdlog::level::level_enum level, const std::string& needle)
    {
        const auto all = records();
        return static_cast<int>(std::count_if(all.begin(), all.end(),
            [&](const CapturedRecord& r) { return r.level == level && r.text.find(needle) != std::string::npos; }));
    }

private:
    std::shared_ptr<spdlog::logger> m_previous;
    std::shared_ptr<CaptureSink> m_sink;
};

} // namespace kx::test

#pragma once
// Captures what the default spdlog logger writes while the object lives (all levels), so tests
// can check the system's log lines. Not thread-safe against concurrent re-configuration.
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {

class LogCapture {
public:
    LogCapture()
        : m_previous(spdlog::default_logger())
        , m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096))
    {
        auto logger = std::make_shared<spdlog::logger>("capture", m_sink);
        logger->set_level(spdlog::level::trace);
        m_sink->set_pattern("[%l] %v");
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Formatted lines "[level] message", oldest first.
    std::vector<std::string> lines() const { return m_sink->last_formatted(); }

    // How many lines contain `text`.
    int count(const std::string& text) const
    {
        const auto all = lines();
        return static_cast<int>(std::count_if(all.begin(), all.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    bool contains(const std::string& text) const { return count(text) > 0; }

    // Index of the first line containing `text` at or after `from`, or -1.
    int indexOf(const std::string& text, int from = 0) const
    {
        const auto all = lines();
        for (int i = std::max(0, from); i < static_cast<int>(all.size()); ++i)
            if (all[i].find(text) != std::string::npos)
                return i;
        return -1;
    }

private:
    std::shared_ptr<spdlog::logger> m_previous;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
};

} // namespace kx::test

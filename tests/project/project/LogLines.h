#pragma once
// Collects what is logged through spdlog's default logger while the object lives.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx::test {

class LogLines {
public:
    LogLines()
        : m_sink(std::make_shared<Sink>())
        , m_level(spdlog::default_logger()->level())
    {
        spdlog::default_logger()->sinks().push_back(m_sink);
        spdlog::default_logger()->set_level(spdlog::level::trace);
    }
    ~LogLines()
    {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
        spdlog::default_logger()->set_level(m_level);
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // Whether a line containing `part` was logged (at `level` when one is given).
    bool contains(const std::string& part, int level = -1) const
    {
        std::lock_guard lock(m_sink->mutex);
        return std::any_of(m_sink->lines.begin(), m_sink->lines.end(),
            [&](const Line& l) { return l.text.find(part) != std::string::npos && (level < 0 || l.level == level); });
    }
    int countAtLeast(spdlog::level::level_enum level) const
    {
        std::lock_guard lock(m_sink->mutex);
        return static_cast<int>(
            std::count_if(m_sink->lines.begin(), m_sink->lines.end(), [&](const Line& l) { return l.level >= level; }));
    }
    std::string dump() const
    {
        std::lock_guard lock(m_sink->mutex);
        std::string all;
        for (const Line& l : m_sink->lines) {
            all += l.text + "\n";
        }
        return all;
    }
    void clear()
    {
        std::lock_guard lock(m_sink->mutex);
        m_sink->lines.clear();
    }

private:
    struct Line {
        int level;
        std::string text;
    };
    struct Sink : spdlog::sinks::base_sink<spdlog::details::null_mutex> {
        mutable std::mutex mutex;
        std::vector<Line> lines;

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            std::lock_guard lock(mutex);
            lines.push_back(Line { static_cast<int>(msg.level), std::string(msg.payload.data(), msg.payload.size()) });
        }
        void flush_() override { }
    };

    std::shared_ptr<Sink> m_sink;
    spdlog::level::level_enum m_level;
};

} // namespace kx::test

#pragma once
// Captures what the default spdlog logger writes while the object lives, so tests can check the
// system's log lines. The capture logger replaces the default one and the previous logger comes
// back on destruction. Safe when several threads log at once; not safe against another thread
// replacing the default logger meanwhile. Every record is kept (no ring): a test may log many
// thousands of lines and still count all of them.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx::test {

// One captured record: its level and its message text as logged (no level tag, no line break).
struct LogRecord {
    spdlog::level::level_enum level;
    std::string message;
};

namespace detail {

// Keeps each record together with its line formatted by the sink's pattern.
class LogCaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogRecord> records()
    {
        std::lock_guard lock(mutex_);
        std::vector<LogRecord> out;
        out.reserve(m_entries.size());
        for (const Entry& e : m_entries)
            out.push_back(e.record);
        return out;
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        out.reserve(m_entries.size());
        for (const Entry& e : m_entries)
            out.push_back(e.line);
        return out;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        m_entries.clear();
    }

protected:
    // Called with mutex_ held by base_sink.
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        m_entries.push_back({ { msg.level, std::string(msg.payload.data(), msg.payload.size()) },
            std::string(formatted.data(), formatted.size()) });
    }
    void flush_() override { }

private:
    struct Entry {
        LogRecord record;
        std::string line;
    };
    std::vector<Entry> m_entries;
};

} // namespace detail

class LogCapture {
public:
    // Records below `level` are dropped by the capture logger (code under test may change its level).
    explicit LogCapture(spdlog::level::level_enum level = spdlog::level::trace)
        : m_previous(spdlog::default_logger())
        , m_sink(std::make_shared<detail::LogCaptureSink>())
        , m_logger(std::make_shared<spdlog::logger>("capture", m_sink))
    {
        m_logger->set_level(level);
        m_sink->set_pattern("[%l] %v");
        spdlog::set_default_logger(m_logger);
    }
    ~LogCapture()
    {
        spdlog::set_default_logger(m_previous);
        // Threads that are still running may hold the raw default-logger pointer they read a
        // moment ago; the capture logger therefore stays alive (emptied) for the whole process.
        m_sink->clear();
        static std::mutex retiredMutex;
        static std::vector<std::shared_ptr<spdlog::logger>> retired;
        std::lock_guard lock(retiredMutex);
        retired.push_back(m_logger);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Formatted lines "[level] message" (each ends with the line break), oldest first.
    std::vector<std::string> lines() const { return m_sink->lines(); }

    // How many lines contain `text` (the "[level] " tag is part of a line).
    int count(const std::string& text) const
    {
        const auto all = lines();
        return static_cast<int>(std::count_if(
            all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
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

    // Captured records, oldest first.
    std::vector<LogRecord> records() const { return m_sink->records(); }

    // How many records at `level` have a message containing `text`.
    int count(spdlog::level::level_enum level, const std::string& text) const
    {
        const auto all = records();
        return static_cast<int>(std::count_if(all.begin(), all.end(),
            [&](const LogRecord& r) { return r.level == level && r.message.find(text) != std::string::npos; }));
    }

    // Records whose message contains `text`, oldest first.
    std::vector<LogRecord> matching(const std::string& text) const
    {
        std::vector<LogRecord> out;
        for (LogRecord& r : records())
            if (r.message.find(text) != std::string::npos)
                out.push_back(std::move(r));
        return out;
    }

    // Messages of every record, or of the records at `level`, oldest first.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (LogRecord& r : records())
            out.push_back(std::move(r.message));
        return out;
    }
    std::vector<std::string> messages(spdlog::level::level_enum level) const
    {
        std::vector<std::string> out;
        for (LogRecord& r : records())
            if (r.level == level)
                out.push_back(std::move(r.message));
        return out;
    }

    // Forgets what was captured so far; capturing goes on.
    void clear() { m_sink->clear(); }

    // Every line, for failure messages.
    std::string dump() const
    {
        std::string s;
        for (const std::string& l : lines())
            s += l;
        return s;
    }

private:
    std::shared_ptr<spdlog::logger> m_previous;
    std::shared_ptr<detail::LogCaptureSink> m_sink;
    std::shared_ptr<spdlog::logger> m_logger;
};

} // namespace kx::test

#pragma once
// Fixtures of the media source cache tests: generated clips, a scripted proxy resolver and
// blocking sources (named pipes whose open waits until the test lets it go on).
#include "core/cache/IProxyResolver.h"
#include "core/cache/MediaSourceCache.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace kx::test {

inline std::string clipA()
{
    ClipSpec s;
    s.width = 320;
    s.height = 240;
    s.fpsNum = 25;
    s.durationSec = 2.0;
    s.gop = 25;
    return makeClip(s).string();
}

inline std::string clipB()
{
    ClipSpec s;
    s.width = 160;
    s.height = 120;
    s.fpsNum = 25;
    s.durationSec = 2.0;
    s.audio = false;
    return makeClip(s).string();
}

// Maps paths through a table; counts calls. Unknown paths come back unchanged.
class TableResolver : public proxy::IProxyResolver {
public:
    std::string resolve(const std::string& path) override
    {
        calls.fetch_add(1);
        std::lock_guard lock(mutex);
        auto it = table.find(path);
        return it == table.end() ? path : it->second;
    }
    void map(const std::string& from, const std::string& to)
    {
        std::lock_guard lock(mutex);
        table[from] = to;
    }

    std::atomic<int> calls { 0 };

private:
    std::mutex mutex;
    std::map<std::string, std::string> table;
};

// A named pipe: opening it for reading blocks until `release` opens and closes the write end,
// after which the reader sees an empty stream (its open fails).
class BlockingSource {
public:
    explicit BlockingSource(const std::filesystem::path& path)
        : path_(path.string())
    {
        if (mkfifo(path_.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
    }
    // Lets every waiting opener go and makes later opens fail, so no thread stays blocked.
    ~BlockingSource()
    {
        const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
        ::unlink(path_.c_str());
        if (fd >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(fd);
        }
    }
    const std::string& path() const { return path_; }

    // Waits (up to 10 s) for a reader to block in its open, then lets it go on.
    bool release()
    {
        for (int i = 0; i < 10000; ++i) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    std::string path_;
};

// Polls `done` for up to 10 s.
template <class Fn> bool waitUntil(Fn done, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace kx::test

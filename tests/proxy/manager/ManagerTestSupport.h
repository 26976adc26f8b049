#pragma once
// Scripted proxy jobs and a callback recorder for the proxy manager tests.
#include "proxy/ProxyManager.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kx::proxy::testing {

// What one scripted job does.
struct JobStep {
    enum class Kind { CopyFile, Fail, BlockUntilCancelled } kind = Kind::CopyFile;
    std::filesystem::path content; // CopyFile: the file written as the job's output
    ProxyResult result = ProxyResult::EncodeFailed; // Fail
};

// Hands out jobs that follow a script (the last step repeats) and counts them.
class JobScript {
public:
    explicit JobScript(std::vector<JobStep> steps)
        : steps_(std::move(steps))
    {
    }

    ProxyManager::JobFactory factory();
    int jobsRun() const;
    int pauseCalls() const;
    // Waits until a job is blocked in BlockUntilCancelled.
    bool waitBlocked(std::chrono::milliseconds timeout);

private:
    friend class ScriptedProxyJob;
    JobStep next();
    void noteBlocked();
    void notePause();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<JobStep> steps_;
    std::size_t position_ = 0;
    int jobsRun_ = 0;
    int blocked_ = 0;
    int pauses_ = 0;
};

struct CallbackEvent {
    std::string kind; // "started", "ready", "failed", "progress"
    std::string hash;
    ProxyEntry entry;
    ProxyResult result = ProxyResult::Ok;
    std::thread::id thread;
    int nice = 0;
};

// Records the manager's callbacks (from any thread) and waits for them.
class Recorder {
public:
    void attach(ProxyManager& m);
    std::vector<CallbackEvent> events() const;
    int count(const std::string& kind, const std::string& hash = {}) const;
    bool waitFor(const std::string& kind, const std::string& hash, int n = 1,
        std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

private:
    void add(CallbackEvent e);
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<CallbackEvent> events_;
};

// Polls `pred` every few milliseconds until it holds or the timeout passes.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace kx::proxy::testing

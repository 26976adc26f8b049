#pragma once
// Bakes reversed copies of the video files that reversed clips of the open project use: a FIFO
// of sources, one low-priority worker running one ReverseEncodeJob at a time, the reverse index
// (".index.json" in the base directory), the final rename into place, retries up to the failure
// limit, and four callbacks.
//
// Threads: the owner (GUI thread) calls start, stop, enqueue, cancel and the setters; the worker
// runs the jobs. Callbacks are called without the manager's lock held, on a copy taken under it;
// never call stop() from a callback. Lock order: the manager's mutex, then the index's.
#include "reverse/ReverseEncodeJob.h"
#include "reverse/ReverseEntry.h"
#include "reverse/ReverseIndex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace kx::reverse {

class ReverseManager {
public:
    using JobFactory = std::function<std::unique_ptr<ReverseEncodeJob>()>;
    using StartedFn = std::function<void(const std::string& hash, const ReverseEntry& entry)>;
    using ReadyFn = std::function<void(const std::string& hash, const ReverseEntry& entry)>;
    using FailedFn = std::function<void(const std::string& hash, const ReverseEntry& entry, ReverseResult result)>;
    using ProgressFn = std::function<void(const std::string& hash, const ReverseEncodeProgress& progress)>;

    static constexpr std::int64_t kVideoBitrateBps = 12000000;

    ReverseManager();
    ~ReverseManager();
    ReverseManager(const ReverseManager&) = delete;
    ReverseManager& operator=(const ReverseManager&) = delete;

    bool start(const std::filesystem::path& baseDir);
    void stop();
    bool isRunning() const { return running_.load(); }

    // The source hash, or empty when the source was not accepted.
    std::string enqueue(const std::string& sourcePath);
    // True when a queued bake was removed or the running bake was told to stop.
    bool cancel(const std::string& sourceHash);

    std::optional<ReverseEntry> lookup(const std::string& sourceHash) const { return index_->lookup(sourceHash); }
    std::optional<ReverseEntry> lookupByOriginalPath(const std::string& path) const
    {
        return index_->lookupByOriginalPath(path);
    }

    void setOnStarted(StartedFn fn);
    void setOnReady(ReadyFn fn);
    void setOnFailed(FailedFn fn);
    void setOnProgress(ProgressFn fn);
    // The job made for each bake (a plain ReverseEncodeJob by default).
    void setJobFactory(JobFactory factory);

    static int statSource(const std::string& path, std::int64_t* outSizeBytes, std::int64_t* outMtime);

private:
    void workerLoop();
    bool waitForNextJob(std::string& hash);
    void runOne(const std::string& hash);
    void notifyStarted(const std::string& hash);
    void queueHash(const std::string& hash, bool wakeWorker);

    std::unique_ptr<ReverseIndex> index_;
    JobFactory jobFactory_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    std::unordered_set<std::string> queuedHashes_;
    std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> cancelFlags_;
    std::string currentHash_;
    StartedFn onStarted_;
    ReadyFn onReady_;
    FailedFn onFailed_;
    ProgressFn onProgress_;
    std::thread worker_;
    std::atomic<bool> running_ { false };
    std::atomic<bool> stopRequested_ { false };
    std::filesystem::path baseDir_;
};

} // namespace kx::reverse

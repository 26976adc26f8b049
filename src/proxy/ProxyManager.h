#pragma once
// Makes and serves proxy files for one open project: a queue of sources, one low-priority worker
// that encodes them one at a time, the persistent index, and the resolver through which the
// media source cache reads a source's proxy instead of the source.
//
// Threads: the owner (GUI thread) calls start, stop, enqueue, the setters and the queries; the
// worker runs the jobs and calls the callbacks (except onReady from enqueue, which runs on the
// caller's thread); resolve runs on whatever thread opens a reader. Callbacks are called without
// any lock held, so they may call back into the manager, but never stop() from a callback.
// Lock order: the manager's mutex, then the index's.
#include "core/cache/IProxyResolver.h"
#include "proxy/ProxyEncodeJob.h"
#include "proxy/ProxyEncodeTypes.h"
#include "proxy/ProxyEntry.h"
#include "proxy/ProxyIndex.h"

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

namespace kx::proxy {

struct ProxyManagerStatus {
    std::int32_t queuedCount = 0;
    std::int32_t readyCount = 0;
    std::int32_t failedCount = 0;
    std::int32_t staleCount = 0;
    std::int32_t totalCount = 0; // Running entries count here only
    bool busy = false;
    std::string currentHash;
    ProxyEncodeProgress currentProgress;
};

class ProxyManager : public IProxyResolver {
public:
    using JobFactory = std::function<std::unique_ptr<ProxyEncodeJob>()>;
    using ReadyFn = std::function<void(const std::string& hash, const ProxyEntry& entry)>;
    using FailedFn = std::function<void(const std::string& hash, const ProxyEntry& entry, ProxyResult result)>;
    using ProgressFn = std::function<void(const std::string& hash, const ProxyEncodeProgress& progress)>;
    using StartedFn = std::function<void(const std::string& hash, const ProxyEntry& entry)>;

    // The proxy every source is fitted into, and its bitrates.
    static constexpr std::int32_t kMaxWidth = 1920;
    static constexpr std::int32_t kMaxHeight = 1080;
    static constexpr std::int64_t kVideoBitrateBps = 6000000;
    static constexpr std::int64_t kAudioBitrateBps = 128000;

    ProxyManager();
    ~ProxyManager() override;
    ProxyManager(const ProxyManager&) = delete;
    ProxyManager& operator=(const ProxyManager&) = delete;

    // Runs the manager on `baseDir` (created when missing); true when it runs there afterwards.
    bool start(const std::filesystem::path& baseDir);
    // Cancels the job in progress and waits for the worker to end.
    void stop();

    // Registers the source and queues it when it has no usable proxy; its source hash, or empty
    // when the source was not accepted.
    std::string enqueue(const std::string& sourcePath, bool front);
    // The proxy path while proxies are in use for preview and the source's proxy is ready and
    // valid; the argument unchanged otherwise.
    std::string resolve(const std::string& path) override;

    void setPaused(bool paused);
    void setUseProxiesForPreview(bool use);
    bool useProxiesForPreview() const { return useProxiesForPreview_.load(); }
    // An atlas build started (true) or ended (false); no new job starts while builds are active.
    void setAtlasActive(bool active);

    ProxyManagerStatus statusSnapshot() const;
    std::optional<ProxyEntry> entryForSource(const std::string& sourcePath) const;
    std::optional<ProxyEntry> entryFor(const std::string& sourcePath) const { return entryForSource(sourcePath); }
    bool isRunning() const { return running_.load(); }

    void setOnReady(ReadyFn fn);
    void setOnFailed(FailedFn fn);
    void setOnProgress(ProgressFn fn);
    void setOnStarted(StartedFn fn);

    // The job made for each encode (a plain ProxyEncodeJob by default). Set while stopped.
    void setJobFactory(JobFactory factory);
    // Whether finished and Ready proxies are checked against their sources (on by default).
    void setValidateProxies(bool validate);

    // Size and modification time (seconds since 1601-01-01 UTC) of a regular file; 0 or -1.
    static int statSource(const std::string& path, std::int64_t* outSizeBytes, std::int64_t* outMtime);

    // The index (for the owner's inspection; it has its own lock).
    const ProxyIndex& index() const { return *index_; }

private:
    void workerLoop();
    bool waitForNextJob(std::string& hash);
    void runOne(const std::string& hash);
    void handleFailureState(const std::string& hash, ProxyStatus state, ProxyResult result);
    void requeueBack(const std::string& hash);
    std::string proxyPathFor(const std::string& proxyRelPath) const;

    std::unique_ptr<ProxyIndex> index_;
    JobFactory jobFactory_;
    std::atomic<bool> validateProxies_ { true };

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    std::unordered_set<std::string> queuedHashes_;
    std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> cancelFlags_;
    std::string currentHash_;
    ReadyFn onReady_;
    FailedFn onFailed_;
    ProgressFn onProgress_;
    StartedFn onStarted_;
    std::thread worker_;
    std::atomic<bool> running_ { false };
    std::atomic<bool> stopRequested_ { false };
    std::atomic<bool> paused_ { false };
    std::atomic<std::int32_t> atlasActiveCount_ { 0 };
    std::atomic<bool> useProxiesForPreview_ { false };
    std::filesystem::path baseDir_;
    std::unordered_map<std::string, std::string> sourceToHash_;
    std::unordered_set<std::string> servedFromProxy_;
    std::unordered_set<std::string> validatedHashes_;
    ProxyEncodeProgress currentProgress_;
};

} // namespace kx::proxy

#include "proxy/ProxyManager.h"

#include "platform/thread/ThreadPriority.h"
#include "proxy/ProxyValidation.h"
#include "proxy/SourceHash.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace fs = std::filesystem;

namespace kx::proxy {

namespace {

// Deletes a proxy file; errors (and anything that is not a regular file) are left alone.
void removeProxyFile(const std::string& utf8Path)
{
    std::error_code ec;
    const fs::path p = utf8ToPath(utf8Path);
    if (fs::is_regular_file(p, ec))
        fs::remove(p, ec);
}

bool existsNoThrow(const std::string& utf8Path)
{
    std::error_code ec;
    return fs::exists(utf8ToPath(utf8Path), ec) && !ec;
}

const char* boolText(bool v)
{
    return v ? "true" : "false";
}

} // namespace

ProxyManager::ProxyManager()
    : index_(std::make_unique<ProxyIndex>())
    , jobFactory_([] { return std::make_unique<ProxyEncodeJob>(); })
{
}

ProxyManager::~ProxyManager()
{
    stop();
}

int ProxyManager::statSource(const std::string& path, std::int64_t* outSizeBytes, std::int64_t* outMtime)
{
    return statSourceFile(path, outSizeBytes, outMtime, "ProxyManager");
}

bool ProxyManager::start(const fs::path& baseDir)
{
    if (running_.load()) {
        fs::path current;
        {
            std::lock_guard lock(mutex_);
            current = baseDir_;
        }
        if (baseDir != current) {
            SPDLOG_ERROR("ProxyManager::start called with different baseDir while already running ('{}' vs '{}'); "
                         "ignoring",
                pathToUtf8(baseDir), pathToUtf8(current));
            return false;
        }
        return true;
    }
    std::error_code ec;
    fs::create_directories(baseDir, ec);
    if (ec) {
        SPDLOG_ERROR("ProxyManager::start: create_directories('{}') failed: {}", pathToUtf8(baseDir), ec.message());
        return false;
    }
    index_->loadFromDisk(baseDir);
    std::size_t requeued = 0;
    {
        std::lock_guard lock(mutex_);
        baseDir_ = baseDir;
        queue_.clear();
        queuedHashes_.clear();
        sourceToHash_.clear();
        servedFromProxy_.clear();
        validatedHashes_.clear();
        for (const ProxyEntry& e : index_->allEntries()) {
            if (!e.originalAbsPath.empty())
                sourceToHash_[e.originalAbsPath] = e.sourceHash;
            if (e.status == ProxyStatus::Queued && queuedHashes_.insert(e.sourceHash).second)
                queue_.push_back(e.sourceHash);
        }
        requeued = queue_.size();
    }
    stopRequested_ = false;
    paused_ = false;
    running_ = true;
    try {
        worker_ = std::thread(&ProxyManager::workerLoop, this);
    } catch (const std::system_error& e) {
        SPDLOG_ERROR("ProxyManager::start: could not start the worker thread: {}", e.what());
        running_ = false;
        std::lock_guard lock(mutex_);
        baseDir_.clear();
        return false;
    }
    SPDLOG_INFO("ProxyManager: started, baseDir='{}', requeued {} pending entries", pathToUtf8(baseDir), requeued);
    return true;
}

void ProxyManager::stop()
{
    if (!running_.load() && !worker_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        for (auto& [hash, flag] : cancelFlags_)
            flag->store(true);
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    running_ = false;
    paused_ = false;
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        queuedHashes_.clear();
        cancelFlags_.clear();
        currentHash_.clear();
        sourceToHash_.clear();
        servedFromProxy_.clear();
        validatedHashes_.clear();
        baseDir_.clear();
    }
    SPDLOG_INFO("ProxyManager: stopped");
}

std::string ProxyManager::proxyPathFor(const std::string& proxyRelPath) const
{
    fs::path base;
    {
        std::lock_guard lock(mutex_);
        base = baseDir_;
    }
    return pathToUtf8(base / utf8ToPath(proxyRelPath));
}

std::string ProxyManager::enqueue(const std::string& sourcePath, bool front)
{
    if (!running_.load()) {
        SPDLOG_WARN("ProxyManager::enqueue called before start(); ignoring '{}'", sourcePath);
        return {};
    }
    if (!isValidUtf8(sourcePath)) {
        SPDLOG_WARN("ProxyManager::enqueue: path is not valid UTF-8; ignoring '{}'", sourcePath);
        return {};
    }
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    if (statSource(sourcePath, &size, &mtime) != 0)
        return {};
    const std::string hash = computeSourceHash(sourcePath, size, mtime);
    index_->upsert(hash, sourcePath, size, mtime);
    index_->flushToDisk();
    {
        std::lock_guard lock(mutex_);
        sourceToHash_[sourcePath] = hash;
    }
    std::optional<ProxyEntry> entry = index_->lookup(hash);
    if (!entry) {
        SPDLOG_ERROR("ProxyManager::enqueue: upsert+lookup mismatch for '{}'", sourcePath);
        return hash;
    }

    if (entry->status == ProxyStatus::Ready) {
        const std::string proxyPath = proxyPathFor(entry->proxyRelPath);
        bool valid = existsNoThrow(proxyPath);
        if (valid && validateProxies_.load()) {
            bool known = false;
            {
                std::lock_guard lock(mutex_);
                known = validatedHashes_.count(hash) != 0;
            }
            valid = known || proxyVideoLooksComplete(entry->originalAbsPath, proxyPath);
        }
        if (valid) {
            std::lock_guard lock(mutex_);
            validatedHashes_.insert(hash);
        } else {
            SPDLOG_WARN("ProxyManager::enqueue: '{}' was Ready but proxy '{}' failed validation; marking Stale and "
                        "re-queueing",
                sourcePath, proxyPath);
            index_->markStale(hash);
            index_->flushToDisk();
            removeProxyFile(proxyPath);
            {
                std::lock_guard lock(mutex_);
                servedFromProxy_.erase(sourcePath);
                validatedHashes_.erase(hash);
            }
            entry = index_->lookup(hash);
            if (!entry)
                return hash;
        }
    }

    switch (entry->status) {
    case ProxyStatus::Running:
        SPDLOG_DEBUG("ProxyManager::enqueue: '{}' already Running", sourcePath);
        return hash;
    case ProxyStatus::Ready: {
        SPDLOG_DEBUG("ProxyManager::enqueue: '{}' already Ready (hash={})", sourcePath, hash);
        ReadyFn ready;
        {
            std::lock_guard lock(mutex_);
            ready = onReady_;
        }
        if (ready)
            ready(hash, *entry);
        return hash;
    }
    case ProxyStatus::Failed:
        SPDLOG_INFO("ProxyManager::enqueue: '{}' is Failed (failureCount={}); call retry() to force another attempt",
            sourcePath, entry->failureCount);
        return hash;
    case ProxyStatus::Stale:
        index_->setStatus(hash, ProxyStatus::Queued);
        index_->flushToDisk();
        break;
    case ProxyStatus::Queued:
        break;
    }

    bool woke = false;
    {
        std::lock_guard lock(mutex_);
        if (queuedHashes_.insert(hash).second) {
            if (front)
                queue_.push_front(hash);
            else
                queue_.push_back(hash);
            SPDLOG_INFO("ProxyManager::enqueue: '{}' -> Queued (hash={}, qsize={}, front={})", sourcePath, hash,
                queue_.size(), boolText(front));
            woke = true;
        } else if (front) {
            auto it = std::find(queue_.begin(), queue_.end(), hash);
            if (it != queue_.end() && it != queue_.begin()) {
                queue_.erase(it);
                queue_.push_front(hash);
                SPDLOG_INFO("ProxyManager::enqueue: '{}' moved to front (hash={})", sourcePath, hash);
            }
        } else {
            SPDLOG_DEBUG("ProxyManager::enqueue: '{}' already in queue", sourcePath);
        }
    }
    if (woke)
        wake_.notify_one();
    return hash;
}

std::string ProxyManager::resolve(const std::string& path)
{
    if (path.empty() || !running_.load() || !useProxiesForPreview_.load())
        return path;
    std::string hash;
    fs::path base;
    {
        std::lock_guard lock(mutex_);
        const auto it = sourceToHash_.find(path);
        if (it == sourceToHash_.end())
            return path;
        hash = it->second;
        base = baseDir_;
    }
    if (base.empty())
        return path;
    const std::optional<ProxyEntry> entry = index_->lookup(hash);
    if (!entry || entry->status != ProxyStatus::Ready)
        return path;
    const std::string proxyPath = pathToUtf8(base / utf8ToPath(entry->proxyRelPath));
    if (!existsNoThrow(proxyPath)) {
        SPDLOG_WARN(
            "ProxyManager::resolve: index says Ready but '{}' missing on disk; falling back to original", proxyPath);
        return path;
    }
    if (validateProxies_.load()) {
        bool needed = false;
        {
            std::lock_guard lock(mutex_);
            needed = validatedHashes_.count(hash) == 0;
        }
        if (needed) {
            if (!proxyVideoLooksComplete(entry->originalAbsPath, proxyPath)) {
                SPDLOG_WARN("ProxyManager::resolve: Ready proxy '{}' failed validation; marking stale and falling back "
                            "to original '{}'",
                    proxyPath, path);
                index_->markStale(hash);
                index_->flushToDisk();
                removeProxyFile(proxyPath);
                std::lock_guard lock(mutex_);
                servedFromProxy_.erase(path);
                validatedHashes_.erase(hash);
                return path;
            }
            std::lock_guard lock(mutex_);
            validatedHashes_.insert(hash);
        }
    }
    bool firstHit = false;
    {
        std::lock_guard lock(mutex_);
        firstHit = servedFromProxy_.insert(path).second;
    }
    if (firstHit)
        SPDLOG_INFO("ProxyManager::resolve: now serving '{}' from proxy '{}' (first hit)", path, proxyPath);
    return proxyPath;
}

void ProxyManager::setPaused(bool paused)
{
    const bool old = paused_.exchange(paused);
    if (old != paused)
        SPDLOG_INFO("ProxyManager: paused -> {}", boolText(paused));
    if (!paused) {
        // Taking the lock orders this change before any waiter's next check of the flag.
        {
            std::lock_guard lock(mutex_);
        }
        wake_.notify_all();
    }
}

void ProxyManager::setUseProxiesForPreview(bool use)
{
    const bool old = useProxiesForPreview_.exchange(use);
    if (old != use)
        SPDLOG_INFO("ProxyManager: useProxiesForPreview -> {} (MediaSourceCache will pick up the new setting on the "
                    "next read; cached entries against the old resolution stay until LRU-evicted)",
            boolText(use));
}

void ProxyManager::setAtlasActive(bool active)
{
    std::int32_t now = 0;
    {
        std::lock_guard lock(mutex_);
        const std::int32_t old = atlasActiveCount_.load();
        now = old + (active ? 1 : -1);
        atlasActiveCount_.store(now);
        SPDLOG_DEBUG("ProxyManager: atlas active count {} -> {}", old, now);
    }
    if (!active && now == 0)
        wake_.notify_all();
}

ProxyManagerStatus ProxyManager::statusSnapshot() const
{
    ProxyManagerStatus s;
    {
        std::lock_guard lock(mutex_);
        s.currentHash = currentHash_;
        s.busy = !currentHash_.empty();
        s.currentProgress = currentProgress_;
    }
    for (const ProxyEntry& e : index_->allEntries()) {
        switch (e.status) {
        case ProxyStatus::Queued:
            ++s.queuedCount;
            break;
        case ProxyStatus::Ready:
            ++s.readyCount;
            break;
        case ProxyStatus::Failed:
            ++s.failedCount;
            break;
        case ProxyStatus::Stale:
            ++s.staleCount;
            break;
        case ProxyStatus::Running:
            break;
        }
        ++s.totalCount;
    }
    return s;
}

std::optional<ProxyEntry> ProxyManager::entryForSource(const std::string& sourcePath) const
{
    return index_->lookupByOriginalPath(sourcePath);
}

void ProxyManager::setOnReady(ReadyFn fn)
{
    std::lock_guard lock(mutex_);
    onReady_ = std::move(fn);
}

void ProxyManager::setOnFailed(FailedFn fn)
{
    std::lock_guard lock(mutex_);
    onFailed_ = std::move(fn);
}

void ProxyManager::setOnProgress(ProgressFn fn)
{
    std::lock_guard lock(mutex_);
    onProgress_ = std::move(fn);
}

void ProxyManager::setOnStarted(StartedFn fn)
{
    std::lock_guard lock(mutex_);
    onStarted_ = std::move(fn);
}

void ProxyManager::setJobFactory(JobFactory factory)
{
    std::lock_guard lock(mutex_);
    jobFactory_ = std::move(factory);
}

void ProxyManager::setValidateProxies(bool validate)
{
    validateProxies_ = validate;
}

bool ProxyManager::waitForNextJob(std::string& hash)
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] {
        return stopRequested_.load() || !(paused_.load() || atlasActiveCount_.load() > 0 || queue_.empty());
    });
    if (stopRequested_.load())
        return false;
    hash = queue_.front();
    queue_.pop_front();
    queuedHashes_.erase(hash);
    cancelFlags_[hash] = std::make_shared<std::atomic<bool>>(false);
    currentHash_ = hash;
    currentProgress_ = ProxyEncodeProgress {};
    return true;
}

void ProxyManager::workerLoop()
{
    if (!platform::setCurrentThreadPriority(platform::ThreadPriority::Lowest))
        SPDLOG_WARN("ProxyManager::worker: could not lower the worker's thread priority");
    std::string hash;
    while (waitForNextJob(hash))
        runOne(hash);
}

void ProxyManager::requeueBack(const std::string& hash)
{
    bool woke = false;
    {
        std::lock_guard lock(mutex_);
        if (queuedHashes_.insert(hash).second) {
            queue_.push_back(hash);
            woke = true;
        }
    }
    if (woke)
        wake_.notify_one();
}

void ProxyManager::handleFailureState(const std::string& hash, ProxyStatus state, ProxyResult result)
{
    if (state == ProxyStatus::Failed) {
        FailedFn failed;
        {
            std::lock_guard lock(mutex_);
            failed = onFailed_;
        }
        if (failed)
            failed(hash, index_->lookup(hash).value_or(ProxyEntry {}), result);
    } else if (state == ProxyStatus::Queued) {
        requeueBack(hash);
    }
}

void ProxyManager::runOne(const std::string& hash)
{
    const std::optional<ProxyEntry> entry = index_->lookup(hash);
    if (!entry) {
        SPDLOG_WARN("ProxyManager::worker: dequeued hash '{}' has no index entry (race? dropping)", hash);
        std::lock_guard lock(mutex_);
        currentHash_.clear();
        cancelFlags_.erase(hash);
        return;
    }
    const std::string source = entry->originalAbsPath;
    const std::string proxyPath = proxyPathFor(entry->proxyRelPath);
    index_->setStatus(hash, ProxyStatus::Running);
    index_->flushToDisk();

    std::shared_ptr<std::atomic<bool>> flag;
    ProgressFn onProgress;
    JobFactory factory;
    {
        std::lock_guard lock(mutex_);
        if (auto it = cancelFlags_.find(hash); it != cancelFlags_.end())
            flag = it->second;
        onProgress = onProgress_;
        factory = jobFactory_;
    }

    ProxyEncodeParams params;
    params.outputPath = proxyPath;
    params.maxWidth = kMaxWidth;
    params.maxHeight = kMaxHeight;
    params.videoBitrateBps = kVideoBitrateBps;
    params.audioBitrateBps = kAudioBitrateBps;
    const ProxyProgressFn forward = [this, hash, onProgress](const ProxyEncodeProgress& p) {
        {
            std::lock_guard lock(mutex_);
            if (currentHash_ == hash)
                currentProgress_ = p;
        }
        if (onProgress)
            onProgress(hash, p);
    };
    ProxyCancelFn isCancelled;
    if (flag)
        isCancelled = [flag] { return flag->load(); };
    const ProxyPauseFn waitIfPaused = [this, flag] {
        if (!paused_.load())
            return;
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopRequested_.load() || (flag && flag->load()) || !paused_.load(); });
    };

    SPDLOG_INFO("ProxyManager::worker: starting encode hash={} src='{}' -> '{}'", hash, source, proxyPath);
    waitIfPaused();
    StartedFn started;
    {
        std::lock_guard lock(mutex_);
        started = onStarted_;
    }
    if (started) {
        if (const auto e = index_->lookup(hash))
            started(hash, *e);
    }

    std::unique_ptr<ProxyEncodeJob> job = factory ? factory() : std::make_unique<ProxyEncodeJob>();
    if (!job) {
        SPDLOG_ERROR("ProxyManager::worker: jobFactory returned null for '{}'", hash);
        index_->bumpFailure(hash);
        index_->flushToDisk();
    } else {
        const auto t0 = std::chrono::steady_clock::now();
        const ProxyResult result = job->run(source, params, forward, isCancelled, waitIfPaused);
        if (result == ProxyResult::Ok) {
            const std::string tmp = proxyPath + ".tmp";
            std::error_code ec;
            // rename() replaces an existing file atomically, so a reader never sees the path vanish.
            fs::rename(utf8ToPath(tmp), utf8ToPath(proxyPath), ec);
            if (ec) {
                SPDLOG_ERROR("ProxyManager::worker: rename '{}' -> '{}' failed: {}", tmp, proxyPath, ec.message());
                std::error_code ignored;
                fs::remove(utf8ToPath(tmp), ignored);
                index_->bumpFailure(hash);
                index_->flushToDisk();
                FailedFn failed;
                {
                    std::lock_guard lock(mutex_);
                    failed = onFailed_;
                }
                if (failed)
                    failed(hash, index_->lookup(hash).value_or(ProxyEntry {}), ProxyResult::MuxWriteFailed);
            } else if (!validateProxies_.load() || proxyVideoLooksComplete(source, proxyPath)) {
                index_->setReady(hash, entry->proxyRelPath);
                index_->flushToDisk();
                ReadyFn ready;
                {
                    std::lock_guard lock(mutex_);
                    ready = onReady_;
                    validatedHashes_.insert(hash);
                }
                if (const auto e = index_->lookup(hash)) {
                    const auto ms
                        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                              .count();
                    SPDLOG_INFO("ProxyManager::worker: hash={} READY ('{}') encodeMs={}", hash, e->proxyRelPath, ms);
                    if (ready)
                        ready(hash, *e);
                }
            } else {
                SPDLOG_WARN("ProxyManager::worker: hash={} produced invalid proxy '{}'; deleting and retrying", hash,
                    proxyPath);
                removeProxyFile(proxyPath);
                const ProxyStatus state = index_->bumpFailure(hash);
                index_->flushToDisk();
                {
                    std::lock_guard lock(mutex_);
                    validatedHashes_.erase(hash);
                }
                handleFailureState(hash, state, ProxyResult::EncodeFailed);
            }
        } else if (result == ProxyResult::Cancelled) {
            index_->setStatus(hash, ProxyStatus::Queued);
            index_->flushToDisk();
            SPDLOG_INFO("ProxyManager::worker: hash={} cancelled", hash);
        } else {
            const ProxyStatus state = index_->bumpFailure(hash);
            index_->flushToDisk();
            SPDLOG_WARN("ProxyManager::worker: hash={} encode failed result={} -> {}", hash, proxyResultName(result),
                statusName(state));
            handleFailureState(hash, state, result);
        }
    }
    job.reset();
    std::lock_guard lock(mutex_);
    currentHash_.clear();
    cancelFlags_.erase(hash);
}

} // namespace kx::proxy

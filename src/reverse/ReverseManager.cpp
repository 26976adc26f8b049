#include "reverse/ReverseManager.h"

#include "platform/thread/ThreadPriority.h"
#include "proxy/SourceHash.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace kx::reverse {

ReverseManager::ReverseManager()
    : index_(std::make_unique<ReverseIndex>())
    , jobFactory_([] { return std::make_unique<ReverseEncodeJob>(); })
{
}

ReverseManager::~ReverseManager()
{
    stop();
}

int ReverseManager::statSource(const std::string& path, std::int64_t* outSizeBytes, std::int64_t* outMtime)
{
    return proxy::statSourceFile(path, outSizeBytes, outMtime, "ReverseManager");
}

bool ReverseManager::start(const fs::path& baseDir)
{
    if (running_.load()) {
        fs::path stored;
        {
            std::lock_guard lock(mutex_);
            stored = baseDir_;
        }
        if (stored == baseDir)
            return true;
        SPDLOG_ERROR("ReverseManager::start called with different baseDir while running ('{}' vs '{}'); ignoring",
            pathToUtf8(stored), pathToUtf8(baseDir));
        return false;
    }
    std::error_code ec;
    fs::create_directories(baseDir, ec);
    if (ec) {
        SPDLOG_ERROR("ReverseManager::start: create_directories('{}') failed: {}", pathToUtf8(baseDir), ec.message());
        return false;
    }
    index_->loadFromDisk(baseDir);
    std::size_t requeued = 0;
    {
        std::lock_guard lock(mutex_);
        baseDir_ = baseDir;
        queue_.clear();
        queuedHashes_.clear();
        for (const ReverseEntry& e : index_->allEntries()) {
            if (e.status == ReverseStatus::Queued && queuedHashes_.insert(e.sourceHash).second)
                queue_.push_back(e.sourceHash);
        }
        requeued = queue_.size();
    }
    index_->flushToDisk();
    stopRequested_ = false;
    running_ = true;
    try {
        worker_ = std::thread(&ReverseManager::workerLoop, this);
    } catch (const std::system_error& e) {
        SPDLOG_ERROR("ReverseManager::start: could not start the worker thread: {}", e.what());
        running_ = false;
        std::lock_guard lock(mutex_);
        baseDir_.clear();
        return false;
    }
    SPDLOG_INFO("ReverseManager: started, baseDir='{}', requeued {} pending", pathToUtf8(baseDir), requeued);
    return true;
}

void ReverseManager::stop()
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
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        queuedHashes_.clear();
        cancelFlags_.clear();
        currentHash_.clear();
        baseDir_.clear();
    }
    SPDLOG_INFO("ReverseManager: stopped");
}

void ReverseManager::notifyStarted(const std::string& hash)
{
    StartedFn started;
    {
        std::lock_guard lock(mutex_);
        started = onStarted_;
    }
    if (!started)
        return;
    if (const auto e = index_->lookup(hash))
        started(hash, *e);
}

std::string ReverseManager::enqueue(const std::string& sourcePath)
{
    if (!running_.load()) {
        SPDLOG_WARN("ReverseManager::enqueue called before start(); ignoring '{}'", sourcePath);
        return {};
    }
    if (!proxy::isValidUtf8(sourcePath)) {
        SPDLOG_WARN("ReverseManager::enqueue: path is not valid UTF-8; ignoring '{}'", sourcePath);
        return {};
    }
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    if (statSource(sourcePath, &size, &mtime) != 0)
        return {};
    const std::string hash = proxy::computeSourceHash(sourcePath, size, mtime);
    if (hash.empty())
        return {};
    index_->upsert(hash, sourcePath, size, mtime);
    index_->flushToDisk();
    const std::optional<ReverseEntry> entry = index_->lookup(hash);
    if (!entry) {
        SPDLOG_ERROR("ReverseManager::enqueue: upsert+lookup mismatch for '{}'", sourcePath);
        return hash;
    }

    switch (entry->status) {
    case ReverseStatus::Running:
        return hash;
    case ReverseStatus::Ready: {
        ReadyFn ready;
        {
            std::lock_guard lock(mutex_);
            ready = onReady_;
        }
        if (ready)
            ready(hash, *entry);
        return hash;
    }
    case ReverseStatus::Failed: {
        SPDLOG_INFO("ReverseManager::enqueue: '{}' is Failed; retrying", sourcePath);
        const std::optional<ReverseEntry> again = index_->lookup(hash);
        if (again && again->status != ReverseStatus::Queued && again->status != ReverseStatus::Running) {
            index_->erase(hash);
            index_->upsert(hash, again->originalAbsPath, again->srcSizeBytes, again->srcMtimeUnix);
            index_->flushToDisk();
            {
                std::lock_guard lock(mutex_);
                if (queuedHashes_.insert(hash).second)
                    queue_.push_back(hash);
            }
            wake_.notify_one();
            notifyStarted(hash);
        }
        return hash;
    }
    case ReverseStatus::Stale:
        index_->setStatus(hash, ReverseStatus::Queued);
        index_->flushToDisk();
        break;
    case ReverseStatus::Queued:
        break;
    }

    bool added = false;
    {
        std::lock_guard lock(mutex_);
        if (queuedHashes_.insert(hash).second) {
            queue_.push_back(hash);
            added = true;
            SPDLOG_INFO("ReverseManager::enqueue: '{}' -> Queued (hash={}, qsize={})", sourcePath, hash, queue_.size());
        }
    }
    if (added) {
        wake_.notify_one();
        notifyStarted(hash);
    }
    return hash;
}

bool ReverseManager::cancel(const std::string& sourceHash)
{
    bool taken = false;
    bool signalled = false;
    {
        std::lock_guard lock(mutex_);
        if (queuedHashes_.erase(sourceHash) != 0) {
            const auto it = std::find(queue_.begin(), queue_.end(), sourceHash);
            if (it != queue_.end())
                queue_.erase(it);
            taken = true;
        }
        if (currentHash_ == sourceHash) {
            if (const auto f = cancelFlags_.find(sourceHash); f != cancelFlags_.end()) {
                f->second->store(true);
                signalled = true;
            }
        }
    }
    if (!taken)
        return signalled;
    if (signalled)
        return true;
    const ReverseEntry entry = index_->lookup(sourceHash).value_or(ReverseEntry {});
    index_->erase(sourceHash);
    index_->flushToDisk();
    SPDLOG_INFO("ReverseManager::cancel: hash={} cancelled while queued", sourceHash);
    FailedFn failed;
    {
        std::lock_guard lock(mutex_);
        failed = onFailed_;
    }
    if (failed)
        failed(sourceHash, entry, ReverseResult::Cancelled);
    return true;
}

void ReverseManager::setOnStarted(StartedFn fn)
{
    std::lock_guard lock(mutex_);
    onStarted_ = std::move(fn);
}

void ReverseManager::setOnReady(ReadyFn fn)
{
    std::lock_guard lock(mutex_);
    onReady_ = std::move(fn);
}

void ReverseManager::setOnFailed(FailedFn fn)
{
    std::lock_guard lock(mutex_);
    onFailed_ = std::move(fn);
}

void ReverseManager::setOnProgress(ProgressFn fn)
{
    std::lock_guard lock(mutex_);
    onProgress_ = std::move(fn);
}

void ReverseManager::setJobFactory(JobFactory factory)
{
    std::lock_guard lock(mutex_);
    jobFactory_ = std::move(factory);
}

bool ReverseManager::waitForNextJob(std::string& hash)
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopRequested_.load() || !queue_.empty(); });
    if (stopRequested_.load())
        return false;
    hash = queue_.front();
    queue_.pop_front();
    queuedHashes_.erase(hash);
    cancelFlags_[hash] = std::make_shared<std::atomic<bool>>(false);
    currentHash_ = hash;
    return true;
}

void ReverseManager::workerLoop()
{
    if (!platform::setCurrentThreadPriority(platform::ThreadPriority::Lowest))
        SPDLOG_WARN("ReverseManager::worker: could not lower the worker's thread priority");
    std::string hash;
    while (waitForNextJob(hash))
        runOne(hash);
}

void ReverseManager::queueHash(const std::string& hash, bool wakeWorker)
{
    bool added = false;
    {
        std::lock_guard lock(mutex_);
        if (queuedHashes_.insert(hash).second) {
            queue_.push_back(hash);
            added = true;
        }
    }
    if (added && wakeWorker)
        wake_.notify_one();
}

void ReverseManager::runOne(const std::string& hash)
{
    const std::optional<ReverseEntry> entry = index_->lookup(hash);
    const auto finish = [this, &hash] {
        std::lock_guard lock(mutex_);
        currentHash_.clear();
        cancelFlags_.erase(hash);
    };
    if (!entry) {
        finish();
        return;
    }
    fs::path base;
    {
        std::lock_guard lock(mutex_);
        base = baseDir_;
    }
    const std::string source = entry->originalAbsPath;
    const std::string outputPath = pathToUtf8(base / utf8ToPath(entry->reversedRelPath));
    index_->setStatus(hash, ReverseStatus::Running);
    index_->flushToDisk();

    std::shared_ptr<std::atomic<bool>> flag;
    ProgressFn onProgress;
    JobFactory factory;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = cancelFlags_.find(hash); it != cancelFlags_.end())
            flag = it->second;
        onProgress = onProgress_;
        factory = jobFactory_;
    }
    notifyStarted(hash);

    ReverseEncodeInput input { source };
    ReverseEncodeOutput output { outputPath, kVideoBitrateBps };
    ReverseEncodeJob::ProgressFn progress;
    if (onProgress)
        progress = [hash, onProgress](const ReverseEncodeProgress& p) { onProgress(hash, p); };
    ReverseEncodeJob::CancelFn isCancelled;
    if (flag)
        isCancelled = [flag] { return flag->load(); };
    SPDLOG_INFO("ReverseManager::worker: starting bake hash={} src='{}' -> '{}'", hash, source, outputPath);

    std::unique_ptr<ReverseEncodeJob> job = factory ? factory() : std::make_unique<ReverseEncodeJob>();
    if (!job) {
        index_->bumpFailure(hash);
        index_->flushToDisk();
        finish();
        return;
    }
    std::int64_t durationUs = 0;
    const ReverseResult result = job->run(input, output, progress, isCancelled, &durationUs);
    job.reset();

    FailedFn failed;
    ReadyFn ready;
    {
        std::lock_guard lock(mutex_);
        failed = onFailed_;
        ready = onReady_;
    }
    if (result == ReverseResult::Ok) {
        const std::string tmp = outputPath + ".tmp";
        std::error_code ec;
        // rename() replaces an existing file atomically, so readers never see the path vanish.
        fs::rename(utf8ToPath(tmp), utf8ToPath(outputPath), ec);
        if (ec) {
            SPDLOG_ERROR("ReverseManager::worker: rename '{}' -> '{}' failed: {}", tmp, outputPath, ec.message());
            std::error_code ignored;
            fs::remove(utf8ToPath(tmp), ignored);
            index_->bumpFailure(hash);
            index_->flushToDisk();
            if (failed)
                failed(hash, index_->lookup(hash).value_or(ReverseEntry {}), ReverseResult::MuxWriteFailed);
        } else {
            index_->setReady(hash, entry->reversedRelPath, durationUs);
            index_->flushToDisk();
            if (const auto e = index_->lookup(hash)) {
                SPDLOG_INFO("ReverseManager::worker: hash={} READY ('{}')", hash, e->reversedRelPath);
                if (ready)
                    ready(hash, *e);
            }
        }
    } else if (result == ReverseResult::Cancelled) {
        const ReverseEntry copy = index_->lookup(hash).value_or(ReverseEntry {});
        index_->erase(hash);
        index_->flushToDisk();
        SPDLOG_INFO("ReverseManager::worker: hash={} cancelled", hash);
        if (failed)
            failed(hash, copy, ReverseResult::Cancelled);
    } else {
        const ReverseStatus state = index_->bumpFailure(hash);
        index_->flushToDisk();
        SPDLOG_WARN("ReverseManager::worker: hash={} bake failed result={}", hash, reverseResultName(result));
        const ReverseEntry copy = index_->lookup(hash).value_or(ReverseEntry {});
        if (state == ReverseStatus::Failed) {
            if (failed)
                failed(hash, copy, result);
        } else if (state == ReverseStatus::Queued) {
            queueHash(hash, true);
        }
    }
    finish();
}

} // namespace kx::reverse

#include "core/cache/MediaSourceCache.h"

#include "core/cache/IProxyResolver.h"
#include "core/cache/MediaSourceCacheImpl.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <chrono>
#include <set>

namespace kx {

const char* streamKindName(MediaSourceCache::StreamKind kind)
{
    return kind == MediaSourceCache::StreamKind::Audio ? "audio" : "video";
}

std::string normaliseSeparators(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

MediaSourceCache::Impl::~Impl()
{
    // Background lane opens end after one open and one decode; wait for them before the tables go.
    std::list<std::pair<std::thread, std::shared_ptr<LaneSwap>>> threads;
    {
        std::lock_guard lock(mutex);
        threads.swap(laneSwapThreads);
    }
    for (auto& [thread, swap] : threads) {
        if (thread.joinable())
            thread.join();
    }
    std::lock_guard lock(mutex);
    lanes.clear();
    openDurationUs.clear();
    hwModeOverride.clear();
    lru.clear();
    entries.clear();
}

std::string MediaSourceCache::Impl::resolvePath(const std::string& path)
{
    proxy::IProxyResolver* resolver = nullptr;
    {
        std::lock_guard lock(mutex);
        resolver = proxyResolver;
    }
    if (!resolver)
        return path;
    std::string answer = resolver->resolve(path);
    if (answer.empty()) {
        SPDLOG_WARN("MediaSourceCache: proxy resolver returned empty for '{}', falling back to original", path);
        return path;
    }
    std::int64_t total = 0;
    if (answer != path) {
        total = proxyHits.fetch_add(1) + 1 + proxyMisses.load();
    } else {
        total = proxyMisses.fetch_add(1) + 1 + proxyHits.load();
    }
    if (total > 0 && total % 240 == 0) {
        const std::int64_t hits = proxyHits.load();
        const std::int64_t misses = proxyMisses.load();
        const std::int64_t sum = hits + misses;
        const double rate = sum > 0 ? static_cast<double>(hits) * 100.0 / static_cast<double>(sum) : 0.0;
        SPDLOG_INFO("[PROXY-RESOLVE] hits={} misses={} hitRate={:.1f}%", hits, misses, rate);
    }
    return answer;
}

MediaSourceCache::Impl::EntryPtr MediaSourceCache::Impl::makeEntryLocked(StreamKind kind)
{
    auto entry = std::make_shared<Entry>();
    entry->reader = std::make_shared<MediaSourceReader>();
    if (forceSoftwareDecode) {
        entry->reader->setForceSoftwareDecode(true);
    } else if (!hwModeOverride.empty()) {
        entry->reader->setHwModeOverride(hwModeOverride);
    }
    entry->reader->setVideoDecodeThreadLimit(videoDecodeThreadLimit);
    if (kind == StreamKind::Audio)
        entry->reader->setAudioOnly(true);
    entry->owner = this;
    return entry;
}

MediaSourceCache::Impl::EntryPtr MediaSourceCache::Impl::lookupOrPlaceholderLocked(const std::string& path,
    StreamKind kind, std::int32_t bucket, std::int32_t instance, std::vector<EntryPtr>& evicted)
{
    Key key { instance, bucket, kind, path };
    if (auto it = entries.find(key); it != entries.end()) {
        lru.splice(lru.begin(), lru, it->second->lruPos);
        return it->second;
    }
    if (static_cast<std::int32_t>(entries.size()) >= maxEntries && !lru.empty()) {
        const Key victim = lru.back();
        SPDLOG_DEBUG("MediaSourceCache: LRU evict {} stream={} bucket={} instance={} (cap={})", victim.path,
            streamKindName(victim.kind), victim.bucket, victim.instance, maxEntries);
        lru.pop_back();
        if (auto vit = entries.find(victim); vit != entries.end()) {
            evicted.push_back(std::move(vit->second));
            entries.erase(vit);
        }
    }
    EntryPtr entry = makeEntryLocked(kind);
    lru.push_front(key);
    entry->lruPos = lru.begin();
    entries.emplace(std::move(key), entry);
    return entry;
}

MediaSourceCache::Impl::EntryPtr MediaSourceCache::Impl::acquire(
    const std::string& path, StreamKind kind, std::int32_t bucket, std::int32_t instance)
{
    std::vector<EntryPtr> evicted;
    EntryPtr entry;
    {
        std::lock_guard lock(mutex);
        entry = lookupOrPlaceholderLocked(path, kind, bucket, instance, evicted);
    }
    evicted.clear(); // closes evicted readers that no read holds, outside the cache mutex
    openIfNeeded(*entry, path, kind);
    return entry;
}

void MediaSourceCache::Impl::openIfNeeded(Entry& entry, const std::string& path, StreamKind kind)
{
    std::lock_guard openLock(entry.openMutex);
    if (entry.opened)
        return;
    if (!entry.reader) {
        entry.opened = true;
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = entry.reader->open(path);
    const auto t1 = std::chrono::steady_clock::now();
    const MediaSourceReader::Info info = entry.reader->info();
    entry.hasVideo = info.hasVideo;
    entry.hasAudio = info.hasAudio;
    const std::int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count();
    if (rc == 0 && (info.hasVideo || info.hasAudio)) {
        entry.ok = true;
        SPDLOG_INFO("MediaSourceCache: opened {} stream={} v={}x{} dur={}us hasA={} in {} ms", path,
            streamKindName(kind), info.width, info.height, info.durationUs, info.hasAudio, us / 1000);
        if (kind == StreamKind::Video && entry.owner) {
            std::lock_guard lock(entry.owner->mutex);
            entry.owner->openDurationUs[path] = us;
        }
    } else {
        entry.ok = false;
        SPDLOG_WARN("MediaSourceCache: open({}) failed rc={}, or no streams; caching as bad (stream={})", path, rc,
            streamKindName(kind));
        entry.reader.reset();
    }
    entry.opened = true;
}

MediaSourceCache::MediaSourceCache()
    : impl_(std::make_unique<Impl>())
{
}

MediaSourceCache::~MediaSourceCache() = default;

int MediaSourceCache::readVideoFrameImpl(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out,
    int targetWidth, int targetHeight, std::int64_t budgetUs, const ProgressCallback* onProgress, int instance)
{
    if (path.empty())
        return -1;
    const std::string resolved = impl_->resolvePath(path);
    const std::int32_t bucket = std::max(targetHeight, 0);
    instance = std::max(instance, 0);
    Impl::EntryPtr entry = impl_->acquire(resolved, StreamKind::Video, bucket, instance);
    if (instance > 0 && !Impl::usable(*entry)) {
        if (!entry->fallbackWarned.exchange(true)) {
            SPDLOG_WARN("MediaSourceCache: dedicated reader (instance={}) for '{}' failed to open; using the shared "
                        "reader",
                instance, stripBaseDirPrefix(resolved));
        }
        entry = impl_->acquire(resolved, StreamKind::Video, bucket, 0);
    }
    if (!Impl::usable(*entry) || !entry->hasVideo)
        return -2;
    MediaSourceReader& reader = *entry->reader;
    const bool scrubChannel = bucket == kScrubChannelBucket;
    if (scrubChannel)
        impl_->applyScrubDecodePolicy(*entry, resolved);
    int rc = 0;
    double latencyMs = 0.0;
    {
        std::shared_lock<std::shared_mutex> scrubLock;
        if (scrubChannel)
            scrubLock = std::shared_lock(entry->scrubSwapLock);
        if (onProgress && *onProgress) {
            rc = reader.readVideoFrameAt(wantUs, out, targetWidth, targetHeight, *onProgress);
        } else {
            rc = reader.readVideoFrameAt(wantUs, out, targetWidth, targetHeight, budgetUs);
        }
        if (scrubChannel && rc == 0) {
            const MediaSourceReader::ReadStats stats = reader.lastReadStats();
            latencyMs = static_cast<double>(stats.totalUs - stats.progressiveUs) / 1000.0;
        }
    }
    if (scrubChannel && rc == 0)
        impl_->noteScrubReadLatency(*entry, resolved, latencyMs);
    return rc;
}

int MediaSourceCache::readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out,
    int targetWidth, int targetHeight, std::int64_t budgetUs)
{
    return readVideoFrameImpl(path, wantUs, out, targetWidth, targetHeight, budgetUs, nullptr, 0);
}

int MediaSourceCache::readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out)
{
    return readVideoFrameImpl(path, wantUs, out, 0, 0, 0, nullptr, 0);
}

int MediaSourceCache::readVideoFrameAtInstance(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out,
    int instance, int targetWidth, int targetHeight, std::int64_t budgetUs)
{
    return readVideoFrameImpl(path, wantUs, out, targetWidth, targetHeight, budgetUs, nullptr, instance);
}

int MediaSourceCache::readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out,
    int targetWidth, int targetHeight, const ProgressCallback& onProgress)
{
    return readVideoFrameImpl(path, wantUs, out, targetWidth, targetHeight, 0, onProgress ? &onProgress : nullptr, 0);
}

int MediaSourceCache::readAudioPcmAt(const std::string& path, std::int64_t localUs, std::int32_t frames,
    std::int32_t sampleRate, std::int32_t channels, AudioPcmS16& out)
{
    return readAudioPcmAtInstance(path, localUs, frames, sampleRate, channels, out, 0);
}

int MediaSourceCache::readAudioPcmAtInstance(const std::string& path, std::int64_t localUs, std::int32_t frames,
    std::int32_t sampleRate, std::int32_t channels, AudioPcmS16& out, int instance)
{
    if (path.empty() || frames <= 0 || sampleRate <= 0 || channels <= 0)
        return AVERROR(EINVAL);
    const std::string resolved = impl_->resolvePath(path);
    instance = std::max(instance, 0);
    Impl::EntryPtr entry = impl_->acquire(resolved, StreamKind::Audio, 0, instance);
    if (instance > 0 && !Impl::usable(*entry)) {
        if (!entry->fallbackWarned.exchange(true)) {
            SPDLOG_WARN("MediaSourceCache: dedicated audio reader (instance={}) for '{}' failed to open; using the "
                        "shared reader",
                instance, stripBaseDirPrefix(resolved));
        }
        entry = impl_->acquire(resolved, StreamKind::Audio, 0, 0);
    }
    if (!Impl::usable(*entry))
        return -1;
    if (!entry->hasAudio)
        return AVERROR_STREAM_NOT_FOUND;
    entry->reader->setAudioOutputFormat(sampleRate, channels);
    return entry->reader->readAudioPcmAt(localUs, frames, out);
}

void MediaSourceCache::evictPath(const std::string& path)
{
    if (path.empty())
        return;
    const std::string resolved = impl_->resolvePath(path);
    const std::string norm = normaliseSeparators(resolved);
    std::vector<Impl::EntryPtr> dropped;
    int closed = 0;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto it = impl_->entries.begin(); it != impl_->entries.end();) {
            if (normaliseSeparators(it->first.path) == norm) {
                impl_->lru.erase(it->second->lruPos);
                dropped.push_back(std::move(it->second));
                it = impl_->entries.erase(it);
                ++closed;
            } else {
                ++it;
            }
        }
        for (auto it = impl_->lanes.begin(); it != impl_->lanes.end();) {
            if (normaliseSeparators(it->second.path) == norm) {
                dropped.push_back(std::move(it->second.entry));
                it = impl_->lanes.erase(it);
                ++closed;
            } else {
                ++it;
            }
        }
    }
    dropped.clear();
    if (closed > 0)
        SPDLOG_INFO("MediaSourceCache: evictPath('{}') closed {} reader(s)", stripBaseDirPrefix(resolved), closed);
}

int MediaSourceCache::evictCachedPathExact(const std::string& path, bool includeLanes)
{
    if (path.empty())
        return 0;
    const std::string norm = normaliseSeparators(path);
    std::vector<Impl::EntryPtr> dropped;
    int closed = 0;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto it = impl_->entries.begin(); it != impl_->entries.end();) {
            if (normaliseSeparators(it->first.path) == norm) {
                impl_->lru.erase(it->second->lruPos);
                dropped.push_back(std::move(it->second));
                it = impl_->entries.erase(it);
                ++closed;
            } else {
                ++it;
            }
        }
        if (includeLanes) {
            for (auto it = impl_->lanes.begin(); it != impl_->lanes.end();) {
                if (normaliseSeparators(it->second.path) == norm) {
                    dropped.push_back(std::move(it->second.entry));
                    it = impl_->lanes.erase(it);
                    ++closed;
                } else {
                    ++it;
                }
            }
        }
    }
    dropped.clear();
    if (closed > 0)
        SPDLOG_INFO(
            "MediaSourceCache: evictCachedPathExact('{}') closed {} reader(s)", stripBaseDirPrefix(path), closed);
    return closed;
}

void MediaSourceCache::clear()
{
    std::map<Impl::Key, Impl::EntryPtr, Impl::KeyLess> entries;
    std::unordered_map<std::string, Impl::Lane> lanes;
    {
        std::lock_guard lock(impl_->mutex);
        entries.swap(impl_->entries);
        lanes.swap(impl_->lanes);
        impl_->lru.clear();
    }
    // Readers close here, outside the cache mutex (or when a running read lets go of them).
}

void MediaSourceCache::setForceSoftwareDecode(bool on)
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->forceSoftwareDecode == on)
        return;
    impl_->forceSoftwareDecode = on;
    SPDLOG_INFO("MediaSourceCache: setForceSoftwareDecode({}); future openings will use sw video decode (existing "
                "readers keep their already-negotiated mode)",
        on);
}

void MediaSourceCache::setHwModeOverride(HwModeList modes)
{
    std::lock_guard lock(impl_->mutex);
    const std::size_t n = modes.size();
    impl_->hwModeOverride = std::move(modes);
    SPDLOG_INFO("MediaSourceCache: setHwModeOverride({} mode(s)); future readers will use this HW list instead of "
                "global priority",
        n);
}

void MediaSourceCache::setMaxEntries(std::int32_t n)
{
    std::lock_guard lock(impl_->mutex);
    impl_->maxEntries = std::max(n, 1);
}

void MediaSourceCache::setVideoDecodeThreadLimit(std::int32_t n)
{
    std::lock_guard lock(impl_->mutex);
    impl_->videoDecodeThreadLimit = n;
}

void MediaSourceCache::setProxyResolver(proxy::IProxyResolver* resolver)
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->proxyResolver == resolver)
        return;
    impl_->proxyResolver = resolver;
    SPDLOG_INFO("MediaSourceCache: setProxyResolver({}); existing cached entries are NOT reopened -- new reads use "
                "the resolver, old entries continue against original paths until LRU-evicted",
        resolver ? "non-null" : "null");
}

proxy::IProxyResolver* MediaSourceCache::proxyResolver() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->proxyResolver;
}

std::int64_t MediaSourceCache::openDurationUs(const std::string& path) const
{
    if (path.empty())
        return 0;
    const std::string resolved = impl_->resolvePath(path);
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->openDurationUs.find(resolved);
    return it == impl_->openDurationUs.end() ? 0 : it->second;
}

bool MediaSourceCache::hasDedicatedInstances() const
{
    std::lock_guard lock(impl_->mutex);
    return std::any_of(
        impl_->entries.begin(), impl_->entries.end(), [](const auto& kv) { return kv.first.instance > 0; });
}

std::int32_t MediaSourceCache::pruneDedicatedInstances(const std::vector<std::string>& keepPaths)
{
    std::set<std::string> keep;
    for (const std::string& p : keepPaths) {
        if (!p.empty())
            keep.insert(normaliseSeparators(impl_->resolvePath(p)));
    }
    std::vector<Impl::EntryPtr> dropped;
    std::int32_t erased = 0;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto it = impl_->entries.begin(); it != impl_->entries.end();) {
            if (it->first.instance != 0 && !keep.count(normaliseSeparators(it->first.path))) {
                impl_->lru.erase(it->second->lruPos);
                dropped.push_back(std::move(it->second));
                it = impl_->entries.erase(it);
                ++erased;
            } else {
                ++it;
            }
        }
    }
    return erased;
}

bool MediaSourceCache::prewarmAudio(const std::string& path, int instance)
{
    if (path.empty())
        return false;
    const std::string resolved = impl_->resolvePath(path);
    Impl::EntryPtr entry = impl_->acquire(resolved, StreamKind::Audio, 0, std::max(instance, 0));
    return entry->ok && entry->reader && entry->hasAudio;
}

bool MediaSourceCache::isAudioWarm(const std::string& path, int instance)
{
    if (path.empty())
        return false;
    const std::string resolved = impl_->resolvePath(path);
    Impl::EntryPtr entry;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->entries.find(Impl::Key { std::max(instance, 0), 0, StreamKind::Audio, resolved });
        if (it == impl_->entries.end())
            return false;
        entry = it->second;
    }
    std::unique_lock openLock(entry->openMutex, std::try_to_lock);
    return openLock.owns_lock() && entry->opened;
}

MediaSourceCache::Statistics MediaSourceCache::statistics() const
{
    Statistics s;
    s.proxyHits = impl_->proxyHits.load();
    s.proxyMisses = impl_->proxyMisses.load();
    s.activeLaneSwaps = impl_->activeLaneSwaps.load();
    std::lock_guard lock(impl_->mutex);
    s.entries = static_cast<std::int32_t>(impl_->entries.size());
    s.lanes = static_cast<std::int32_t>(impl_->lanes.size());
    s.maxEntries = impl_->maxEntries;
    return s;
}

} // namespace kx

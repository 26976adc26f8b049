#pragma once
// Private state of kx::MediaSourceCache, shared by its source files (entries and LRU, opening,
// scrub channel, lanes).
#include "core/cache/MediaSourceCache.h"
#include "core/cache/ScrubDecodePolicy.h"
#include "core/media/MediaSourceReader.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

struct MediaSourceCache::Impl {
    using StreamKind = MediaSourceCache::StreamKind;

    struct Key {
        std::int32_t instance = 0; // 0 = the shared reader, 1+ = a dedicated reader
        std::int32_t bucket = 0; // max(targetHeight, 0) for video, 0 for audio
        StreamKind kind = StreamKind::Video;
        std::string path; // after proxy resolution
    };

    // Path (bytewise), then kind, bucket and instance: all keys of one path are adjacent.
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const
        {
            if (const int c = a.path.compare(b.path); c != 0)
                return c < 0;
            if (a.kind != b.kind)
                return a.kind < b.kind;
            if (a.bucket != b.bucket)
                return a.bucket < b.bucket;
            return a.instance < b.instance;
        }
    };

    struct Entry {
        std::shared_ptr<MediaSourceReader> reader; // null once an open failed
        bool ok = false;
        bool hasVideo = false;
        bool hasAudio = false;
        std::list<Key>::iterator lruPos;
        std::mutex openMutex;
        bool opened = false;
        Impl* owner = nullptr;
        std::atomic<bool> fallbackWarned { false };
        // Scrub channel (bucket 960 only).
        std::mutex scrubMutex;
        std::shared_mutex scrubSwapLock;
        bool scrubPolicyEvaluated = false;
        bool scrubSoftware = false;
        ScrubLatencyEwma scrubLatency;
    };
    using EntryPtr = std::shared_ptr<Entry>;

    enum LaneSwapState : std::int32_t { Opening = 0, Ready = 1, Failed = 2 };

    struct LaneSwap {
        std::string path;
        EntryPtr entry;
        std::atomic<std::int32_t> state { Opening };
    };

    struct Lane {
        std::string path;
        EntryPtr entry;
        std::shared_ptr<LaneSwap> pendingSwap;
        std::string failedPath;
    };

    std::map<Key, EntryPtr, KeyLess> entries;
    std::list<Key> lru; // most recently used first
    std::int32_t maxEntries = 24;
    mutable std::mutex mutex;
    bool forceSoftwareDecode = false;
    HwModeList hwModeOverride;
    std::int32_t videoDecodeThreadLimit = 0;
    proxy::IProxyResolver* proxyResolver = nullptr;
    std::atomic<std::int64_t> proxyHits { 0 };
    std::atomic<std::int64_t> proxyMisses { 0 };
    std::unordered_map<std::string, std::int64_t> openDurationUs;
    std::unordered_map<std::string, Lane> lanes;
    std::atomic<std::int32_t> activeLaneSwaps { 0 };
    std::list<std::pair<std::thread, std::shared_ptr<LaneSwap>>> laneSwapThreads;

    ~Impl();

    // The path to read for a caller's path (through the proxy resolver), counting hits and misses.
    std::string resolvePath(const std::string& path);

    // A new, configured, unopened reader entry. Caller holds `mutex` (reads the settings).
    EntryPtr makeEntryLocked(StreamKind kind);
    // Finds the key (touching it) or inserts a placeholder, evicting at most one entry.
    // Caller holds `mutex`; an evicted entry is handed to `evicted` so it is dropped unlocked.
    EntryPtr lookupOrPlaceholderLocked(const std::string& path, StreamKind kind, std::int32_t bucket,
        std::int32_t instance, std::vector<EntryPtr>& evicted);
    // Looks the key up (creating it) and opens it if needed; takes and releases `mutex`.
    EntryPtr acquire(const std::string& path, StreamKind kind, std::int32_t bucket, std::int32_t instance);
    // Opens the entry once; every other caller waits for that open and sees its outcome.
    static void openIfNeeded(Entry& entry, const std::string& path, StreamKind kind);
    static bool usable(const Entry& entry) { return entry.ok && entry.reader; }

    // Scrub channel.
    void applyScrubDecodePolicy(Entry& entry, const std::string& path);
    static bool reopenScrubReader(Entry& entry, const std::string& path, bool software);
    void noteScrubReadLatency(Entry& entry, const std::string& path, double latencyMs);

    // Lanes. `advanceLaneSwapLocked` runs under `mutex`; entries the lane lets go of are handed to
    // `dropped` so that their readers close after the mutex is released.
    void advanceLaneSwapLocked(const std::string& laneKey, Lane& lane, const std::string& target, std::int64_t wantUs,
        int targetWidth, int targetHeight, std::vector<EntryPtr>& dropped);
    void runLaneSwap(const std::shared_ptr<LaneSwap>& swap, std::int64_t wantUs, int targetWidth, int targetHeight);
    // Joins and forgets lane threads whose swap has finished. Caller holds `mutex`.
    void reapLaneSwapThreadsLocked();
};

// Backslashes turned into forward slashes (eviction compares paths this way).
std::string normaliseSeparators(std::string path);

} // namespace kx

#pragma once

#include "core/preview/PreviewTypes.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

class IMediaSourceCache;

// The frame bucket of a time: one bucket per frame of a 60 frames-per-second timeline
// (t / 16666 rounded to the nearest integer, halves away from zero).
inline std::int64_t recentFrameBucket(std::int64_t t)
{
    return t >= 0 ? (t + 8333) / 16666 : -((8333 - t) / 16666);
}

struct RecentFrameKey {
    std::string path;
    std::int64_t bucket = 0;
    bool operator==(const RecentFrameKey&) const = default;
};

struct RecentFrameKeyHash {
    std::size_t operator()(const RecentFrameKey& k) const
    {
        return std::hash<std::string>()(k.path) ^ (std::hash<std::int64_t>()(k.bucket) * 0x9e3779b97f4a7c15ull);
    }
};

// State of one preview slot. Every field is guarded by `mutex` unless it is atomic; slots live
// in a deque so their addresses never change.
struct PreviewSlot {
    static constexpr std::int32_t kPlayRingDepth = 12;
    static constexpr std::size_t kRecentFrames = 32;

    std::mutex mutex;
    std::condition_variable cv;
    std::optional<VideoFrameRequest> pending;
    std::deque<RingEntry> ring; // oldest first
    std::int32_t ringCapacity = kPlayRingDepth;
    bool hasWork = false;
    std::int64_t nextDueMs = 0;
    double decodeEwmaMs = 0.0;
    std::int64_t scrubIntervalMs = 16;
    bool isMain = false;
    std::atomic<bool> busy { false };
    std::int64_t lastEndOfStreamMs = 0;
    std::string lastEndOfStreamPath;
    std::string upcomingPath;
    std::vector<std::int64_t> upcomingPtsUs;
    std::int64_t upcomingPublishedMs = 0;
    std::int32_t readerInstance = 0;
    std::string readerInstancePath;
    std::string laneKey;
    IMediaSourceCache* laneCache = nullptr;
    std::int64_t lastPushedUs = INT64_MIN;
    std::string lastPushedPath;
    std::int64_t strideUs = 0;
    std::int64_t lastRequestUs = INT64_MIN;
    std::string lastRequestPath;
    std::int64_t lastFrameMs = 0;
    std::string lastFramePath;
    std::int64_t displayedUs = INT64_MIN;
    std::string lastScrubPath;
    std::int64_t lastScrubRequestUs = INT64_MIN;
    std::int64_t retryAfterMs = 0; // 0 = no failure record
    std::string failedPath;
    std::int64_t failedRequestUs = INT64_MIN;
    std::int32_t lastIntent = static_cast<std::int32_t>(PreviewIntent::Scrub);
    std::uint64_t generation = 0;
    std::unordered_map<RecentFrameKey, RingEntry, RecentFrameKeyHash> recentFrames;
    std::deque<RecentFrameKey> recentOrder; // least recently used first

    // Appends and trims the ring to its capacity (below 1 counts as 12). Caller holds `mutex`.
    void appendToRing(RingEntry entry)
    {
        ring.push_back(std::move(entry));
        const std::size_t cap = static_cast<std::size_t>(ringCapacity < 1 ? kPlayRingDepth : ringCapacity);
        while (ring.size() > cap)
            ring.pop_front();
    }

    void clearFailureRecord()
    {
        retryAfterMs = 0;
        failedPath.clear();
        failedRequestUs = INT64_MIN;
    }
};

} // namespace kx

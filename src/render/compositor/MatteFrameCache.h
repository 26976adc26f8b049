#pragma once

// Decoded matte transition frames: decodes a matte pack's JPEG frames into 8-bit mattes, keeps
// the recently used ones within a byte budget, reads ahead on two background threads, and lets a
// caller that must not wait go on with a nearby frame while the exact one is decoding.
//
// Thread-safe: every member may be called from any thread; all state is behind one mutex and no
// decode runs under it. Completion callbacks run on a pool thread, outside the lock.
//
// A frame that cannot be decoded is logged once and remembered as failed: it is neither decoded
// again nor logged again until clear() (every frame of a transition would otherwise retry it).

#include "render/compositor/MatteFrame.h"

#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace kx {

namespace transition_matte {
struct Entry;
class Catalog;
} // namespace transition_matte

struct LayerStackTransition;

class MatteFrameCache {
public:
    using FramePtr = std::shared_ptr<const MatteFrame>;
    using Callback = std::function<void()>;

    static constexpr std::int64_t kDefaultBudgetBytes = 64LL * 1024 * 1024;
    static constexpr int kNearbyFrames = 8;
    static constexpr int kReadAhead = 8;

    explicit MatteFrameCache(std::int64_t budgetBytes = kDefaultBudgetBytes);
    ~MatteFrameCache();
    MatteFrameCache(const MatteFrameCache&) = delete;
    MatteFrameCache& operator=(const MatteFrameCache&) = delete;

    // The process-wide cache (created on first use, destroyed at exit).
    static MatteFrameCache& instance();

    // The exact frame, decoded on the calling thread when not cached; null on failure.
    FramePtr getBlocking(const transition_matte::Entry* entry, int index);
    // The exact frame when cached; otherwise schedules its decode (onDecoded runs once it is
    // cached) and returns the last shown frame of the pack when it is at most 8 frames away, or null.
    FramePtr getOrSchedule(const transition_matte::Entry* entry, int index, Callback onDecoded);
    // Schedules decodes of the uncached frames first .. first + count - 1 (within the pack).
    void prefetch(const transition_matte::Entry* entry, int first, int count);

    // Drops every cached frame, the last shown frames and the remembered failures (decodes under
    // way finish and are cached).
    void clear();
    // Waits until no decode job is queued or running (tests, shutdown).
    void waitForIdle();

    bool isCached(const transition_matte::Entry* entry, int index) const;
    std::int64_t totalBytes() const;
    std::size_t cachedCount() const;

private:
    struct Key {
        const transition_matte::Entry* entry = nullptr;
        int index = 0;
        bool operator<(const Key& o) const
        {
            if (entry != o.entry)
                return std::less<const transition_matte::Entry*>()(entry, o.entry);
            return index < o.index;
        }
    };
    struct Cached {
        FramePtr frame;
        std::list<Key>::iterator recencyPos;
    };
    using EntryLess = std::less<const transition_matte::Entry*>;

    FramePtr decodeFrame(const Key& key);
    void touchLocked(std::map<Key, Cached>::iterator it);
    void scheduleLocked(const Key& key, Callback callback);
    void runDecodeJob(const Key& key);
    FramePtr insertLocked(const Key& key, FramePtr frame);
    void trimLocked();

    const std::int64_t m_budgetBytes;
    mutable std::mutex m_mutex;
    std::map<Key, Cached> m_frames;
    std::list<Key> m_recency; // most recently used first
    std::set<Key> m_inFlight;
    std::set<Key> m_failed;
    std::map<Key, std::vector<Callback>> m_waiters;
    std::map<const transition_matte::Entry*, std::pair<int, FramePtr>, EntryLess> m_lastShown;
    std::int64_t m_totalBytes = 0;
    QThreadPool m_pool; // last: destroyed (and joined) first
};

// Attaches the matte frame for the transition's progress (types 300 and 301 only): sets
// matteSource to the catalogue entry of `packId` and matteFrame to the exact frame (blocking) or
// the best frame at hand (non-blocking), then reads the next 8 frames ahead.
void attachTransitionMatte(
    LayerStackTransition& transition, std::string_view packId, bool blocking, MatteFrameCache::Callback onDecoded);
// The same against a given catalogue and cache.
void attachTransitionMatte(LayerStackTransition& transition, const transition_matte::Catalog& catalog,
    MatteFrameCache& cache, std::string_view packId, bool blocking, MatteFrameCache::Callback onDecoded);

// Index of the matte frame shown at `progress` in a pack of `frameCount` frames.
int matteFrameIndexFor(int frameCount, double progress);

} // namespace kx

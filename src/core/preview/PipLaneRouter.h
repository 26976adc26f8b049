#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kx {

class IMediaSourceCache;

// What the request path reports about one picture-in-picture slot after each request batch.
struct PipLaneReport {
    std::uint64_t slotIdx = 0;
    std::int32_t framesAhead = 0; // ring frames of the request's path at or after sourceUs
    bool isPlay = false;
    std::string path;
    std::int32_t readerInstance = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t sourceUs = 0;
    bool recentEndOfStream = false; // the slot hit the end of this path less than 1500 ms ago
    std::string laneKey;
};

// Routing history of one picture-in-picture slot under primary-first routing.
struct PipLaneRecord {
    struct BusySample {
        std::int64_t timeMs = 0;
        double decodeMs = 0.0;
    };

    std::int64_t sinceMs = 0;
    std::int64_t lastSeenMs = 0;
    std::string path;
    std::int32_t readerInstance = 0;
    std::string laneKey;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t sourceUs = 0;
    std::int32_t framesAhead = 0;
    std::int64_t behindSinceMs = 0;
    std::int64_t quietSinceMs = 0;
    bool warmInFlight = false;
    bool warmedReady = false;
    bool warmedOnSecondary = false;
    std::int64_t warmedAtMs = 0;
    std::deque<BusySample> busySamples; // the last 1000 ms
};

// Element n / 2 of the sorted samples (the upper median for an even count); 0 for no samples.
double medianOf(std::vector<double> samples);

// Decides, for every picture-in-picture slot of the preview, whether its decode passes read
// through the primary or the secondary GPU's media source cache. A slot on the secondary GPU
// holds a seat; `budget` seats are allowed.
//
// Budget-first routing gives free seats to the first slots that ask and moves the budget between
// its minimum and maximum from the smoothed decode time on the secondary GPU. Primary-first
// routing starts every slot on the primary GPU, spills slots that fall behind to the secondary
// GPU and brings them back when the primary GPU has headroom; each move first warms the target
// GPU by decoding one frame there on a warm-up thread (one at a time).
//
// Every operation takes `laneMutex` alone and never decodes under it. Times are steady-clock
// milliseconds passed in by the caller (the warm-up thread reads the clock given at construction).
class PipLaneRouter {
public:
    using ClockMs = std::function<std::int64_t()>;

    struct Snapshot {
        std::int32_t budget = 0;
        std::int32_t budgetMin = 0;
        std::int32_t budgetMax = 0;
        std::set<std::uint64_t> secondarySlots;
        double secondaryEwmaMs = 0.0;
        double primaryMedianMs = 0.0;
        double secondaryMedianMs = 0.0;
        std::int64_t lastBudgetChangeMs = 0;
        std::int64_t secondaryBlockedUntilMs = 0;
        bool primaryFirst = false;
        double frameIntervalMs = 0.0;
    };

    PipLaneRouter(IMediaSourceCache* primaryCache, IMediaSourceCache* secondaryCache, std::int32_t budgetMin,
        std::int32_t budgetMax, std::int32_t fps, ClockMs clock);
    ~PipLaneRouter();
    PipLaneRouter(const PipLaneRouter&) = delete;
    PipLaneRouter& operator=(const PipLaneRouter&) = delete;

    IMediaSourceCache* primaryCache() const { return primary_; }
    IMediaSourceCache* secondaryCache() const { return secondary_; }
    double frameIntervalMs() const { return frameIntervalMs_; }

    // The cache a decode pass of the slot reads through; may take a seat on the secondary GPU.
    IMediaSourceCache* chooseCache(std::uint64_t slotIdx, bool isMain, bool prefetch, std::int64_t nowMs);
    void setPrimaryFirstRouting(bool on);
    // The slot is no longer requested: it gives up its seat.
    void releaseSlot(std::uint64_t slotIdx);

    void feedSecondaryDecodeSample(double sampleMs, bool recentOverflow, bool steady, std::int64_t nowMs);
    void recordLaneDecodeSample(std::uint64_t slotIdx, double decodeMs, bool onSecondary, std::int64_t nowMs = -1);
    bool hadRecentOverflow(std::int64_t nowMs) const;
    void rebalancePipLanes(const std::vector<PipLaneReport>& reports, std::int64_t nowMs);

    // Waits for the warm-up thread (if any) to end.
    void joinWarmThread();

    Snapshot snapshot() const;
    std::optional<PipLaneRecord> record(std::uint64_t slotIdx) const;
    bool warmRunning() const { return migrationWarmRunning_.load(); }

private:
    struct WarmJob {
        std::uint64_t slotIdx = 0;
        bool toSecondary = false;
        IMediaSourceCache* cache = nullptr;
        std::string path;
        std::int32_t readerInstance = 0;
        std::string laneKey;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int64_t timeUs = 0;
    };

    void commitBudgetChangeLocked(std::int32_t oldBudget, std::int64_t nowMs);
    bool tryOpenFirstSecondarySeatLocked(std::int64_t nowMs);
    void dropHighestSecondarySlotLocked();
    void notePipLaneReportLocked(const PipLaneReport& report, std::int64_t nowMs);
    bool spillWorstLaneLocked(std::int64_t nowMs);
    void returnLaneToPrimaryLocked(std::int64_t nowMs);
    double primaryLoadLocked(std::int64_t nowMs) const;
    void startMigrationWarmLocked(std::uint64_t slotIdx, PipLaneRecord& record, bool toSecondary);
    void runMigrationWarm(const WarmJob& job);
    std::int32_t seatsLocked() const { return static_cast<std::int32_t>(secondarySlots_.size()); }

    IMediaSourceCache* const primary_;
    IMediaSourceCache* const secondary_;
    const ClockMs clock_;
    const std::int32_t budgetMin_;
    const std::int32_t budgetMax_;
    const double frameIntervalMs_;

    mutable std::mutex laneMutex_;
    std::set<std::uint64_t> secondarySlots_;
    std::int32_t budget_ = 0;
    double secondaryEwmaMs_ = 0.0;
    bool secondaryEwmaSeeded_ = false;
    std::int32_t headroomStreak_ = 0;
    std::int32_t overloadStreak_ = 0;
    std::int32_t probeSamples_ = 0;
    std::int64_t lastBudgetChangeMs_ = 0;
    bool primaryFirstRouting_ = false;
    std::int64_t secondaryBlockedUntilMs_ = 0;
    std::map<std::uint64_t, PipLaneRecord> laneRecords_;
    std::deque<double> primaryDecodeMs_;
    std::deque<double> secondaryDecodeMs_;
    double primaryMedianMs_ = 0.0;
    double secondaryMedianMs_ = 0.0;
    std::atomic<std::int64_t> lastOverflowMs_ { 0 };
    std::atomic<bool> migrationWarmRunning_ { false };
    std::thread migrationWarmThread_;
};

} // namespace kx

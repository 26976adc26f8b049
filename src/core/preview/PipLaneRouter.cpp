#include "core/preview/PipLaneRouter.h"

#include "core/media/IMediaSourceCache.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

constexpr std::int64_t kBudgetChangeSpacingMs = 750;
constexpr std::int64_t kOverflowWindowMs = 750;
constexpr std::int64_t kSecondaryBlockMs = 10000;
constexpr std::int64_t kReportGapMs = 300;
constexpr std::int64_t kRecordExpiryMs = 2000;
constexpr std::int64_t kBusyWindowMs = 1000;
constexpr std::size_t kMedianWindow = 9;
constexpr std::int32_t kBehindFramesAhead = 5;
constexpr std::int64_t kWarmResultExpiryMs = 3000;
constexpr std::int64_t kWarmBudgetUs = 50000;
constexpr std::int64_t kWarmLeadUs = 100000;

double intervalForFps(std::int32_t fps)
{
    if (fps < 1 || fps > 480)
        return 16.666666666666668;
    return 1000.0 / static_cast<double>(fps);
}

double busyFraction(const PipLaneRecord& record, std::int64_t nowMs)
{
    double sum = 0.0;
    for (const auto& s : record.busySamples) {
        if (nowMs - s.timeMs <= kBusyWindowMs)
            sum += s.decodeMs;
    }
    return sum / 1000.0;
}

} // namespace

double medianOf(std::vector<double> samples)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

PipLaneRouter::PipLaneRouter(IMediaSourceCache* primaryCache, IMediaSourceCache* secondaryCache, std::int32_t budgetMin,
    std::int32_t budgetMax, std::int32_t fps, ClockMs clock)
    : primary_(primaryCache)
    , secondary_(secondaryCache)
    , clock_(std::move(clock))
    , budgetMin_(secondaryCache ? budgetMin : 0)
    , budgetMax_(secondaryCache ? std::max(budgetMin, budgetMax) : 0)
    , frameIntervalMs_(intervalForFps(fps))
{
    budget_ = budgetMin_;
    SPDLOG_INFO("[HW-ROUTE] pip secondary lane budget min={} max={} (dynamic={}, fps={})", budgetMin_, budgetMax_,
        budgetMin_ < budgetMax_ ? "on" : "off", fps);
}

PipLaneRouter::~PipLaneRouter()
{
    joinWarmThread();
}

void PipLaneRouter::joinWarmThread()
{
    std::thread thread;
    {
        std::lock_guard lock(laneMutex_);
        thread = std::move(migrationWarmThread_);
    }
    if (thread.joinable())
        thread.join();
}

IMediaSourceCache* PipLaneRouter::chooseCache(std::uint64_t slotIdx, bool isMain, bool prefetch, std::int64_t nowMs)
{
    if (isMain || !secondary_)
        return primary_;
    std::lock_guard lock(laneMutex_);
    if (secondarySlots_.count(slotIdx))
        return secondary_;
    if (primaryFirstRouting_)
        return primary_;
    if (seatsLocked() < budget_) {
        secondarySlots_.insert(slotIdx);
        return secondary_;
    }
    if (prefetch)
        return primary_;
    if (tryOpenFirstSecondarySeatLocked(nowMs)) {
        secondarySlots_.insert(slotIdx);
        return secondary_;
    }
    lastOverflowMs_.store(nowMs);
    SPDLOG_TRACE("[HW-ROUTE] pip slot={} overflow to primary (budget full)", slotIdx);
    return primary_;
}

void PipLaneRouter::setPrimaryFirstRouting(bool on)
{
    std::lock_guard lock(laneMutex_);
    primaryFirstRouting_ = on && secondary_ != nullptr;
    if (!primaryFirstRouting_)
        return;
    budget_ = 0;
    secondarySlots_.clear();
    SPDLOG_INFO("[HW-ROUTE] pip primary-first routing on (secondary ceiling={})", budgetMax_);
}

void PipLaneRouter::releaseSlot(std::uint64_t slotIdx)
{
    std::lock_guard lock(laneMutex_);
    secondarySlots_.erase(slotIdx);
    if (primaryFirstRouting_)
        budget_ = seatsLocked();
}

void PipLaneRouter::commitBudgetChangeLocked(std::int32_t oldBudget, std::int64_t nowMs)
{
    lastBudgetChangeMs_ = nowMs;
    headroomStreak_ = 0;
    overloadStreak_ = 0;
    probeSamples_ = 0;
    SPDLOG_INFO("[HW-ROUTE] pip dynamic budget {}->{} (ewmaMs={:.1f}, frameIntervalMs={:.1f}, seats={})", oldBudget,
        budget_, secondaryEwmaMs_, frameIntervalMs_, seatsLocked());
}

bool PipLaneRouter::tryOpenFirstSecondarySeatLocked(std::int64_t nowMs)
{
    if (budget_ != 0 || budgetMax_ <= 0 || nowMs - lastBudgetChangeMs_ < kBudgetChangeSpacingMs)
        return false;
    budget_ = 1;
    commitBudgetChangeLocked(0, nowMs);
    return true;
}

void PipLaneRouter::dropHighestSecondarySlotLocked()
{
    if (!secondarySlots_.empty())
        secondarySlots_.erase(std::prev(secondarySlots_.end()));
}

void PipLaneRouter::feedSecondaryDecodeSample(double sampleMs, bool recentOverflow, bool steady, std::int64_t nowMs)
{
    if (!secondary_)
        return;
    std::lock_guard lock(laneMutex_);
    if (primaryFirstRouting_ && !steady)
        return;
    if (!secondaryEwmaSeeded_) {
        secondaryEwmaMs_ = sampleMs;
        secondaryEwmaSeeded_ = true;
    } else {
        secondaryEwmaMs_ = 0.2 * sampleMs + 0.8 * secondaryEwmaMs_;
    }
    const std::int32_t floor = primaryFirstRouting_ ? 0 : budgetMin_;
    if (budgetMax_ <= floor)
        return;
    ++probeSamples_;
    if (probeSamples_ == 2 && budget_ > floor && sampleMs >= frameIntervalMs_) {
        // The first steady sample after a change already says the new seat is too much.
        const std::int32_t old = budget_;
        --budget_;
        dropHighestSecondarySlotLocked();
        if (primaryFirstRouting_)
            secondaryBlockedUntilMs_ = nowMs + kSecondaryBlockMs;
        commitBudgetChangeLocked(old, nowMs);
        SPDLOG_INFO("[HW-ROUTE] pip fast-shrink in probe window (sampleMs={:.1f} >= frameIntervalMs={:.1f}), budget "
                    "{}->{}",
            sampleMs, frameIntervalMs_, old, budget_);
        return;
    }
    const double seats = static_cast<double>(std::max(seatsLocked(), 1));
    headroomStreak_ = frameIntervalMs_ * 0.7 > seats * secondaryEwmaMs_ ? headroomStreak_ + 1 : 0;
    overloadStreak_ = secondaryEwmaMs_ > frameIntervalMs_ ? overloadStreak_ + 1 : 0;
    if (nowMs - lastBudgetChangeMs_ < kBudgetChangeSpacingMs)
        return;
    if (overloadStreak_ >= 3 && budget_ > floor) {
        const std::int32_t old = budget_;
        --budget_;
        dropHighestSecondarySlotLocked();
        commitBudgetChangeLocked(old, nowMs);
        return;
    }
    if (!primaryFirstRouting_ && headroomStreak_ >= 3 && recentOverflow && budget_ < budgetMax_) {
        const std::int32_t old = budget_;
        ++budget_;
        commitBudgetChangeLocked(old, nowMs);
    }
}

void PipLaneRouter::recordLaneDecodeSample(std::uint64_t slotIdx, double decodeMs, bool onSecondary, std::int64_t nowMs)
{
    if (!secondary_)
        return;
    if (nowMs == -1)
        nowMs = clock_();
    std::lock_guard lock(laneMutex_);
    if (!primaryFirstRouting_)
        return;
    auto& window = onSecondary ? secondaryDecodeMs_ : primaryDecodeMs_;
    window.push_back(decodeMs);
    while (window.size() > kMedianWindow)
        window.pop_front();
    (onSecondary ? secondaryMedianMs_ : primaryMedianMs_) = medianOf({ window.begin(), window.end() });
    PipLaneRecord& record = laneRecords_[slotIdx];
    record.busySamples.push_back({ nowMs, decodeMs });
    while (!record.busySamples.empty() && nowMs - record.busySamples.front().timeMs > kBusyWindowMs)
        record.busySamples.pop_front();
}

bool PipLaneRouter::hadRecentOverflow(std::int64_t nowMs) const
{
    const std::int64_t last = lastOverflowMs_.load();
    return last != 0 && nowMs - last < kOverflowWindowMs;
}

void PipLaneRouter::rebalancePipLanes(const std::vector<PipLaneReport>& reports, std::int64_t nowMs)
{
    if (!secondary_)
        return;
    std::lock_guard lock(laneMutex_);
    if (!primaryFirstRouting_)
        return;
    for (const PipLaneReport& report : reports)
        notePipLaneReportLocked(report, nowMs);
    for (auto it = laneRecords_.begin(); it != laneRecords_.end();) {
        const PipLaneRecord& r = it->second;
        if (r.lastSeenMs != 0 && nowMs - r.lastSeenMs > kRecordExpiryMs && !r.warmInFlight) {
            it = laneRecords_.erase(it);
        } else {
            ++it;
        }
    }
    if (!spillWorstLaneLocked(nowMs))
        returnLaneToPrimaryLocked(nowMs);
}

void PipLaneRouter::notePipLaneReportLocked(const PipLaneReport& report, std::int64_t nowMs)
{
    auto [it, inserted] = laneRecords_.try_emplace(report.slotIdx);
    PipLaneRecord& record = it->second;
    const bool gap = record.lastSeenMs != 0 && nowMs - record.lastSeenMs > kReportGapMs;
    if (gap || inserted || record.path != report.path) {
        record = PipLaneRecord {};
        record.sinceMs = nowMs;
    } else if (report.sourceUs + 1000 < record.sourceUs || !report.isPlay) {
        auto busy = std::move(record.busySamples);
        record = PipLaneRecord {};
        record.busySamples = std::move(busy);
        record.sinceMs = nowMs;
    }
    record.path = report.path;
    record.readerInstance = report.readerInstance;
    record.laneKey = report.laneKey;
    record.width = report.width;
    record.height = report.height;
    record.sourceUs = report.sourceUs;
    record.framesAhead = report.framesAhead;
    record.lastSeenMs = nowMs;
    const bool behind = report.isPlay && !report.recentEndOfStream && nowMs - record.sinceMs >= 1000
        && report.framesAhead < kBehindFramesAhead;
    if (behind) {
        if (record.behindSinceMs == 0)
            record.behindSinceMs = nowMs;
    } else {
        record.behindSinceMs = 0;
    }
    if (record.behindSinceMs == 0 && nowMs - record.warmedAtMs > kWarmResultExpiryMs)
        record.warmedReady = false;
}

bool PipLaneRouter::spillWorstLaneLocked(std::int64_t nowMs)
{
    PipLaneRecord* worst = nullptr;
    std::uint64_t worstSlot = 0;
    for (auto& [slot, record] : laneRecords_) {
        if (secondarySlots_.count(slot) || record.behindSinceMs == 0 || nowMs - record.lastSeenMs > kReportGapMs)
            continue;
        if (!worst || record.framesAhead < worst->framesAhead) {
            worst = &record;
            worstSlot = slot;
        }
    }
    if (!worst)
        return false;
    if (budget_ >= budgetMax_ || nowMs < secondaryBlockedUntilMs_
        || nowMs - lastBudgetChangeMs_ < kBudgetChangeSpacingMs)
        return false;
    const std::int64_t behindFor = nowMs - worst->behindSinceMs;
    if (worst->warmedReady) {
        if (!worst->warmedOnSecondary || behindFor < 800)
            return false;
        secondarySlots_.insert(worstSlot);
        const std::int32_t old = budget_;
        budget_ = seatsLocked();
        commitBudgetChangeLocked(old, nowMs);
        worst->warmedReady = false;
        worst->behindSinceMs = 0;
        SPDLOG_INFO("[HW-ROUTE] pip slot={} fell behind on the primary (framesAhead={}): moved to the secondary GPU",
            worstSlot, worst->framesAhead);
        return true;
    }
    if (!worst->warmInFlight && behindFor >= 500)
        startMigrationWarmLocked(worstSlot, *worst, true);
    return false;
}

double PipLaneRouter::primaryLoadLocked(std::int64_t nowMs) const
{
    double load = 0.0;
    for (const auto& [slot, record] : laneRecords_) {
        if (!secondarySlots_.count(slot) && nowMs - record.lastSeenMs <= kReportGapMs)
            load += busyFraction(record, nowMs);
    }
    return load;
}

void PipLaneRouter::returnLaneToPrimaryLocked(std::int64_t nowMs)
{
    const double ratio = primaryMedianMs_ > 0.0 && secondaryMedianMs_ > 0.0
        ? std::clamp(primaryMedianMs_ / secondaryMedianMs_, 0.3, 1.5)
        : 1.0;
    const double load = primaryLoadLocked(nowMs);
    PipLaneRecord* chosen = nullptr;
    std::uint64_t chosenSlot = 0;
    for (auto& [slot, record] : laneRecords_) {
        if (!secondarySlots_.count(slot) || nowMs - record.lastSeenMs > kReportGapMs)
            continue;
        if (record.behindSinceMs != 0) {
            record.quietSinceMs = 0;
            continue;
        }
        const double projected = busyFraction(record, nowMs) * ratio + load;
        if (projected >= 0.5) {
            record.quietSinceMs = 0;
            continue;
        }
        if (record.quietSinceMs == 0)
            record.quietSinceMs = nowMs;
        if (nowMs - record.quietSinceMs >= 2000 && nowMs - lastBudgetChangeMs_ >= kBudgetChangeSpacingMs) {
            chosen = &record;
            chosenSlot = slot;
            break;
        }
    }
    if (!chosen)
        return;
    if (chosen->warmedReady) {
        if (chosen->warmedOnSecondary)
            return;
        secondarySlots_.erase(chosenSlot);
        const std::int32_t old = budget_;
        budget_ = seatsLocked();
        commitBudgetChangeLocked(old, nowMs);
        chosen->warmedReady = false;
        chosen->quietSinceMs = 0;
        SPDLOG_INFO("[HW-ROUTE] pip slot={} moved back to the primary GPU", chosenSlot);
        return;
    }
    if (!chosen->warmInFlight)
        startMigrationWarmLocked(chosenSlot, *chosen, false);
}

void PipLaneRouter::startMigrationWarmLocked(std::uint64_t slotIdx, PipLaneRecord& record, bool toSecondary)
{
    if (migrationWarmRunning_.exchange(true))
        return;
    record.warmInFlight = true;
    // The previous warm-up cleared the running flag after its last use of laneMutex, so this
    // join cannot wait on the lock held here.
    if (migrationWarmThread_.joinable())
        migrationWarmThread_.join();
    SPDLOG_INFO(
        "[HW-ROUTE] pip slot={} warming the {} GPU before moving", slotIdx, toSecondary ? "secondary" : "primary");
    WarmJob job;
    job.slotIdx = slotIdx;
    job.toSecondary = toSecondary;
    job.cache = toSecondary ? secondary_ : primary_;
    job.path = record.path;
    job.readerInstance = record.readerInstance;
    job.laneKey = record.laneKey;
    job.width = record.width;
    job.height = record.height;
    job.timeUs = record.sourceUs + kWarmLeadUs;
    try {
        migrationWarmThread_ = std::thread([this, job]() { runMigrationWarm(job); });
    } catch (...) {
        record.warmInFlight = false;
        migrationWarmRunning_.store(false);
        throw;
    }
}

void PipLaneRouter::runMigrationWarm(const WarmJob& job)
{
    int rc = -1;
    if (job.cache && !job.path.empty()) {
        VideoFrameYuv420 scratch;
        if (!job.laneKey.empty()) {
            rc = job.cache->readVideoFrameForLane(
                job.laneKey, job.path, job.timeUs, scratch, job.width, job.height, kWarmBudgetUs);
        } else if (job.readerInstance > 0) {
            rc = job.cache->readVideoFrameAtInstance(
                job.path, job.timeUs, scratch, job.readerInstance, job.width, job.height, kWarmBudgetUs);
        } else {
            rc = job.cache->readVideoFrameAt(job.path, job.timeUs, scratch, job.width, job.height, kWarmBudgetUs);
        }
    }
    const std::int64_t nowMs = clock_();
    {
        std::lock_guard lock(laneMutex_);
        PipLaneRecord& record = laneRecords_[job.slotIdx];
        const bool matched = record.warmInFlight && record.path == job.path;
        record.warmInFlight = false;
        if (rc != 0 && job.toSecondary)
            secondaryBlockedUntilMs_ = nowMs + kSecondaryBlockMs;
        if (rc == 0 && matched) {
            record.warmedReady = true;
            record.warmedOnSecondary = job.toSecondary;
            record.warmedAtMs = nowMs;
        }
    }
    migrationWarmRunning_.store(false);
}

PipLaneRouter::Snapshot PipLaneRouter::snapshot() const
{
    std::lock_guard lock(laneMutex_);
    Snapshot s;
    s.budget = budget_;
    s.budgetMin = budgetMin_;
    s.budgetMax = budgetMax_;
    s.secondarySlots = secondarySlots_;
    s.secondaryEwmaMs = secondaryEwmaMs_;
    s.primaryMedianMs = primaryMedianMs_;
    s.secondaryMedianMs = secondaryMedianMs_;
    s.lastBudgetChangeMs = lastBudgetChangeMs_;
    s.secondaryBlockedUntilMs = secondaryBlockedUntilMs_;
    s.primaryFirst = primaryFirstRouting_;
    s.frameIntervalMs = frameIntervalMs_;
    return s;
}

std::optional<PipLaneRecord> PipLaneRouter::record(std::uint64_t slotIdx) const
{
    std::lock_guard lock(laneMutex_);
    auto it = laneRecords_.find(slotIdx);
    if (it == laneRecords_.end())
        return std::nullopt;
    return it->second;
}

} // namespace kx

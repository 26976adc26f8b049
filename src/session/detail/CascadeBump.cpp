#include "session/detail/CascadeBump.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace kx::detail {
namespace {

std::string cut6(const std::string& s)
{
    return s.substr(0, 6);
}

struct Interval {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

void logEntry(const std::vector<LaneItem>& items, const std::vector<std::int32_t>& lanes, const std::string& dragId,
    std::int32_t finalLane, std::int64_t newBeginUs, std::int64_t newEndUs, bool cascadeEnabled)
{
    if (!spdlog::should_log(spdlog::level::trace))
        return;
    const std::size_t shown = std::min<std::size_t>(8, items.size());
    std::string list;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            list += ',';
        list += cut6(items[i].uuid) + "/L" + (i < lanes.size() ? std::to_string(lanes[i]) : std::string("?")) + "["
            + std::to_string(items[i].startUs) + "," + std::to_string(items[i].endUs) + ")";
    }
    spdlog::trace("computeCascadeBumps entry: dragId={} finalLane={} newRange=[{},{}) cascadeEnabled={} itemCount={} "
                  "first{}=[{}]",
        cut6(dragId), finalLane, newBeginUs, newEndUs, cascadeEnabled, items.size(), shown, list);
}

void logExit(const std::string& dragId, std::int32_t finalLane, const std::vector<CascadeBump>& bumps)
{
    if (!spdlog::should_log(spdlog::level::trace))
        return;
    std::string list;
    for (std::size_t i = 0; i < bumps.size(); ++i) {
        if (i > 0)
            list += ',';
        list += cut6(bumps[i].uuid) + ":" + std::to_string(bumps[i].fromLane) + "->" + std::to_string(bumps[i].toLane)
            + (bumps[i].lanePinned ? "(pin)" : "");
    }
    spdlog::trace("computeCascadeBumps exit: dragId={} finalLane={} bumpCount={} bumps=[{}]", cut6(dragId), finalLane,
        bumps.size(), list);
}

} // namespace

std::vector<CascadeBump> computeCascadeBumps(const std::vector<LaneItem>& items, const std::vector<std::int32_t>& lanes,
    const std::string& dragId, std::int32_t finalLane, std::int64_t newBeginUs, std::int64_t newEndUs,
    bool cascadeEnabled)
{
    logEntry(items, lanes, dragId, finalLane, newBeginUs, newEndUs, cascadeEnabled);
    std::vector<CascadeBump> result;
    if (items.empty() || !cascadeEnabled)
        return result;

    // Candidates of each round come from a per-lane index in item order.
    const std::size_t n = std::min(items.size(), lanes.size());
    std::unordered_set<std::size_t> bumped;
    std::vector<Interval> wave { { newBeginUs, newEndUs } };
    for (int round = 0; round < kCascadeRoundCap; ++round) {
        const std::int64_t lane64 = static_cast<std::int64_t>(finalLane) + round;
        if (lane64 > INT32_MAX - 1)
            break;
        const auto lane = static_cast<std::int32_t>(lane64);
        std::vector<Interval> next;
        for (std::size_t i = 0; i < n; ++i) {
            const LaneItem& item = items[i];
            if (lanes[i] != lane || item.uuid == dragId || bumped.count(i) != 0)
                continue;
            for (const Interval& w : wave) {
                if (w.begin < item.endUs && w.end > item.startUs) {
                    result.push_back({ item.uuid, lane, lane + 1, item.lanePinned });
                    bumped.insert(i);
                    next.push_back({ item.startUs, item.endUs });
                    break;
                }
            }
        }
        if (next.empty())
            break;
        wave = std::move(next);
        if (round == kCascadeRoundCap - 1) {
            spdlog::warn("computeCascadeBumps: hit {}-round cap, cascade truncated; remaining wave intervals: {}",
                kCascadeRoundCap, wave.size());
        }
    }
    std::sort(
        result.begin(), result.end(), [](const CascadeBump& a, const CascadeBump& b) { return a.toLane > b.toLane; });
    logExit(dragId, finalLane, result);
    return result;
}

} // namespace kx::detail

#include "session/playback/PlaybackWarmup.h"

#include <algorithm>

namespace kx::playback {

namespace {

bool isOverlayVideo(const CompositionLayer& l)
{
    return l.kind == layer_kind::Video && !l.sourcePath.empty() && l.zOrder > 0 && l.startUs < l.endUs;
}

} // namespace

std::int32_t peakDecoderDemand(const std::vector<CompositionLayer>& layers)
{
    std::vector<std::pair<std::int64_t, std::int32_t>> events;
    for (const CompositionLayer& l : layers) {
        if (l.sourcePath.empty() || l.startUs >= l.endUs)
            continue;
        const std::int32_t w = l.kind == layer_kind::Video ? 2 : (l.kind == layer_kind::Audio ? 1 : 0);
        if (w == 0)
            continue;
        events.emplace_back(l.startUs, w);
        events.emplace_back(l.endUs, -w);
    }
    std::sort(events.begin(), events.end()); // at equal times the negative events sort first
    std::int32_t sum = 0;
    std::int32_t peak = 0;
    for (const auto& [t, w] : events) {
        sum += w;
        peak = std::max(peak, sum);
    }
    return peak;
}

std::int32_t readerCapacityFor(std::int32_t demand)
{
    return std::clamp(demand + 8, 24, 64);
}

std::vector<std::string> sharedSourcePaths(const std::vector<CompositionLayer>& layers)
{
    std::unordered_map<std::string, int> counts;
    std::vector<std::string> order;
    for (const CompositionLayer& l : layers) {
        if ((l.kind != layer_kind::Video && l.kind != layer_kind::Audio) || l.sourcePath.empty())
            continue;
        if (counts[l.sourcePath]++ == 0)
            order.push_back(l.sourcePath);
    }
    std::vector<std::string> shared;
    for (const std::string& p : order) {
        if (counts[p] >= 2)
            shared.push_back(p);
    }
    return shared;
}

PrerollRequest makeWarmupRequest(const CompositionLayer& layer, std::int64_t position, std::int32_t kind,
    std::int64_t edgeUs, std::int64_t distanceUs)
{
    return PrerollRequest { layer.uuid, layer.sourcePath, kind, position, edgeUs, distanceUs };
}

void PrerollPlanner::setOpenCostUs(const std::string& path, std::int64_t costUs)
{
    std::lock_guard lock(m_mutex);
    if (costUs > 0)
        m_openCostUs[path] = costUs;
}

std::vector<PrerollRequest> PrerollPlanner::upcomingCandidates(
    const std::vector<CompositionLayer>& layers, std::int64_t timeUs)
{
    std::lock_guard lock(m_mutex);
    return upcomingLocked(layers, timeUs);
}

std::vector<PrerollRequest> PrerollPlanner::upcomingLocked(
    const std::vector<CompositionLayer>& layers, std::int64_t timeUs) const
{
    std::vector<PrerollRequest> out;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const CompositionLayer& l = layers[i];
        if (!isOverlayVideo(l) || l.isReverse)
            continue;
        const std::int64_t distance = l.startUs - timeUs;
        if (distance <= 0)
            continue;
        std::int64_t lookahead = 0;
        if (auto it = m_openCostUs.find(l.sourcePath); it != m_openCostUs.end()) {
            lookahead = std::clamp<std::int64_t>(2 * it->second + 500000, 1000000, 6000000);
        } else {
            const std::int64_t pixels = static_cast<std::int64_t>(l.sourceWidth) * l.sourceHeight;
            lookahead = pixels <= 2500000 ? 2000000 : 4000000;
        }
        const bool keep = distance <= lookahead || (m_previousSelection.count(l.uuid) && distance <= 6000000);
        if (keep)
            out.push_back(makeWarmupRequest(l, static_cast<std::int64_t>(i), 1, l.startUs, distance));
    }
    std::stable_sort(out.begin(), out.end(),
        [](const PrerollRequest& a, const PrerollRequest& b) { return a.distanceUs < b.distanceUs; });
    return out;
}

std::vector<CompositionLayer> PrerollPlanner::plan(
    const std::vector<CompositionLayer>& layers, std::int64_t timeUs, const OpenCostFn& openCost)
{
    std::lock_guard lock(m_mutex);
    std::vector<PrerollRequest> active;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const CompositionLayer& l = layers[i];
        if (isOverlayVideo(l) && l.startUs <= timeUs && timeUs < l.endUs)
            active.push_back(makeWarmupRequest(l, static_cast<std::int64_t>(i), 0, timeUs, 0));
    }
    std::vector<PrerollRequest> upcoming = upcomingLocked(layers, timeUs);
    const std::size_t room
        = static_cast<std::size_t>(std::max<std::int64_t>(0, 12 - static_cast<std::int64_t>(active.size())));
    upcoming.resize(std::min({ upcoming.size(), room, std::size_t { 4 } }));
    m_previousSelection.clear();
    for (const PrerollRequest& r : upcoming)
        m_previousSelection.insert(r.uuid);
    if (openCost) {
        auto learn = [&](const PrerollRequest& r) {
            const std::int64_t cost = openCost(r.sourcePath);
            if (cost > 0)
                m_openCostUs[r.sourcePath] = cost;
        };
        std::for_each(active.begin(), active.end(), learn);
        std::for_each(upcoming.begin(), upcoming.end(), learn);
    }
    std::vector<CompositionLayer> result;
    result.reserve(upcoming.size());
    for (const PrerollRequest& r : upcoming) {
        CompositionLayer copy = layers[static_cast<std::size_t>(r.position)];
        copy.applyKeyframesAt(copy.startUs);
        result.push_back(std::move(copy));
    }
    return result;
}

} // namespace kx::playback

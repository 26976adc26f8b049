#pragma once

// Warm-up around the playhead: how many decoders the project needs at its busiest moment, which
// overlay videos the preview should start opening ahead of time, and which sources are shared by
// more than one layer. Pure planning over composed layers; the planner keeps its own lock.

#include "project/composition/CompositionLayer.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kx::playback {

// Weight 2 per video layer and 1 per audio layer over its [start, end); the largest sum at any
// time (a layer ending where another starts does not overlap it).
std::int32_t peakDecoderDemand(const std::vector<CompositionLayer>& layers);
// clamp(demand + 8, 24, 64).
std::int32_t readerCapacityFor(std::int32_t demand);
// Source paths used by two or more video or audio layers.
std::vector<std::string> sharedSourcePaths(const std::vector<CompositionLayer>& layers);

struct PrerollRequest {
    std::string uuid;
    std::string sourcePath;
    std::int32_t kind = 0; // 0 active now, 1 upcoming
    std::int64_t position = 0;
    std::int64_t edgeUs = 0;
    std::int64_t distanceUs = 0;
};

PrerollRequest makeWarmupRequest(const CompositionLayer& layer, std::int64_t position, std::int32_t kind,
    std::int64_t edgeUs, std::int64_t distanceUs);

// Plans the overlay videos to open ahead of time and learns each source's open cost.
class PrerollPlanner {
public:
    // Recorded open cost (µs) of a source; 0 when unknown.
    using OpenCostFn = std::function<std::int64_t(const std::string& path)>;

    std::vector<CompositionLayer> plan(
        const std::vector<CompositionLayer>& layers, std::int64_t timeUs, const OpenCostFn& openCost);
    std::vector<PrerollRequest> upcomingCandidates(const std::vector<CompositionLayer>& layers, std::int64_t timeUs);
    void setOpenCostUs(const std::string& path, std::int64_t costUs);

private:
    std::vector<PrerollRequest> upcomingLocked(const std::vector<CompositionLayer>& layers, std::int64_t timeUs) const;

    std::mutex m_mutex;
    std::unordered_map<std::string, std::int64_t> m_openCostUs;
    std::unordered_set<std::string> m_previousSelection;
};

} // namespace kx::playback

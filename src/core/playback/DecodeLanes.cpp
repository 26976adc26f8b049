#include "core/playback/DecodeLanes.h"

#include <algorithm>
#include <unordered_set>

namespace kx {
namespace {

// Entries of `path` on `lane`, not counting `self`; lane 0 of the main path counts 1000 more.
long laneLoad(
    const DecodeLaneMap& lanes, const std::string& path, int lane, const std::string& mainPath, const std::string* self)
{
    long n = 0;
    for (const auto& [id, e] : lanes) {
        if (self != nullptr && id == *self)
            continue;
        if (e.path == path && e.lane == lane)
            ++n;
    }
    if (lane == 0 && !mainPath.empty() && path == mainPath)
        n += 1000;
    return n;
}

} // namespace

void assignDecodeLanes(DecodeLaneMap& lanes, const std::vector<std::pair<std::string, std::string>>& listed,
    const std::string& mainPath, int highestLane)
{
    highestLane = std::max(0, highestLane);
    // First listing of each identity wins.
    std::unordered_map<std::string, std::string> wanted;
    std::vector<const std::pair<std::string, std::string>*> order;
    order.reserve(listed.size());
    for (const auto& pair : listed) {
        if (wanted.emplace(pair.first, pair.second).second)
            order.push_back(&pair);
    }

    for (auto it = lanes.begin(); it != lanes.end();) {
        const auto w = wanted.find(it->first);
        if (w == wanted.end() || w->second != it->second.path)
            it = lanes.erase(it);
        else
            ++it;
    }

    for (const auto* pair : order) {
        if (lanes.contains(pair->first))
            continue;
        int best = 0;
        long bestLoad = -1;
        for (int lane = 0; lane <= highestLane; ++lane) {
            const long load = laneLoad(lanes, pair->second, lane, mainPath, nullptr);
            if (bestLoad < 0 || load < bestLoad) {
                best = lane;
                bestLoad = load;
            }
        }
        lanes.emplace(pair->first, DecodeLaneEntry { pair->second, best });
    }

    for (auto p = order.rbegin(); p != order.rend(); ++p) {
        const std::string& id = (*p)->first;
        DecodeLaneEntry& entry = lanes.at(id);
        const bool onMainLane = entry.lane == 0 && !mainPath.empty() && entry.path == mainPath;
        const bool shared = laneLoad(lanes, entry.path, entry.lane, std::string(), &id) > 0;
        if (!onMainLane && !shared)
            continue;
        for (int lane = 0; lane <= highestLane; ++lane) {
            if (laneLoad(lanes, entry.path, lane, mainPath, &id) == 0) {
                entry.lane = lane;
                break;
            }
        }
    }
}

} // namespace kx

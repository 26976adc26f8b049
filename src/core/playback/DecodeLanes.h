#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

// The decode lane (reader instance) of one layer and the source path it was given for.
struct DecodeLaneEntry {
    std::string path;
    int lane = 0;
};

// Layer identity (a uuid, or a source key) to its lane.
using DecodeLaneMap = std::unordered_map<std::string, DecodeLaneEntry>;

// Gives every listed (identity, path) pair a decode lane from 0 to highestLane so that layers
// showing the same file decode on different lanes, and keeps the lane of an identity that stays
// listed with the same path:
//  1. entries not listed, or listed with another path, are dropped;
//  2. each new identity, in list order, takes the least used lane of its path (lane 0 counts
//     1000 more when the path is mainPath), the lowest on ties;
//  3. from the last listed identity to the first, an entry on lane 0 with the main path or
//     sharing its (path, lane) with another entry moves to the first lane of its path that no
//     other entry uses (lane 0 of the main path counts as used), when there is one.
// The preview calls it with highest lane 2; the audio mixer and the export with 3 and no main path.
void assignDecodeLanes(DecodeLaneMap& lanes, const std::vector<std::pair<std::string, std::string>>& listed,
    const std::string& mainPath, int highestLane);

} // namespace kx

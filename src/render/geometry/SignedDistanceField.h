#pragma once

#include <cstdint>
#include <vector>

namespace kx {

// Signed Euclidean distance, in cells, from each cell centre of a width x height byte grid to the
// nearest cell centre of the other class: negative inside (byte >= 128), positive outside.
// Eight-point sequential transform; cells with no cell of the other class anywhere hold the
// distance to the unreached offset (16384 cells). Empty for a width or height of 0 or less.
std::vector<float> computeSignedDistanceField(const std::uint8_t* grid, int width, int height);

} // namespace kx

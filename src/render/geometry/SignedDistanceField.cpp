#include "render/geometry/SignedDistanceField.h"

#include "render/geometry/FxMatrices.h"

namespace kx {

// The lens and mosaic bakes use the one eight-point transform of the mask geometry.
std::vector<float> computeSignedDistanceField(const std::uint8_t* grid, int width, int height)
{
    return signedDistanceField(grid, width, height);
}

} // namespace kx

#include "project/catalog/WordAnimation.h"

namespace kx {

bool wordAnimationUsesInterval(std::int32_t kind)
{
    switch (kind) {
    case 1:
    case 6:
    case 10:
    case 11:
    case 13:
    case 14:
        return true;
    default:
        return false;
    }
}

} // namespace kx

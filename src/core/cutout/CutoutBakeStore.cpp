#include "core/cutout/CutoutBakeStore.h"

namespace kx {

void CutoutBakeStore::waitForAll()
{
}

} // namespace kx

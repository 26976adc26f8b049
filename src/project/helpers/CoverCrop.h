#pragma once

#include "project/model/SliceLook.h"

namespace kx {

// The centred crop, in fractions of the unrotated source, that makes a source of width x height
// turned by rotationQuarterTurns cover the aspect (width / height). The full rectangle for a
// non-positive size or an aspect that is not a positive finite number.
CropRectF coverCropRect(int sourceWidth, int sourceHeight, int rotationQuarterTurns, double aspect);

} // namespace kx

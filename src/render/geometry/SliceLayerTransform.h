#pragma once

// The slice's stored transform as the layer geometry reads it: the one mapping of the preview,
// the export and the session's placement rules.

#include "project/model/SliceLook.h"
#include "render/geometry/LayerTransform.h"

namespace kx {

inline LayerTransform toLayerTransform(const SliceTransform& s)
{
    LayerTransform t;
    t.posXNorm = s.posXNorm;
    t.posYNorm = s.posYNorm;
    t.scale = s.scale;
    t.scaleX = s.scaleX;
    t.scaleY = s.scaleY;
    t.rotationDeg = s.rotationDeg;
    t.anchorX = s.anchorPointX01;
    t.anchorY = s.anchorPointY01;
    t.offsetX = s.offsetXBase375;
    t.offsetY = s.offsetYBase375;
    return t;
}

} // namespace kx

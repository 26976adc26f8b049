#pragma once
// The two size rules of thumbnails. Halves round away from zero; inputs of 0 or less give nothing.
#include <optional>

namespace kx::thumbnails {

// Cover a w x h cell: the source scaled to width x height, then the w x h window at (x0, y0).
struct CellGeometry {
    int width = 0;
    int height = 0;
    int x0 = 0;
    int y0 = 0;
};
std::optional<CellGeometry> cellRule(int srcW, int srcH, int w, int h);

// Fit inside a w x h box keeping the aspect ratio; neither side below 1.
struct FitSize {
    int width = 0;
    int height = 0;
};
std::optional<FitSize> fitRule(int srcW, int srcH, int w, int h);

} // namespace kx::thumbnails

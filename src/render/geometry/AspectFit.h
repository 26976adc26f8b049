#pragma once

// How a source size fits into a destination size, in double precision. Pure functions.

namespace kx {

struct FitRect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool operator==(const FitRect&) const = default;
};

// The centred rectangle of the source contained in a destination at (0, 0), unrounded; the
// limiting side equals the destination side exactly. Zero rectangle for any non-finite or
// non-positive input.
FitRect fitRectContain(double sw, double sh, double dw, double dh);
// Scale factor of the source: max of the two ratios when `cover`, min otherwise; 0 for any
// non-finite or non-positive input.
double fitScale(double sw, double sh, double dw, double dh, bool cover);

} // namespace kx

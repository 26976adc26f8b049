#pragma once

namespace kx {

// Placement of a picture inside a destination of W x H: offsets from the destination's corner
// (negative when filling) and the picture's size.
struct FitRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct FitRectF {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Aspect fit of a frameWidth x frameHeight picture (its sides swapped when rotated by about a
// quarter turn) into W x H with fit mode 0 (fit), 1 (fill) or 2 (stretch). Aspects within 2 %
// of each other take the whole destination.
FitRect aspectFit(int frameWidth, int frameHeight, float rotationDeg, int fitMode, int dstWidth, int dstHeight);

// The same rule in double precision on a fractional rectangle size (sub-pixel placement); the
// new size is kept fractional.
FitRectF aspectFitF(int frameWidth, int frameHeight, float rotationDeg, int fitMode, double dstWidth, double dstHeight);

} // namespace kx

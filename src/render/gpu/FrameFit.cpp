#include "render/gpu/FrameFit.h"

#include "render/gpu/GlHelpers.h"

#include <cmath>

namespace kx {

namespace {

void orientedSize(int frameWidth, int frameHeight, float rotationDeg, int& w, int& h)
{
    const bool swap = isQuarterTurn(rotationDeg);
    w = swap ? frameHeight : frameWidth;
    h = swap ? frameWidth : frameHeight;
}

bool withinSnap(double srcAspect, double dstAspect)
{
    return dstAspect > 0.0 && std::fabs(srcAspect / dstAspect - 1.0) <= 0.02;
}

} // namespace

FitRect aspectFit(int frameWidth, int frameHeight, float rotationDeg, int fitMode, int dstWidth, int dstHeight)
{
    FitRect out { 0, 0, dstWidth, dstHeight };
    int srcW = 0;
    int srcH = 0;
    orientedSize(frameWidth, frameHeight, rotationDeg, srcW, srcH);
    if (fitMode == 2 || srcW < 1 || srcH < 1 || dstHeight < 1)
        return out;
    const float srcAspect = static_cast<float>(srcW) / static_cast<float>(srcH);
    const float dstAspect = static_cast<float>(dstWidth) / static_cast<float>(dstHeight);
    if (withinSnap(srcAspect, dstAspect))
        return out;
    bool wider = srcAspect > dstAspect;
    if (fitMode != 0)
        wider = !wider;
    if (wider) {
        out.width = dstWidth;
        out.height = static_cast<int>(static_cast<float>(dstWidth) / srcAspect + 0.5f);
    } else {
        out.height = dstHeight;
        out.width = static_cast<int>(static_cast<float>(dstHeight) * srcAspect + 0.5f);
    }
    out.x = (dstWidth - out.width) / 2;
    out.y = (dstHeight - out.height) / 2;
    return out;
}

FitRectF aspectFitF(int frameWidth, int frameHeight, float rotationDeg, int fitMode, double dstWidth, double dstHeight)
{
    FitRectF out { 0.0, 0.0, dstWidth, dstHeight };
    int srcW = 0;
    int srcH = 0;
    orientedSize(frameWidth, frameHeight, rotationDeg, srcW, srcH);
    if (fitMode == 2 || srcW < 1 || srcH < 1 || dstWidth <= 0.0 || dstHeight <= 0.0)
        return out;
    const double srcAspect = static_cast<double>(srcW) / srcH;
    const double dstAspect = dstWidth / dstHeight;
    if (withinSnap(srcAspect, dstAspect))
        return out;
    bool wider = srcAspect > dstAspect;
    if (fitMode != 0)
        wider = !wider;
    if (wider) {
        out.width = dstWidth;
        out.height = dstWidth / srcAspect;
    } else {
        out.height = dstHeight;
        out.width = dstHeight * srcAspect;
    }
    out.x = (dstWidth - out.width) * 0.5;
    out.y = (dstHeight - out.height) * 0.5;
    return out;
}

} // namespace kx

#include "av/openh264/IntraRateControl.h"

#include <algorithm>
#include <cmath>

namespace kx::av {

IntraRateControl::IntraRateControl(std::int64_t bitRate, double fps, int width, int height)
{
    const double frameRate = fps > 0.0 ? fps : 30.0;
    targetFrameBytes_ = std::max(1.0, static_cast<double>(bitRate) / 8.0 / frameRate);
    window_ = std::max(1.0, frameRate); // pay an overshoot back within about a second
    const double pixels = std::max(1.0, static_cast<double>(width) * static_cast<double>(height));
    const double bitsPerPixel = targetFrameBytes_ * 8.0 / pixels;
    // About 0.3 bit per pixel at quantiser 26 for intra pictures of ordinary content; six
    // quantiser steps halve the size.
    const double start = 26.0 + 6.0 * std::log2(0.3 / std::max(bitsPerPixel, 1e-6));
    qp_ = std::clamp(static_cast<int>(std::lround(start)), 18, 44);
}

bool IntraRateControl::frameEncoded(std::int64_t bytes)
{
    if (bytes <= 0)
        return false;
    overshootBytes_ += static_cast<double>(bytes) - targetFrameBytes_;
    // The size the next frames should have to pay the running overshoot back over the window.
    const double wanted
        = std::clamp(targetFrameBytes_ - overshootBytes_ / window_, 0.5 * targetFrameBytes_, 1.5 * targetFrameBytes_);
    const double step = 6.0 * std::log2(static_cast<double>(bytes) / wanted);
    const int delta = std::clamp(static_cast<int>(std::lround(step)), -kMaxStep, kMaxStep);
    const int next = std::clamp(qp_ + delta, kMinQp, kMaxQp);
    if (next == qp_)
        return false;
    qp_ = next;
    return true;
}

} // namespace kx::av

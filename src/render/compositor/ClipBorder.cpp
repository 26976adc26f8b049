#include "render/compositor/ClipBorder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {

std::int32_t borderThicknessPx(double setting, std::int32_t w, std::int32_t h)
{
    if (!(setting > 0.0))
        return 0;
    const std::int32_t m = std::min(w, h);
    if (m <= 0)
        return 0;
    return static_cast<std::int32_t>(std::lround(setting / 50.0 * 80.0 * (m / 540.0)));
}

bool planClipBorder(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, double setting, std::uint32_t argb,
    const OverlayPlacement& placement, float opacity, ClipBorderPlan* plan)
{
    if (plan == nullptr || !(setting > 0.0) || w <= 0 || h <= 0)
        return false;
    const bool useContent = placement.unrotWidth >= 1 && placement.unrotHeight >= 1;
    const std::int32_t cw = useContent ? placement.unrotWidth : w;
    const std::int32_t ch = useContent ? placement.unrotHeight : h;
    const std::int32_t t = borderThicknessPx(setting, cw, ch);
    if (t <= 0)
        return false;

    const float op = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
    const auto alpha = static_cast<std::uint32_t>(static_cast<float>((argb >> 24) & 0xFFu) * op + 0.5f);
    const auto premul = [alpha](std::uint32_t c) { return static_cast<std::uint8_t>((alpha * c + 127u) / 255u); };
    plan->rgba = { premul((argb >> 16) & 0xFFu), premul((argb >> 8) & 0xFFu), premul(argb & 0xFFu),
        static_cast<std::uint8_t>(alpha) };

    struct Bar {
        double ox, oy, w, h;
    };
    const double tc = t;
    const Bar bars[4] = {
        { 0.0, -(ch + tc) / 2.0, cw + 2.0 * tc, tc },
        { 0.0, (ch + tc) / 2.0, cw + 2.0 * tc, tc },
        { -(cw + tc) / 2.0, 0.0, tc, static_cast<double>(ch) },
        { (cw + tc) / 2.0, 0.0, tc, static_cast<double>(ch) },
    };
    const double r = static_cast<double>(placement.rotationDeg) * std::numbers::pi / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    const double cx = x + w / 2.0;
    const double cy = y + h / 2.0;
    plan->count = 0;
    for (const Bar& b : bars) {
        const double bw = std::abs(b.w * c) + std::abs(b.h * s);
        const double bh = std::abs(b.w * s) + std::abs(b.h * c);
        const double mx = cx + (b.ox * c - b.oy * s);
        const double my = cy + (b.ox * s + b.oy * c);
        ClipBorderBar out;
        out.x = static_cast<std::int32_t>(std::lround(mx - bw / 2.0));
        out.y = static_cast<std::int32_t>(std::lround(my - bh / 2.0));
        out.w = static_cast<std::int32_t>(std::lround(bw));
        out.h = static_cast<std::int32_t>(std::lround(bh));
        if (out.w <= 0 || out.h <= 0)
            continue;
        out.placement = OverlayPlacement {};
        out.placement.rotationDeg = placement.rotationDeg;
        out.placement.unrotWidth = static_cast<std::int32_t>(std::lround(b.w));
        out.placement.unrotHeight = static_cast<std::int32_t>(std::lround(b.h));
        plan->bars[static_cast<std::size_t>(plan->count++)] = out;
    }
    return plan->count > 0;
}

} // namespace kx

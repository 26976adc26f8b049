#include "ui/timeline/viewmodel/TimelineGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kx {

namespace {

constexpr double kFrameRate = 30.0;
constexpr double kMinMajorSpacingPx = 41.0;
constexpr double kFrameModePxPerSecond = 82.0;
constexpr double kEmptyRulerMs = 3000.0;
constexpr double kEpsilon = 0.000001;
constexpr double kEdgeBandPx = 60.0;
constexpr double kAutoScrollGain = 0.1;
// Largest millisecond count a double holds exactly; pixel conversions never leave it.
constexpr double kMaxExactMs = 9007199254740992.0;
// A ruler never lists more ticks than this, whatever the window.
constexpr int kMaxTicks = 20000;

} // namespace

double clampPxPerMs(double v)
{
    return std::clamp(v, kTimelineMinPxPerMs, kTimelineMaxPxPerMs);
}

double timelineMsToPx(double ms, double viewportStartMs, double leadMs, double pxPerMs)
{
    return (ms - viewportStartMs - leadMs) * pxPerMs;
}

std::int64_t timelinePxToMs(double px, double viewportStartMs, double leadMs, double pxPerMs)
{
    if (!std::isfinite(px))
        px = 0.0;
    if (!(pxPerMs > 0.0))
        pxPerMs = kTimelineMinPxPerMs;
    const double ms = std::clamp(px / pxPerMs + viewportStartMs + leadMs, -kMaxExactMs, kMaxExactMs);
    return static_cast<std::int64_t>(std::trunc(ms));
}

double desiredContentX(
    double playheadMs, double originMs, double pxPerMs, double viewportW, double contentW, double leftPadPx)
{
    if (!(viewportW > 0.0) || !(pxPerMs > 0.0))
        return 0.0;
    double x = std::max(0.0, (playheadMs - originMs) * pxPerMs + leftPadPx - viewportW * 0.5);
    if (contentW > 0.0)
        x = std::min(x, std::max(contentW - viewportW, 0.0));
    return std::isfinite(x) ? x : 0.0;
}

double contentSnapDx(double contentX, double dpr)
{
    if (!(dpr > 0.0) || !std::isfinite(contentX))
        return 0.0;
    const double d = contentX - std::floor(contentX * dpr + 0.5) / dpr;
    return std::abs(d) < kEpsilon ? 0.0 : d;
}

RulerSteps rulerStepsFor(double pxPerMs)
{
    RulerSteps steps;
    double pps = pxPerMs * 1000.0;
    const double frameMs = 1000.0 / kFrameRate;
    if (pps >= kFrameModePxPerSecond) {
        constexpr std::array<int, 7> ladder { 2, 3, 5, 6, 10, 15, 30 };
        int n = 30;
        for (int candidate : ladder) {
            if (candidate * pps / kFrameRate >= kMinMajorSpacingPx) {
                n = candidate;
                break;
            }
        }
        steps.frameMode = true;
        steps.majorMs = n * frameMs;
        steps.minorMs = std::max(n / 5, 1) * frameMs;
    } else if (pps >= kMinMajorSpacingPx) {
        steps.majorMs = 1000.0;
        steps.minorMs = 200.0;
    } else {
        double k = 1.0;
        for (int i = 0; i < 32 && pps < kMinMajorSpacingPx; ++i) {
            pps *= 2.0;
            k *= 2.0;
        }
        steps.majorMs = k * 1000.0;
        steps.minorMs = steps.majorMs / 5.0;
    }
    return steps;
}

std::vector<RulerTick> rulerTicksFor(const RulerWindow& w)
{
    std::vector<RulerTick> ticks;
    if (!(w.pxPerMs > 0.0) || !(w.viewportWidthPx > 0.0))
        return ticks;
    const RulerSteps steps = rulerStepsFor(w.pxPerMs);
    const double minor = steps.minorMs;
    const double major = steps.majorMs;
    const double vw = w.viewportWidthPx / w.pxPerMs;
    const double cx = w.viewportContentX / w.pxPerMs;
    const double lead = w.leadMs;
    const double end = w.durationMs > 0.0 ? w.durationMs : kEmptyRulerMs;
    double first = std::floor(std::max(cx + lead - vw / 2.0, lead) / minor) * minor;
    if (first < lead - kEpsilon)
        first += minor;
    double last = std::min(cx + vw + lead + vw / 2.0, end);
    if (!std::isfinite(first) || !std::isfinite(last) || first > end + kEpsilon)
        return ticks;
    if (first > last)
        last = first;
    const double span = std::ceil((last - first) / minor) + 1.0;
    const int count = static_cast<int>(std::min<double>(span, kMaxTicks));
    const double frameMs = 1000.0 / kFrameRate;
    for (int i = 0; i <= count; ++i) {
        const double t = first + i * minor;
        if (t > last + kEpsilon)
            break;
        const double r = std::fmod(t, major);
        RulerTick tick;
        tick.ms = t;
        tick.isMajor = std::abs(r) < minor / 2.0 || std::abs(major - r) < minor / 2.0;
        if (tick.isMajor) {
            const long long f = steps.frameMode ? std::llround((t - lead) / frameMs) % 30 : 0;
            tick.label = f != 0 ? QStringLiteral("%1f").arg(f) : formatRulerTime(t - lead);
        }
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

QString formatRulerTime(double ms)
{
    if (!std::isfinite(ms))
        return QStringLiteral("0");
    const long long n = std::llround(ms);
    if (n <= 0)
        return QStringLiteral("0");
    const auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (n < 3600000) {
        const long long minutes = n / 60000;
        return two(minutes) + QLatin1Char(':') + two(n / 1000 - minutes * 60);
    }
    return QString::number(n / 3600000) + QLatin1Char(':') + two((n / 60000) % 60) + QLatin1Char(':')
        + two((n / 1000) % 60);
}

double autoScrollStepPx(double x, double w)
{
    if (!std::isfinite(x) || !std::isfinite(w))
        return 0.0;
    double delta = 0.0;
    if (x < kEdgeBandPx)
        delta = -(kEdgeBandPx - std::max(0.0, x));
    else if (x > w - kEdgeBandPx)
        delta = std::min(kEdgeBandPx, x - (w - kEdgeBandPx));
    return delta * kAutoScrollGain;
}

CullingWindow cullingWindowFor(double contentX, double viewportW)
{
    if (!std::isfinite(contentX))
        contentX = 0.0;
    if (!(viewportW > 0.0) || !std::isfinite(viewportW))
        return { contentX, contentX };
    const double quarter = viewportW / 4.0;
    const double base = std::floor(contentX / quarter) * quarter;
    return { base - viewportW / 2.0, base + quarter + viewportW + viewportW / 2.0 };
}

} // namespace kx

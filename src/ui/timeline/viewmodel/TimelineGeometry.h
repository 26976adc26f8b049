#pragma once

// The horizontal arithmetic of the timeline view: zoom limits, time <-> pixel conversion, the
// scroll target that keeps the playhead centred, device-pixel snapping of the content, the ruler's
// ticks and labels, the edge auto-scroll step and the coarse culling window of the delegates.
// Pure functions; the timeline view model calls them with its state.

#include <QString>

#include <cstdint>
#include <vector>

namespace kx {

inline constexpr double kTimelineMinPxPerMs = 0.000001;
inline constexpr double kTimelineMaxPxPerMs = 50.0;
inline constexpr double kTimelineDefaultPxPerMs = 0.041;

// `v` inside [kTimelineMinPxPerMs, kTimelineMaxPxPerMs]; callers reject values that are not finite.
double clampPxPerMs(double v);

// x of a timeline time: (ms - viewportStartMs - leadMs) * pxPerMs.
double timelineMsToPx(double ms, double viewportStartMs, double leadMs, double pxPerMs);
// Time under an x, truncated toward zero; a position that is not finite counts as 0 px and the
// result is held inside +-2^53 ms.
std::int64_t timelinePxToMs(double px, double viewportStartMs, double leadMs, double pxPerMs);

// Content x that centres `playheadMs` (measured from `originMs`) in a viewport `viewportW` wide,
// never below 0 and, when `contentW` > 0, never past the content's end.
double desiredContentX(
    double playheadMs, double originMs, double pxPerMs, double viewportW, double contentW, double leftPadPx);

// Distance of `contentX` from the nearest device-pixel position at `dpr` (0 when dpr <= 0).
double contentSnapDx(double contentX, double dpr);

struct RulerSteps {
    double majorMs = 1000.0;
    double minorMs = 200.0;
    bool frameMode = false;
};
RulerSteps rulerStepsFor(double pxPerMs);

struct RulerTick {
    double ms = 0.0;
    bool isMajor = false;
    QString label;
};

struct RulerWindow {
    double pxPerMs = kTimelineDefaultPxPerMs;
    double viewportWidthPx = 0.0;
    double viewportContentX = 0.0;
    double leadMs = 0.0;
    double durationMs = 0.0; // <= 0: 3000 ms of ruler
};
std::vector<RulerTick> rulerTicksFor(const RulerWindow& window);

// "0", "mm:ss" or "h:mm:ss" of a time rounded to whole milliseconds.
QString formatRulerTime(double ms);

// One 16 ms step of the edge auto-scroll for a cursor at `cursorX` of a viewport `viewportW` wide:
// negative toward the start, positive toward the end, 0 outside the 60 px edge bands.
double autoScrollStepPx(double cursorX, double viewportW);

// Content-x window the delegates cull against: it moves only in quarter-viewport steps and always
// covers the visible part with half a viewport to spare on each side.
struct CullingWindow {
    double startPx = 0.0;
    double endPx = 0.0;
    bool operator==(const CullingWindow&) const = default;
};
CullingWindow cullingWindowFor(double contentX, double viewportW);

} // namespace kx

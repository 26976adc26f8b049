#include "ui/timeline/viewmodel/TimelineLanes.h"

#include "project/model/Model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx {

namespace {

constexpr double kLaneEdgePx = 4.0;
constexpr double kMaxEdgeFraction = 0.25;
// Microsecond counts built from doubles stay inside +-2^62.
constexpr double kMaxUs = 4611686018427387904.0;

} // namespace

TimelineRowSizes timelineRowSizesFor(const QString& id)
{
    if (id == QLatin1String("compact"))
        return { 20, 40, 40, 41, false };
    if (id == QLatin1String("small"))
        return { 20, 40, 40, 41, true };
    if (id == QLatin1String("medium"))
        return { 30, 40, 40, 41, true };
    if (id == QLatin1String("xlarge"))
        return { 60, 60, 60, 61, true };
    return {};
}

int photoStripFullCount(double widthPx, double pitchPx, double seamPx, double dpr)
{
    const double p = pitchPx * dpr;
    if (!(p > 0.0) || !std::isfinite(widthPx) || !std::isfinite(seamPx))
        return 0;
    const double w = std::floor(widthPx * dpr + 0.5);
    const double s = std::max(std::floor(seamPx * dpr + 0.5), 1.0);
    const double n = std::ceil((std::max(w - s, 0.0) + s + 0.5) / p) - 1.0;
    if (!(n > 0.0))
        return 0;
    return static_cast<int>(std::min(n, static_cast<double>(std::numeric_limits<int>::max())));
}

double photoStripTailDev(double widthPx, double pitchPx, double seamPx, double dpr)
{
    const double w = std::floor(widthPx * dpr + 0.5);
    const double s = std::max(std::floor(seamPx * dpr + 0.5), 1.0);
    const int n = photoStripFullCount(widthPx, pitchPx, seamPx, dpr);
    return std::max(w - s, 0.0) - std::floor(n * pitchPx * dpr + 0.5);
}

QRectF trailingSourceRect(double natW, double natH, double cellW, double cellH, double tailW)
{
    if (!(natW > 0.0) || !(natH > 0.0) || !(cellW > 0.0) || !(cellH > 0.0) || !(tailW > 0.0))
        return {};
    const double s = std::max(cellW / natW, cellH / natH);
    const double coverW = cellW / s;
    const double coverH = cellH / s;
    return { (natW - coverW) / 2.0, (natH - coverH) / 2.0, std::min(tailW / s, coverW), coverH };
}

std::int64_t msToUsTruncated(double ms)
{
    const double us = ms * 1000.0;
    if (!std::isfinite(us))
        return 0;
    return static_cast<std::int64_t>(std::trunc(std::clamp(us, -kMaxUs, kMaxUs)));
}

int concurrentLaneCount(const std::vector<LaneItem>& items, const LaneLayout* layout, const std::string& draggedUuid,
    double startMs, double durationMs, int cursorLane)
{
    const std::int64_t a = msToUsTruncated(startMs);
    const std::int64_t b = a + msToUsTruncated(durationMs);
    if (a >= b)
        return 1;
    if (!layout)
        return std::max(cursorLane + 1, 1);
    int c = std::max(cursorLane, 0);
    for (std::size_t i = 0; i < items.size() && i < layout->lanes.size(); ++i) {
        const LaneItem& item = items[i];
        if (item.uuid != draggedUuid && item.startUs < b && a < item.endUs)
            c = std::max(c, layout->lanes[i]);
    }
    return std::max(c + 1, 1);
}

DragLaneZone resolveDragLaneZone(
    int currentSubLane, double dyPx, int itemCount, int laneCount, double pxPerLane, double pxPerMs)
{
    DragLaneZone z;
    if (!(pxPerLane > 0.0) || !(pxPerMs > 0.0))
        return z;
    if (!std::isfinite(dyPx))
        dyPx = 0.0;
    z.maxLane = itemCount < 2 ? std::max(currentSubLane, 0) : std::max(laneCount, 0);
    z.continuousLane = currentSubLane - dyPx / pxPerLane;
    z.edgeFraction = std::min(kMaxEdgeFraction, kLaneEdgePx / pxPerLane);
    const double lower = std::floor(z.continuousLane);
    z.gapDistance = std::abs(z.continuousLane - lower - 0.5);
    const double g = std::clamp(lower, -2.0, static_cast<double>(std::numeric_limits<int>::max() - 1));
    const int gi = static_cast<int>(g);
    if (itemCount > 1 && z.gapDistance < z.edgeFraction && gi >= -1 && gi + 1 <= z.maxLane) {
        z.inGap = true;
        z.gapLower = gi;
        z.landing = gi + 1;
    } else {
        const double r = std::round(z.continuousLane);
        z.landing = static_cast<int>(std::clamp(r, 0.0, static_cast<double>(z.maxLane)));
    }
    z.result = z.landing == currentSubLane ? -1 : z.landing;
    return z;
}

GapFit gapFitByCursor(std::int64_t s, std::int64_t d, std::vector<std::pair<std::int64_t, std::int64_t>> ranges,
    std::int64_t minDurationUs)
{
    GapFit fit { std::max<std::int64_t>(s, 0), d, GapFitKind::Clear };
    if (d <= 0 || ranges.empty())
        return fit;
    std::sort(ranges.begin(), ranges.end());
    const std::int64_t g = s + static_cast<std::int64_t>(static_cast<std::uint64_t>(d) / 2u);
    const auto mid = [](const std::pair<std::int64_t, std::int64_t>& r) { return (r.first + r.second) / 2; };
    std::int64_t gapStart = 0;
    std::int64_t gapEnd = 0;
    bool open = false;
    if (g <= mid(ranges.front())) {
        gapEnd = ranges.front().first;
    } else if (g > mid(ranges.back())) {
        gapStart = ranges.back().second;
        open = true;
    } else {
        std::size_t i = 1;
        while (i < ranges.size() && mid(ranges[i]) < g)
            ++i;
        gapStart = ranges[i - 1].second;
        gapEnd = ranges[i].first;
    }
    if (open || gapEnd - gapStart >= d) {
        const std::int64_t latest = open ? s : std::min(s, gapEnd - d);
        fit.startUs = std::max<std::int64_t>(0, std::max(gapStart, latest));
        fit.kind = GapFitKind::FitInside;
    } else if (gapEnd - gapStart >= minDurationUs) {
        fit.startUs = std::max<std::int64_t>(gapStart, 0);
        fit.durationUs = gapEnd - gapStart;
        fit.kind = GapFitKind::Shrink;
    } else {
        fit.kind = GapFitKind::Overlap;
    }
    return fit;
}

QString gapFitKindName(GapFitKind kind)
{
    switch (kind) {
    case GapFitKind::FitInside:
        return QStringLiteral("fitInside");
    case GapFitKind::Shrink:
        return QStringLiteral("shrink");
    case GapFitKind::Overlap:
        return QStringLiteral("overlap");
    case GapFitKind::Clear:
        break;
    }
    return QStringLiteral("clear");
}

bool laneSpanOverlaps(const std::vector<LaneItem>& items, const LaneLayout& layout, const std::string& draggedUuid,
    int lane, std::int64_t a, std::int64_t length)
{
    for (std::size_t i = 0; i < items.size() && i < layout.lanes.size(); ++i) {
        const LaneItem& it = items[i];
        if (it.uuid != draggedUuid && layout.lanes[i] == lane && it.startUs < a + length && a < it.endUs)
            return true;
    }
    return false;
}

bool laneCentreOnSibling(const std::vector<LaneItem>& items, const LaneLayout& layout, const std::string& draggedUuid,
    int lane, std::int64_t a, std::int64_t length)
{
    const std::int64_t c = a + length / 2;
    for (std::size_t i = 0; i < items.size() && i < layout.lanes.size(); ++i) {
        const LaneItem& it = items[i];
        if (it.uuid != draggedUuid && layout.lanes[i] == lane && it.startUs <= c && c < it.endUs)
            return true;
    }
    return false;
}

bool isMainLaneCard(const VideoSlice& slice)
{
    const std::int32_t type = slice.mediaInfo.type;
    return type == media_type::Video || type == media_type::Photo || slice.isGap;
}

int mainLaneCardCount(const std::vector<VideoSlice>& slices)
{
    return static_cast<int>(std::count_if(slices.begin(), slices.end(), isMainLaneCard));
}

int mainLaneCardIndex(const std::vector<VideoSlice>& slices, const std::string& uuid)
{
    if (uuid.empty())
        return -1;
    std::vector<std::pair<std::int64_t, int>> cards; // (start, row)
    int target = -1;
    for (std::size_t row = 0; row < slices.size(); ++row) {
        if (!isMainLaneCard(slices[row]))
            continue;
        if (slices[row].uuid == uuid)
            target = static_cast<int>(row);
        cards.emplace_back(slices[row].startTimeUs, static_cast<int>(row));
    }
    if (target < 0)
        return -1;
    std::stable_sort(cards.begin(), cards.end());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (cards[i].second == target)
            return static_cast<int>(i);
    }
    return -1;
}

std::int64_t trackInsertionMs(
    const std::vector<VideoSlice>& slices, double leadMs, double rowX, double pxPerMs, bool freeInsertion)
{
    if (!(pxPerMs > 0.0))
        return 0;
    const std::int64_t o = msToUsTruncated(leadMs);
    const double x = std::isfinite(rowX) ? std::max(rowX, 0.0) : 0.0;
    if (freeInsertion && !slices.empty()) {
        const std::int64_t t = o + msToUsTruncated(x / pxPerMs);
        std::int64_t lastEnd = 0;
        for (const VideoSlice& s : slices) {
            lastEnd = std::max(lastEnd, s.startTimeUs + s.displayDurationUs);
            if (s.isGap && s.startTimeUs <= t && t < s.startTimeUs + s.displayDurationUs)
                return t / 1000;
        }
        if (lastEnd > 0 && lastEnd < t)
            return t / 1000;
    }
    std::int64_t lastEnd = -1;
    for (const VideoSlice& s : slices) {
        if (!isMainLaneCard(s))
            continue;
        const std::int64_t duration = std::max<std::int64_t>(s.displayDurationUs, 0);
        const double midPx = static_cast<double>(s.startTimeUs - o + duration * 0.5) / 1000.0 * pxPerMs;
        if (x < midPx)
            return std::max<std::int64_t>(s.startTimeUs / 1000, 0);
        lastEnd = s.startTimeUs + duration;
    }
    return lastEnd < 0 ? 0 : std::max<std::int64_t>(lastEnd / 1000, 0);
}

} // namespace kx

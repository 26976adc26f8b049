// Point edits of a slice's speed curve: insertion that keeps the curve's shape, dragging a point
// (one undo step per drag session) and the drag session key.

#include "session/EffectsController.h"

#include "project/catalog/SpeedCurves.h"
#include "project/model/VideoSlice.h"
#include "session/EditorSession.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr std::size_t kMaxCurvePoints = 20;
constexpr double kInsertMinX = 0.001;
constexpr double kInsertMaxX = 0.999;
constexpr double kNeighbourGap = 0.02;
// The curve value range: 0.1x to 10x through speedFromCurveY.
constexpr double kCurveYMin = -18.0 / 35.0;
constexpr double kCurveYMax = 9.0 / 14.0;

} // namespace

bool EffectsController::addCurvePoint(const QString& uuidQ, double x)
{
    const VideoSlice* slice = m_session->hasProject() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    if (!slice || !std::isfinite(x))
        return false;
    std::vector<SpeedPoint> points = slice->speedPoints.empty() ? speedCurvePresetPoints(0) : slice->speedPoints;
    if (points.size() >= kMaxCurvePoints)
        return false;
    x = std::clamp(x, kInsertMinX, kInsertMaxX);
    const auto at = std::lower_bound(
        points.begin(), points.end(), x, [](const SpeedPoint& p, double value) { return p.x < value; });
    double y = 0.0;
    if (at == points.begin()) {
        y = points.front().y;
    } else if (at == points.end()) {
        y = points.back().y;
    } else {
        const SpeedPoint& p0 = *(at - 1);
        const SpeedPoint& p1 = *at;
        y = p1.x - p0.x > 0.0 ? p0.y + (p1.y - p0.y) * (x - p0.x) / (p1.x - p0.x) : p0.y;
    }
    points.insert(at, SpeedPoint { x, y });
    return setSliceCurveSpeedInternal(uuidQ, slice->curveSpeedPresetType, speedPointsToVariantList(points), false, 0);
}

void EffectsController::beginCurveSpeedDragSession(const QString&)
{
    ++m_curveDragKey;
}

bool EffectsController::moveCurvePoint(const QString& uuidQ, int index, double x, double y)
{
    const VideoSlice* slice = m_session->hasProject() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    if (!slice || !std::isfinite(x) || !std::isfinite(y))
        return false;
    std::vector<SpeedPoint> points = slice->speedPoints;
    const int count = static_cast<int>(points.size());
    if (index < 0 || index >= count)
        return false;
    SpeedPoint& p = points[static_cast<std::size_t>(index)];
    p.y = std::clamp(y, kCurveYMin, kCurveYMax);
    // The ends stay at 0 and 1; an inner point keeps its distance from its neighbours.
    if (index > 0 && index < count - 1) {
        const double lo = points[static_cast<std::size_t>(index - 1)].x + kNeighbourGap;
        const double hi = points[static_cast<std::size_t>(index + 1)].x - kNeighbourGap;
        p.x = lo <= hi ? std::clamp(x, lo, hi) : (lo + hi) / 2.0;
    }
    if (points == slice->speedPoints)
        return true;
    return setSliceCurveSpeedInternal(
        uuidQ, slice->curveSpeedPresetType, speedPointsToVariantList(points), true, m_curveDragKey);
}

} // namespace kx

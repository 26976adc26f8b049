#include "project/keyframes/KeyframeDivision.h"

#include "project/catalog/CurveAnchors.h"
#include "project/catalog/KeyframeCurvePresets.h"
#include "project/keyframes/KeyframeEvaluation.h"
#include "project/storage/KeyframeJson.h"

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

CurvePoint lerp(CurvePoint a, CurvePoint b, double u)
{
    return { a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u };
}

double cubicX(double p0, double p1, double p2, double p3, double t)
{
    const double s = 1.0 - t;
    return s * s * s * p0 + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t * p3;
}

template <typename Map> void rescale(std::vector<CurveSegment>& segments, Map map)
{
    for (CurveSegment& s : segments) {
        s.fromPoint = map(s.fromPoint);
        s.toPoint = map(s.toPoint);
        s.controlPoint1 = map(s.controlPoint1);
        s.controlPoint2 = map(s.controlPoint2);
        s.start = s.fromPoint.x;
        s.length = s.toPoint.x - s.fromPoint.x;
    }
}

void clearEasing(Keyframe& k)
{
    k.interpolateType = 0;
    k.interpolation = 0;
    k.curvePoints.clear();
}

// Stores a divided curve text on a keyframe, falling back to linear when it holds no valid segment.
void takeCurve(Keyframe& k, const std::string& text)
{
    std::string normalized;
    const auto segments = parseCurveSegments(text, &normalized);
    if (segments.isEmpty()) {
        clearEasing(k);
        return;
    }
    k.interpolateType = easing_code::Custom;
    k.curvePoints = normalized;
    k.interpolation = 0;
}

bool byTime(const Keyframe& a, const Keyframe& b)
{
    return a.timeOffsetUs < b.timeOffsetUs;
}

} // namespace

double bezierParameterForX(double p0x, double p1x, double p2x, double p3x, double x)
{
    double lo = 0.0;
    double hi = 1.0;
    // First probe: the curve at 0.5.
    if (x > 0.125 * p0x + 0.375 * p1x + 0.375 * p2x + 0.125 * p3x)
        lo = 0.5;
    else
        hi = 0.5;
    for (int i = 0; i < 49; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (x > cubicX(p0x, p1x, p2x, p3x, mid))
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

bool curveWithinRange(std::span<const CurveSegment> segments)
{
    const auto ok = [](const CurvePoint& p) { return std::isfinite(p.y) && p.y >= -3.0 && p.y <= 3.0; };
    return std::all_of(segments.begin(), segments.end(), [&](const CurveSegment& s) {
        return ok(s.fromPoint) && ok(s.toPoint) && ok(s.controlPoint1) && ok(s.controlPoint2);
    });
}

std::optional<std::pair<std::vector<CurveSegment>, std::vector<CurveSegment>>> splitBezierCurveAt(
    std::span<const CurveSegment> segments, double x)
{
    if (segments.empty() || !std::isfinite(x))
        return std::nullopt;
    std::size_t index = segments.size() - 1;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].toPoint.x >= x) {
            index = i;
            break;
        }
    }
    const CurveSegment& seg = segments[index];
    const CurvePoint p0 = seg.fromPoint, p1 = seg.controlPoint1, p2 = seg.controlPoint2, p3 = seg.toPoint;
    const double u = bezierParameterForX(p0.x, p1.x, p2.x, p3.x, x);
    const CurvePoint p01 = lerp(p0, p1, u), p12 = lerp(p1, p2, u), p23 = lerp(p2, p3, u);
    const CurvePoint p012 = lerp(p01, p12, u), p123 = lerp(p12, p23, u);
    const CurvePoint mid = lerp(p012, p123, u);
    if (!std::isfinite(mid.y) || std::abs(mid.y) < 0.001 || std::abs(1.0 - mid.y) < 0.001)
        return std::nullopt;

    std::vector<CurveSegment> left(segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(index));
    CurveSegment leftHalf;
    leftHalf.fromPoint = p0;
    leftHalf.controlPoint1 = p01;
    leftHalf.controlPoint2 = p012;
    leftHalf.toPoint = mid;
    left.push_back(leftHalf);

    std::vector<CurveSegment> right;
    CurveSegment rightHalf;
    rightHalf.fromPoint = mid;
    rightHalf.controlPoint1 = p123;
    rightHalf.controlPoint2 = p23;
    rightHalf.toPoint = p3;
    right.push_back(rightHalf);
    right.insert(right.end(), segments.begin() + static_cast<std::ptrdiff_t>(index) + 1, segments.end());

    // The rescaling uses the requested x (not the x of the divided point) so both halves keep the
    // time proportions of the cut.
    const double y = mid.y;
    rescale(left, [x, y](CurvePoint p) { return CurvePoint { p.x / x, p.y / y }; });
    rescale(right, [x, y](CurvePoint p) { return CurvePoint { (p.x - x) / (1.0 - x), (p.y - y) / (1.0 - y) }; });
    return std::make_pair(std::move(left), std::move(right));
}

std::optional<std::pair<std::string, std::string>> splitInterpolationCurve(
    std::int32_t interpolateType, const std::string& curvePoints, double x)
{
    if (interpolateType == 0 || !(x >= 1e-4) || x > 0.9999)
        return std::nullopt;
    std::vector<CurveSegment> segments;
    if (interpolateType == easing_code::Custom) {
        segments = curveSegmentsFromJson(curvePoints);
    } else {
        std::int32_t presetId = interpolateType;
        if (interpolateType == 1)
            presetId = 101;
        else if (interpolateType == 2)
            presetId = 102;
        else if (interpolateType == 3)
            presetId = 100;
        if (const KeyframeCurvePreset* preset = keyframeCurvePresetById(presetId))
            segments = preset->segments;
    }
    if (segments.empty())
        return std::nullopt;
    auto halves = splitBezierCurveAt(segments, x);
    if (!halves || !curveWithinRange(halves->first) || !curveWithinRange(halves->second))
        return std::nullopt;
    return std::make_pair(curveSegmentsToJson(halves->first), curveSegmentsToJson(halves->second));
}

void splitKeyframeCurve(
    const Keyframe& prev, const Keyframe& next, std::int64_t cutUs, Keyframe& leftBoundary, Keyframe& rightFirst)
{
    if (prev.timeOffsetUs < 0 || next.timeOffsetUs <= prev.timeOffsetUs)
        return;
    const double x
        = static_cast<double>(cutUs - prev.timeOffsetUs) / static_cast<double>(next.timeOffsetUs - prev.timeOffsetUs);
    const auto texts = splitInterpolationCurve(next.interpolateType, next.curvePoints, x);
    if (!texts)
        return;
    takeCurve(leftBoundary, texts->first);
    takeCurve(rightFirst, texts->second);
}

Keyframe interpolatedKeyframeAt(std::span<const Keyframe> list, std::int64_t offsetUs, const Keyframe& base)
{
    if (list.empty())
        return base;
    if (offsetUs <= list.front().timeOffsetUs)
        return list.front();
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const Keyframe& a = list[i];
        const Keyframe& b = list[i + 1];
        if (offsetUs >= b.timeOffsetUs || b.timeOffsetUs <= a.timeOffsetUs)
            continue;
        const double p
            = static_cast<double>(offsetUs - a.timeOffsetUs) / static_cast<double>(b.timeOffsetUs - a.timeOffsetUs);
        const double e = keyframeSegmentEasing(b, p);
        const auto mix = [e](double x, double y) { return x + (y - x) * e; };
        Keyframe k = a;
        k.positionX = mix(a.positionX, b.positionX);
        k.positionY = mix(a.positionY, b.positionY);
        k.centerX = mix(a.centerX, b.centerX);
        k.centerY = mix(a.centerY, b.centerY);
        k.scale = mix(a.scale, b.scale);
        k.scaleX = static_cast<float>(mix(a.scaleX, b.scaleX));
        k.scaleY = static_cast<float>(mix(a.scaleY, b.scaleY));
        k.panningScale = mix(a.panningScale, b.panningScale);
        k.anchorPointX = mix(a.anchorPointX, b.anchorPointX);
        k.anchorPointY = mix(a.anchorPointY, b.anchorPointY);
        k.offsetX = mix(a.offsetX, b.offsetX);
        k.offsetY = mix(a.offsetY, b.offsetY);
        k.radians = mix(a.radians, b.radians);
        k.alpha = mix(a.alpha, b.alpha);
        k.volume = static_cast<float>(mix(a.volume, b.volume));
        return k;
    }
    return list.back();
}

KeyframeDivision splitKeyframeArray(std::span<const Keyframe> list, std::int64_t cutUs,
    const KeyframeBoundaryState& boundaryAt, std::int32_t boundaryType)
{
    KeyframeDivision out;
    for (const Keyframe& k : list) {
        if (k.timeOffsetUs < cutUs) {
            out.left.push_back(k);
        } else if (k.timeOffsetUs > cutUs) {
            Keyframe shifted = k;
            shifted.timeOffsetUs -= cutUs;
            out.right.push_back(std::move(shifted));
        }
    }
    if (!out.left.empty() && !out.right.empty() && boundaryAt) {
        Keyframe boundary = boundaryAt(cutUs);
        boundary.type = boundaryType;
        clearEasing(boundary);

        Keyframe leftBoundary = boundary;
        leftBoundary.timeOffsetUs = cutUs;
        Keyframe rightBoundary = boundary;
        rightBoundary.timeOffsetUs = 0;

        // The right piece's boundary comes first; the keyframe that ended the crossed segment is
        // then the one after it.
        std::stable_sort(out.right.begin(), out.right.end(), byTime);
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            const Keyframe& prev = list[i];
            const Keyframe& next = list[i + 1];
            if (prev.timeOffsetUs <= cutUs && cutUs < next.timeOffsetUs) {
                leftBoundary.interpolateType = next.interpolateType;
                leftBoundary.interpolation = next.interpolation;
                leftBoundary.curvePoints = next.curvePoints;
                const auto it = std::find_if(out.right.begin(), out.right.end(),
                    [&](const Keyframe& k) { return k.timeOffsetUs == next.timeOffsetUs - cutUs; });
                if (it != out.right.end())
                    splitKeyframeCurve(prev, next, cutUs, leftBoundary, *it);
                break;
            }
        }
        out.left.push_back(std::move(leftBoundary));
        out.right.insert(out.right.begin(), std::move(rightBoundary));
    }
    std::stable_sort(out.left.begin(), out.left.end(), byTime);
    std::stable_sort(out.right.begin(), out.right.end(), byTime);
    for (std::vector<Keyframe>* side : { &out.left, &out.right }) {
        if (!side->empty())
            clearEasing(side->front());
    }
    return out;
}

} // namespace kx

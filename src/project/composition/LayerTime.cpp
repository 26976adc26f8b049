// Time math of a composition layer: which source time plays at which timeline time.

#include "project/catalog/SpeedCurveMap.h"
#include "project/composition/CompositionFrame.h"
#include "project/composition/CompositionLayer.h"

#include <algorithm>

namespace kx {

namespace {

double constantSpeed(double speed)
{
    return speed > 0.0 ? speed : 1.0;
}

} // namespace

std::int64_t ReverseTimeMap::map(std::int64_t timeUs) const
{
    if (isEmpty())
        return timeUs;
    if (timeUs < 0)
        return 0;
    const std::int64_t k = (timeUs * fps + 500000) / 1000000;
    return (frameCount - 1 - std::min(frameCount - 1, k)) * frameDurationUs;
}

ActiveTextLine activeTextLine(const TextLineAnimation& animation, int n)
{
    if (!animation.enabled || n <= 0 || animation.duration <= 0)
        return {};
    const std::int64_t slice = std::max<std::int64_t>(1, animation.duration / n);
    const std::int64_t elapsed = std::max<std::int64_t>(0, animation.elapsed);
    const std::int64_t active = std::min<std::int64_t>(elapsed / slice, n - 1);
    const double progress = static_cast<double>(elapsed - active * slice) / static_cast<double>(slice);
    return { static_cast<int>(active), std::clamp(progress, 0.0, 1.0) };
}

std::vector<StyledTextRun> lineAnimationStates(const TextLineAnimation& animation, int n)
{
    const ActiveTextLine active = activeTextLine(animation, n);
    if (active.line < 0)
        return {};
    std::vector<StyledTextRun> states(static_cast<std::size_t>(n));
    if (animation.kind == 4 || animation.kind == 5) {
        states[static_cast<std::size_t>(active.line)].hasColor = true;
        states[static_cast<std::size_t>(active.line)].color = animation.color;
    }
    return states;
}

bool CompositionLayer::isVisual() const
{
    return kind == layer_kind::Video || kind == layer_kind::Text || (kind == layer_kind::Photo && !isClear);
}

std::vector<const CompositionLayer*> CompositionLayer::collectVisualLayers(const std::vector<CompositionLayer>& layers)
{
    std::vector<const CompositionLayer*> out;
    out.reserve(layers.size());
    for (const CompositionLayer& l : layers) {
        if (l.isVisual())
            out.push_back(&l);
    }
    return out;
}

std::vector<const CompositionLayer*> CompositionLayer::collectVisualLayers(const CompositionFrame& frame)
{
    return collectVisualLayers(frame.layers);
}

std::shared_ptr<const SpeedCurveMap> CompositionLayer::curveMap() const
{
    if (speedPoints.empty())
        return nullptr;
    if (speedCurveMap && speedCurveMap->matches(speedPoints, sourceSpanUs()))
        return speedCurveMap;
    return std::make_shared<const SpeedCurveMap>(SpeedCurveMap::build(speedPoints, sourceSpanUs()));
}

std::int64_t CompositionLayer::sourceTimeUs(std::int64_t t) const
{
    const std::int64_t local = t - startUs;
    if (!speedPoints.empty()) {
        const std::int64_t offset = curveMap()->sourceOffsetAt(local);
        return isReverse ? sourceOutUs - offset : sourceInUs + offset;
    }
    const double speed = constantSpeed(mSpeed);
    const std::int64_t offset
        = (speed == 1.0 && !isReverse) ? local : static_cast<std::int64_t>(static_cast<double>(local) * speed);
    std::int64_t r = isReverse ? sourceOutUs - offset : sourceInUs + offset;
    const std::int64_t span = sourceOutUs - sourceInUs;
    if (span > 0) {
        if (!isReverse && r >= sourceOutUs)
            r = sourceInUs + (r - sourceInUs) % span;
        else if (isReverse && r < sourceInUs)
            r = sourceOutUs - (sourceInUs - r) % span;
    }
    if (loopLengthUs > 0 && r >= loopLengthUs)
        r %= loopLengthUs;
    return r;
}

double CompositionLayer::speedAt(std::int64_t sourceSpan) const
{
    if (!speedPoints.empty()) {
        if (sourceSpan <= 0)
            return 1.0;
        if (speedCurveMap && speedCurveMap->matches(speedPoints, sourceSpan))
            return speedCurveMap->averageSpeed();
        return SpeedCurveMap::build(speedPoints, sourceSpan).averageSpeed();
    }
    return constantSpeed(mSpeed);
}

double CompositionLayer::speedFactorAt(std::int64_t t) const
{
    if (speedPoints.empty())
        return constantSpeed(mSpeed);
    if (sourceSpanUs() <= 0)
        return 1.0;
    return curveMap()->speedAtDisplayOffset(t - startUs);
}

std::int64_t CompositionLayer::clampToEndUs(std::int64_t t) const
{
    return endUs > startUs ? std::min(t, endUs - 1) : t;
}

std::int64_t CompositionLayer::firstSourceTimeUs(std::int64_t matteStartUs) const
{
    if (isReverse || !speedPoints.empty() || loopLengthUs > 0)
        return sourceInUs;
    if (!cutoutEnabled)
        return 0;
    if (matteStartUs >= 0 && bakedReverseGrid.frameCount <= 0)
        return std::min(matteStartUs, sourceInUs);
    return sourceInUs;
}

std::int64_t CompositionLayer::clampedSourceTimeUs(std::int64_t t, std::int64_t matteStartUs) const
{
    const std::int64_t s = sourceTimeUs(t);
    if (!isReverse && speedPoints.empty() && loopLengthUs <= 0) {
        if (!cutoutEnabled)
            return std::max<std::int64_t>(s, 0);
        if (matteStartUs >= 0 && bakedReverseGrid.frameCount <= 0)
            return std::max(s, std::min(matteStartUs, sourceInUs));
    }
    return std::max(s, sourceInUs);
}

} // namespace kx

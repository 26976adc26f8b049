// Evaluation steps of a composition layer at a time.

#include "project/composition/CompositionLayer.h"
#include "project/helpers/Zoom.h"
#include "project/keyframes/KeyframeEvaluation.h"

#include <algorithm>

namespace kx {

namespace {

// Opacity factor of the in and out items of animation presets at timeline time t: the
// entrance runs over the in item's interval from the layer's start, the exit over the out
// item's interval up to its end.
double presetOpacityFactor(const AnimatorParameters& p, std::int64_t startUs, std::int64_t endUs, std::int64_t t)
{
    double factor = 1.0;
    if (p.inItem.type != 0 && p.inItem.interval > 0.0) {
        const double len = p.inItem.interval * 1e6;
        factor *= std::clamp(static_cast<double>(t - startUs) / len, 0.0, 1.0);
    }
    if (p.outItem.type != 0 && p.outItem.interval > 0.0) {
        const double len = p.outItem.interval * 1e6;
        factor *= std::clamp(static_cast<double>(endUs - t) / len, 0.0, 1.0);
    }
    return factor;
}

} // namespace

void CompositionLayer::applyKeyframesAt(std::int64_t t)
{
    if (keyframeContext.keyframeArray.empty())
        return;
    applyKeyframeContextAt(keyframeContext, t - startUs, endUs - startUs, *this);
}

void CompositionLayer::evaluateAnimatorsAt(std::int64_t t)
{
    if (kind != layer_kind::Video && kind != layer_kind::Photo)
        return;
    opacity = static_cast<float>(opacity * presetOpacityFactor(animatorParameters, startUs, endUs, t));
}

void CompositionLayer::evaluateTextAnimationAt(std::int64_t t)
{
    if (kind != layer_kind::Text || !titleTemplateMd5.empty())
        return;
    opacity = static_cast<float>(opacity * presetOpacityFactor(animatorParameters, startUs, endUs, t));
}

void CompositionLayer::evaluateAnimationAt(std::int64_t t)
{
    evaluateSliceAnimationAt(*this, t);
}

void CompositionLayer::setFilterAdjust(const FilterAdjustments& values, double intensity)
{
    setFilterParams(values.values, intensity);
}

void CompositionLayer::setFilterParams(std::span<const double, FilterAdjustments::kCount> values, double intensity)
{
    filterIntensity = static_cast<float>(intensity);
    for (std::size_t i = 0; i < FilterAdjustments::kCount; ++i)
        filterAdjust[i] = static_cast<float>(values[i]);
}

void CompositionLayer::applyFilterAdjust(const FilterAdjustments& values, double intensity)
{
    setFilterAdjust(values, intensity);
    if (!filterAdjustActive)
        filterAdjustActive = std::any_of(values.values.begin(), values.values.end(), [](double v) { return v != 0.0; });
}

} // namespace kx

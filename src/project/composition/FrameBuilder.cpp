#include "project/composition/FrameBuilder.h"

#include "project/composition/LayerBuilder.h"
#include "project/composition/TransitionWindows.h"
#include "project/model/PageState.h"

#include <algorithm>

namespace kx {

namespace {

constexpr std::int64_t kUpcomingHorizonUs = 1500000;

// The video or photo layers of the two slices of a transition (a side counts as found when its
// source path is not empty).
void findTransitionLayers(const std::vector<CompositionLayer>& layers, TransitionWindow& w)
{
    bool outFound = w.outgoingUuid.empty();
    bool inFound = w.incomingUuid.empty();
    for (const CompositionLayer& l : layers) {
        if (outFound && inFound)
            break;
        if ((l.kind != layer_kind::Video && l.kind != layer_kind::Photo) || l.sourcePath.empty())
            continue;
        if (!outFound && l.uuid == w.outgoingUuid) {
            w.outgoing = l;
            outFound = true;
        } else if (!inFound && l.uuid == w.incomingUuid) {
            w.incoming = l;
            inFound = true;
        }
    }
}

} // namespace

void sortLayersForDrawing(std::vector<CompositionLayer>& layers)
{
    std::stable_sort(layers.begin(), layers.end(), [](const CompositionLayer& a, const CompositionLayer& b) {
        if (a.zOrder != b.zOrder)
            return a.zOrder < b.zOrder;
        return a.isMainTrack && !b.isMainTrack;
    });
}

void evaluateLayerAt(CompositionLayer& layer, std::int64_t t, bool withTextAnimation)
{
    layer.applyKeyframesAt(t);
    layer.applyAnimationPresetsAt(t);
    if (withTextAnimation)
        layer.applyTextAnimationAt(t);
    layer.evaluateAnimationAt(t);
}

void attachFrameTransitions(const std::vector<CompositionLayer>& layers, const std::vector<TransitionWindow>& windows,
    std::int64_t t, CompositionFrame& frame)
{
    if (findTransitionAt(windows, t, frame.transition)) {
        findTransitionLayers(layers, frame.transition);
        return;
    }
    for (const TransitionWindow& w : windows) {
        if (w.startUs <= t)
            continue;
        if (w.startUs - t > kUpcomingHorizonUs)
            break;
        if (w.placement != transition_placement::Between)
            continue;
        frame.upcomingTransition = w;
        frame.upcomingTransition.active = false;
        findTransitionLayers(layers, frame.upcomingTransition);
        break;
    }
}

void evaluateFrameLayersAt(CompositionFrame& frame, std::int64_t t)
{
    for (CompositionLayer& l : frame.layers)
        evaluateLayerAt(l, t);
    if (frame.transition.active) {
        if (frame.transition.hasOutgoing())
            evaluateLayerAt(frame.transition.outgoing, t, false);
        if (frame.transition.hasIncoming())
            evaluateLayerAt(frame.transition.incoming, t, false);
    }
}

CompositionFrame composeFrame(
    const std::vector<CompositionLayer>& layers, const std::vector<TransitionWindow>& windows, std::int64_t t)
{
    CompositionFrame frame;
    frame.timeUs = t;
    for (const CompositionLayer& l : layers) {
        if (l.containsTime(t))
            frame.layers.push_back(l);
    }
    sortLayersForDrawing(frame.layers);

    attachFrameTransitions(layers, windows, t, frame);
    evaluateFrameLayersAt(frame, t);
    return frame;
}

CompositionFrame buildFrameAt(const PageState& page, std::int64_t t)
{
    return composeFrame(buildAllLayers(page, {}), buildTransitionWindows(page), t);
}

} // namespace kx

#include "core/audio/TimelineCompositionSource.h"

#include "core/audio/AudioSessionPort.h"
#include "project/keyframes/KeyframeEvaluation.h"

#include <algorithm>

namespace kx {

CompositionFrame composeTimelineAudioFrame(AudioSessionPort* session, std::int64_t timeUs)
{
    if (session != nullptr && session->hasAlternatePlayback())
        return session->composeFrameAtUs(timeUs);
    CompositionFrame frame;
    frame.timeUs = timeUs;
    if (session == nullptr)
        return frame;
    const std::shared_ptr<const std::vector<CompositionLayer>> snapshot = session->compositionSnapshot();
    if (!snapshot || snapshot->empty())
        return frame;
    frame.layers.reserve(snapshot->size());
    for (const CompositionLayer& layer : *snapshot)
        if (layer.startUs <= timeUs && timeUs < layer.endUs)
            frame.layers.push_back(layer);
    std::stable_sort(frame.layers.begin(), frame.layers.end(),
        [](const CompositionLayer& a, const CompositionLayer& b) { return a.zOrder < b.zOrder; });
    for (CompositionLayer& layer : frame.layers)
        if (!layer.keyframeContext.keyframeArray.empty())
            KeyframeList::applyInterpolatedAt(layer.keyframeContext.keyframeArray, timeUs - layer.startUs, layer);
    return frame;
}

CompositionSourceFn makeTimelineCompositionSource(AudioSessionPort* session)
{
    return [session](std::int64_t timeUs) { return composeTimelineAudioFrame(session, timeUs); };
}

} // namespace kx

#pragma once

#include "core/audio/AudioMixTypes.h"

namespace kx {

class AudioSessionPort;

// The mixer's composition source for the timeline: at time t the layers of the session's
// published snapshot that are active at t ([startUs, endUs)), stably sorted by zOrder, each with
// its whole keyframe list applied at t - startUs. While the session shows a foreign preview it
// returns the session's own composition at t. No cache, no transitions; the snapshot is never
// changed. The session is not owned and must outlive the mixer's use of the source.
CompositionSourceFn makeTimelineCompositionSource(AudioSessionPort* session);

// The frame that source returns at timeUs.
CompositionFrame composeTimelineAudioFrame(AudioSessionPort* session, std::int64_t timeUs);

} // namespace kx

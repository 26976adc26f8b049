#pragma once

#include "project/composition/CompositionLayer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// Where a transition window stands (TransitionKind numbers).
namespace transition_placement {
inline constexpr std::int32_t Between = 0;
inline constexpr std::int32_t Head = 1;
inline constexpr std::int32_t Tail = 2;
} // namespace transition_placement

// How the sound passes a transition window.
namespace transition_audio_mode {
inline constexpr std::int32_t Dip = 0; // outgoing fades out, incoming fades in, through silence
inline constexpr std::int32_t FadeIn = 1; // only the incoming layer fades in (head)
inline constexpr std::int32_t FadeOut = 2; // only the outgoing layer fades out (tail)
} // namespace transition_audio_mode

// One transition of the main track, both as an entry of the page's window list and as the
// transition of a composed frame (where progress, active and the two layers are filled in).
struct TransitionWindow {
    std::int32_t type = 1000; // transition type id; 1000 none
    std::int32_t mode = transition_audio_mode::Dip; // derived from the placement
    std::int32_t placement = transition_placement::Between;
    double progress = 0.0; // playhead's position in the window, 0..1
    std::int64_t startUs = 0;
    std::int64_t endUs = 0; // exclusive
    bool active = false;
    std::string outgoingUuid; // empty for a head window
    std::string incomingUuid; // empty for a tail window
    CompositionLayer outgoing; // in a frame: the outgoing slice's layer (absent when sourcePath is empty)
    CompositionLayer incoming;
    std::string matteName; // the matte script uuid of a matte transition (types 300 and 301)

    bool contains(std::int64_t t) const { return startUs <= t && t < endUs; }
    bool hasOutgoing() const { return !outgoing.sourcePath.empty(); }
    bool hasIncoming() const { return !incoming.sourcePath.empty(); }
};

// Other names of the same record: the frame transition of the editing session and the transition
// span of the export configuration.
using FrameTransition = TransitionWindow;
using TransitionSpan = TransitionWindow;

// What is visible and audible at one timeline time.
struct CompositionFrame {
    std::int64_t timeUs = 0;
    std::vector<CompositionLayer> layers; // drawing order, evaluated at timeUs
    TransitionWindow transition; // active flag false when none
    TransitionWindow upcomingTransition; // next between-slice transition within 1.5 s (inactive)
    std::vector<CompositionLayer> prerollLayers; // overlay video layers to start decoding ahead
};

using CompositionSnapshot = CompositionFrame;

} // namespace kx

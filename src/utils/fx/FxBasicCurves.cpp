// The motion of each basic fx kind, as keyframe curves over the effect's progress.
//
// These curves are this program's own: each kind moves as its name says (move, zoom, spin,
// drop, jitter, slide, expand, rotary), with positions as fractions of the picture (0.5 is the
// centre, -0.5 and 1.5 are one picture off-screen), scale as a factor and rotation in turns.
// Every in-place effect returns to the identity at its end so that a clip ends undisturbed;
// spin_out is an exit and ends away. To retune a kind, change its keys here; the sampler and the
// draw need no change.
#include "utils/fx/FxBasicCurves.h"

#include <array>

namespace kx::fxcurves {
namespace {

constexpr Ease L = Ease::Linear;
constexpr Ease S = Ease::Smooth;
constexpr Ease O = Ease::Out;
constexpr Ease I = Ease::In;

// Move-scene kinds (200-205): a slow pan or zoom inside a picture shown at 1.2x (the draw scales
// the zoom by the effect's intensity).
constexpr Key kPanScale[] = { { 0, 1.2f, L } };
constexpr Key kMoveUpY[] = { { 0, 0.4f, L }, { 1, 0.6f, L } };
constexpr Key kMoveDownY[] = { { 0, 0.6f, L }, { 1, 0.4f, L } };
constexpr Key kMoveLeftX[] = { { 0, 0.4f, L }, { 1, 0.6f, L } };
constexpr Key kMoveRightX[] = { { 0, 0.6f, L }, { 1, 0.4f, L } };
constexpr Key kZoomInScale[] = { { 0, 1.0f, L }, { 1, 1.25f, L } };
constexpr Key kZoomOutScale[] = { { 0, 1.25f, L }, { 1, 1.0f, L } };

// Spins.
constexpr Key kSpinCw[] = { { 0, 0, S }, { 1, 1, S } };
constexpr Key kSpinCcw[] = { { 0, 0, S }, { 1, -1, S } };
constexpr Key kSpinPulseScale[] = { { 0, 1, S }, { 0.5f, 1.3f, S }, { 1, 1, S } };
constexpr Key kSpinTwice[] = { { 0, 0, S }, { 1, 2, S } };

// Drops: the picture falls or slides in from one side, overshoots a little and settles.
constexpr Key kDropFromTop[] = { { 0, -0.5f, O }, { 0.6f, 0.5f, S }, { 0.8f, 0.45f, S }, { 1, 0.5f, S } };
constexpr Key kDropFromBottom[] = { { 0, 1.5f, O }, { 0.6f, 0.5f, S }, { 0.8f, 0.55f, S }, { 1, 0.5f, S } };
constexpr Key kDropFromLeft[] = { { 0, -0.5f, O }, { 0.6f, 0.5f, S }, { 0.8f, 0.45f, S }, { 1, 0.5f, S } };
constexpr Key kDropFromRight[] = { { 0, 1.5f, O }, { 0.6f, 0.5f, S }, { 0.8f, 0.55f, S }, { 1, 0.5f, S } };

// Zoom pulses.
constexpr Key kZoomPulse[] = { { 0, 1, S }, { 0.5f, 1.4f, S }, { 1, 1, S } };
constexpr Key kShakeZoomScale[] = { { 0, 1, O }, { 0.35f, 1.3f, S }, { 1, 1, S } };
constexpr Key kShakeZoomX[] = { { 0, 0.5f, L }, { 0.07f, 0.52f, L }, { 0.14f, 0.48f, L }, { 0.21f, 0.515f, L },
    { 0.28f, 0.49f, L }, { 0.35f, 0.5f, L } };

// Jitters: quick irregular offsets that end where they started.
constexpr Key kJitterX[] = { { 0, 0.5f, L }, { 0.2f, 0.53f, L }, { 0.4f, 0.47f, L }, { 0.6f, 0.52f, L },
    { 0.8f, 0.49f, L }, { 1, 0.5f, L } };
constexpr Key kJitterY[] = { { 0, 0.5f, L }, { 0.2f, 0.47f, L }, { 0.4f, 0.53f, L }, { 0.6f, 0.48f, L },
    { 0.8f, 0.51f, L }, { 1, 0.5f, L } };
constexpr Key kJitterDiagX[]
    = { { 0, 0.5f, L }, { 0.25f, 0.53f, L }, { 0.5f, 0.47f, L }, { 0.75f, 0.52f, L }, { 1, 0.5f, L } };
constexpr Key kJitterDiagY[]
    = { { 0, 0.5f, L }, { 0.25f, 0.53f, L }, { 0.5f, 0.47f, L }, { 0.75f, 0.52f, L }, { 1, 0.5f, L } };
constexpr Key kJitterScale[]
    = { { 0, 1, L }, { 0.25f, 1.08f, L }, { 0.5f, 0.96f, L }, { 0.75f, 1.05f, L }, { 1, 1, L } };
constexpr Key kJitterRotation[]
    = { { 0, 0, L }, { 0.25f, 0.02f, L }, { 0.5f, -0.02f, L }, { 0.75f, 0.01f, L }, { 1, 0, L } };

// Slides: a short glide into place.
constexpr Key kSlideFromLeft[] = { { 0, 0.3f, O }, { 1, 0.5f, O } };
constexpr Key kSlideFromRight[] = { { 0, 0.7f, O }, { 1, 0.5f, O } };

// Rhythm group.
constexpr Key kRhythmZoomOut[] = { { 0, 1.2f, O }, { 1, 1, O } };
constexpr Key kFlicker[] = { { 0, 1, L }, { 0.25f, 1.05f, L }, { 0.5f, 1, L }, { 0.75f, 1.05f, L }, { 1, 1, L } };
constexpr Key kHopUp[] = { { 0, 0.5f, O }, { 0.4f, 0.45f, I }, { 1, 0.5f, I } };
constexpr Key kHopDown[] = { { 0, 0.5f, O }, { 0.4f, 0.55f, I }, { 1, 0.5f, I } };
constexpr Key kExpand[] = { { 0, 0.8f, O }, { 1, 1, O } };
constexpr Key kSpinInRotation[] = { { 0, -0.5f, O }, { 1, 0, O } };
constexpr Key kSpinInScale[] = { { 0, 0.5f, O }, { 1, 1, O } };
constexpr Key kSpinOutRotation[] = { { 0, 0, I }, { 1, 0.5f, I } };
constexpr Key kSpinOutScale[] = { { 0, 1, I }, { 1, 0.5f, I } };

// Rotary: the picture swings out to one side and comes back in from the other.
constexpr Key kRotaryOutRight[] = { { 0, 0.5f, I }, { 1, 1.0f, I } };
constexpr Key kRotaryInLeft[] = { { 0, 0.0f, O }, { 1, 0.5f, O } };
constexpr Key kRotaryOutLeft[] = { { 0, 0.5f, I }, { 1, 0.0f, I } };
constexpr Key kRotaryInRight[] = { { 0, 1.0f, O }, { 1, 0.5f, O } };
constexpr Key kRotaryTiltCw[] = { { 0, 0, I }, { 1, 0.25f, I } };
constexpr Key kRotaryTiltBackCw[] = { { 0, -0.25f, O }, { 1, 0, O } };
constexpr Key kRotaryTiltCcw[] = { { 0, 0, I }, { 1, -0.25f, I } };
constexpr Key kRotaryTiltBackCcw[] = { { 0, 0.25f, O }, { 1, 0, O } };

constexpr Curve none {};

struct KindTable {
    int kind;
    Table table;
};

constexpr KindTable kTables[] = {
    { 200, { kPanScale, none, kMoveUpY, none } },
    { 201, { kPanScale, none, kMoveDownY, none } },
    { 202, { kPanScale, kMoveLeftX, none, none } },
    { 203, { kPanScale, kMoveRightX, none, none } },
    { 204, { kZoomInScale, none, none, none } },
    { 205, { kZoomOutScale, none, none, none } },
    { 210, { none, none, none, kSpinCw } },
    { 211, { none, none, none, kSpinCcw } },
    { 212, { kSpinPulseScale, none, none, kSpinCw } },
    { 213, { none, none, none, kSpinTwice } },
    { 214, { none, none, kDropFromTop, none } },
    { 215, { none, none, kDropFromBottom, none } },
    { 216, { none, kDropFromLeft, none, none } },
    { 217, { none, kDropFromRight, none, none } },
    { 218, { kZoomPulse, none, none, none } },
    { 219, { kShakeZoomScale, kShakeZoomX, none, none } },
    { 220, { none, kJitterX, none, none } },
    { 221, { none, none, kJitterY, none } },
    { 222, { none, kJitterDiagX, kJitterDiagY, none } },
    { 223, { kJitterScale, none, none, none } },
    { 224, { none, none, none, kJitterRotation } },
    { 225, { none, kSlideFromLeft, none, none } },
    { 226, { none, kSlideFromRight, none, none } },
    { 227, { kRhythmZoomOut, none, none, none } },
    { 228, { kFlicker, none, none, none } },
    { 229, { none, none, kHopUp, none } },
    { 230, { none, none, kHopDown, none } },
    { 231, { kExpand, none, none, none } },
    { 232, { kSpinInScale, none, none, kSpinInRotation } },
    { 233, { kSpinOutScale, none, none, kSpinOutRotation } },
};

constexpr RotaryPhase kRotary01[2] = { { kRotaryOutRight, kRotaryTiltCw }, { kRotaryInLeft, kRotaryTiltBackCw } };
constexpr RotaryPhase kRotary02[2] = { { kRotaryOutLeft, kRotaryTiltCcw }, { kRotaryInRight, kRotaryTiltBackCcw } };

// Shape of a segment at u in [0, 1] and its slope.
Sample ease(Ease e, float u)
{
    switch (e) {
    case Ease::Smooth:
        return { u * u * (3 - 2 * u), 6 * u * (1 - u) };
    case Ease::Out:
        return { 1 - (1 - u) * (1 - u), 2 * (1 - u) };
    case Ease::In:
        return { u * u, 2 * u };
    case Ease::Linear:
    default:
        return { u, 1 };
    }
}

} // namespace

const Table* tableForKind(int kind)
{
    for (const auto& entry : kTables) {
        if (entry.kind == kind)
            return &entry.table;
    }
    return nullptr;
}

const RotaryPhase* rotaryPhases(int kind)
{
    if (kind == 234)
        return kRotary01;
    if (kind == 235)
        return kRotary02;
    return nullptr;
}

Sample evaluate(Curve curve, float t, float identity)
{
    if (curve.empty())
        return { identity, 0 };
    if (t <= curve.front().t)
        return { curve.front().v, 0 };
    if (t >= curve.back().t)
        return { curve.back().v, 0 };
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        const Key& a = curve[i];
        const Key& b = curve[i + 1];
        if (t > b.t)
            continue;
        const float span = b.t - a.t;
        if (span <= 0)
            return { b.v, 0 };
        const Sample shape = ease(a.ease, (t - a.t) / span);
        return { a.v + (b.v - a.v) * shape.value, (b.v - a.v) * shape.derivative / span };
    }
    return { curve.back().v, 0 };
}

} // namespace kx::fxcurves

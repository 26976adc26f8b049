#pragma once
// Sampling of the basic fx effects (kinds 200 to 237): the transform of the picture at a
// progress through the effect, and the progress remaps and colour cover of the draw.
#include <array>

namespace kx {

// One sample of an effect at one progress. Positions are fractions of the picture (origin top
// left), rotation is in turns, the d* fields are derivatives with respect to progress, and
// blurFactor is the kind's motion-blur strength (0 for kinds without motion blur).
struct FxBasicData {
    float centerX = 0.5f;
    float centerY = 0.5f;
    float scale = 1.0f;
    float rotation = 0.0f;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
    float dCenterX = 0.0f;
    float dCenterY = 0.0f;
    float dScale = 0.0f;
    float dRotation = 0.0f;
    float blurFactor = 0.0f;
};

// The sample of kind at progress (clamped to 0..1 first). A kind without motion curves samples
// as the identity (centre, scale 1, no rotation, zero derivatives, blurFactor 0). Never fails.
FxBasicData sampleFxBasic(int kind, float progress);

// (scale - 1) x intensity + 1.
float fxBasicScaleWithIntensity(float scale, float intensity);

// Plays the effect at its natural speed, then holds its last state: progress unchanged when
// naturalLenSec <= 0, effectLenSec <= 0 or effectLenSec <= naturalLenSec; else
// clamp(effectLenSec x clamp(progress, 0, 1) / naturalLenSec, 0, 1).
float fxBasicNaturalProgress(float progress, float effectLenSec, float naturalLenSec);

// Repeats the effect with period naturalLenSec and holds its end state in the last, incomplete
// period (same pass-through cases as fxBasicNaturalProgress).
float fxBasicLoopProgress(float progress, float effectLenSec, float naturalLenSec);

// Straight (not premultiplied) RGBA cover colour: for kinds 236 (flash_black) and 237
// (flash_white) the kind's three-entry colour table interpolated at clamp(progress, 0, 1);
// transparent black for any other kind.
std::array<float, 4> fxBasicCoverColor(int kind, float progress);

} // namespace kx

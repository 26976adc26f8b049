#include "utils/fx/FxBasic.h"

#include "utils/fx/FxBasicCurves.h"

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Motion-blur strength of each kind with motion (the others have none).
float blurFactorOf(int kind)
{
    switch (kind) {
    case 210:
        return 0.56302524f;
    case 211:
        return 0.6862745f;
    case 212:
        return 0.7815126f;
    case 213:
        return 0.69187677f;
    case 214:
    case 215:
        return 0.7254902f;
    case 216:
    case 217:
        return 0.9f;
    case 218:
        return 0.66386557f;
    case 219:
        return 0.59103644f;
    case 220:
        return 0.36605316f;
    case 221:
        return 0.37142858f;
    case 222:
    case 229:
        return 0.5f;
    case 223:
        return 0.30470347f;
    case 224:
        return 0.21568628f;
    case 225:
        return 0.30958903f;
    case 226:
        return 0.23809524f;
    case 228:
        return 0.2289855f;
    case 230:
        return 0.29411766f;
    case 231:
        return 0.25842696f;
    case 232:
        return 0.22689076f;
    case 233:
        return 0.10364146f;
    default:
        return 0.0f;
    }
}

bool usesLoopLength(float effectLenSec, float naturalLenSec)
{
    return naturalLenSec > 0 && effectLenSec > 0 && effectLenSec > naturalLenSec;
}

} // namespace

FxBasicData sampleFxBasic(int kind, float progress)
{
    const float p = clamp01(std::isnan(progress) ? 0.0f : progress);
    FxBasicData data;

    if (const fxcurves::RotaryPhase* phases = fxcurves::rotaryPhases(kind)) {
        const bool firstHalf = p < 0.5f;
        const fxcurves::RotaryPhase& phase = phases[firstHalf ? 0 : 1];
        const float u = firstHalf ? p * 2 : (p - 0.5f) * 2;
        const auto x = fxcurves::evaluate(phase.centerX, u, 0.5f);
        const auto r = fxcurves::evaluate(phase.rotation, u, 0.0f);
        data.centerX = x.value;
        data.rotation = r.value;
        data.dRotation = r.derivative * 2; // the phase runs twice as fast as the progress
        data.pivotX = data.centerX;
        data.pivotY = 0.5f;
        data.blurFactor = firstHalf ? 0.75910366f : 0.5f;
        return data;
    }

    const fxcurves::Table* table = fxcurves::tableForKind(kind);
    if (!table)
        return data;
    const auto scale = fxcurves::evaluate(table->scale, p, 1.0f);
    const auto cx = fxcurves::evaluate(table->centerX, p, 0.5f);
    const auto cy = fxcurves::evaluate(table->centerY, p, 0.5f);
    const auto rot = fxcurves::evaluate(table->rotation, p, 0.0f);
    data.scale = scale.value;
    data.dScale = scale.derivative;
    data.centerX = cx.value;
    data.dCenterX = cx.derivative;
    data.centerY = cy.value;
    data.dCenterY = cy.derivative;
    data.rotation = rot.value;
    data.dRotation = rot.derivative;
    data.blurFactor = blurFactorOf(kind);
    return data;
}

float fxBasicScaleWithIntensity(float scale, float intensity)
{
    return (scale - 1.0f) * intensity + 1.0f;
}

float fxBasicNaturalProgress(float progress, float effectLenSec, float naturalLenSec)
{
    if (!usesLoopLength(effectLenSec, naturalLenSec))
        return progress;
    return clamp01(effectLenSec * clamp01(progress) / naturalLenSec);
}

float fxBasicLoopProgress(float progress, float effectLenSec, float naturalLenSec)
{
    if (!usesLoopLength(effectLenSec, naturalLenSec))
        return progress;
    const float t = effectLenSec * clamp01(progress);
    if (t >= std::floor(effectLenSec / naturalLenSec) * naturalLenSec)
        return 1.0f;
    return std::fmod(t, naturalLenSec) / naturalLenSec;
}

std::array<float, 4> fxBasicCoverColor(int kind, float progress)
{
    // A flash fades the cover in to full strength at the middle of the period and out again.
    using Rgba = std::array<float, 4>;
    static constexpr Rgba kFlashBlack[3] = { { 0, 0, 0, 0 }, { 0, 0, 0, 1 }, { 0, 0, 0, 0 } };
    static constexpr Rgba kFlashWhite[3] = { { 1, 1, 1, 0 }, { 1, 1, 1, 1 }, { 1, 1, 1, 0 } };
    const Rgba* table = kind == 236 ? kFlashBlack : kind == 237 ? kFlashWhite : nullptr;
    if (!table)
        return { 0, 0, 0, 0 };
    const float p = clamp01(std::isnan(progress) ? 0.0f : progress) * 2; // entries at 0, 0.5 and 1
    const int i = p >= 1.0f ? 1 : 0;
    const float f = p - static_cast<float>(i);
    Rgba out {};
    for (int c = 0; c < 4; ++c)
        out[c] = table[i][c] + (table[i + 1][c] - table[i][c]) * f;
    return out;
}

} // namespace kx

#pragma once
// Motion curves of the basic fx kinds (used by sampleFxBasic only).
#include <span>

namespace kx::fxcurves {

// How a segment moves from its key to the next one.
enum class Ease { Linear, Smooth, Out, In };

struct Key {
    float t; // progress of the key, 0..1, increasing within a curve
    float v; // value at the key
    Ease ease; // shape of the segment that starts here (unused on the last key)
};

using Curve = std::span<const Key>;

// A kind's table: an empty curve means the channel keeps its identity value.
struct Table {
    Curve scale;
    Curve centerX;
    Curve centerY;
    Curve rotation;
};

// The table of kinds 200 to 233 that have motion, or nullptr.
const Table* tableForKind(int kind);

// The two-phase curves of the rotary kinds 234 and 235: phase 0 covers progress below 0.5,
// phase 1 the rest, each evaluated over its own 0..1.
struct RotaryPhase {
    Curve centerX;
    Curve rotation;
};
const RotaryPhase* rotaryPhases(int kind); // two phases, or nullptr

struct Sample {
    float value;
    float derivative; // with respect to the curve's own parameter
};
// The curve's value and slope at t; before the first key and after the last the curve holds.
Sample evaluate(Curve curve, float t, float identity);

} // namespace kx::fxcurves

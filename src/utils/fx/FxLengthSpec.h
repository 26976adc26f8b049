#pragma once
// Length rules of the basic fx kinds, in seconds.
namespace kx {

struct FxLengthSpec {
    float defaultSec = 1.0f;
    float minSec = 0.2f;
    float maxSec = 5.0f;
    // Loop period of the flash kinds (236, 237); 0 for every other kind.
    float loopDefaultSec = 0.0f;
    float loopMinSec = 0.0f;
    float loopMaxSec = 0.0f;
};

// The length rules of a kind; every kind without rules of its own (200 to 219, 1000
// and unknown values) gets 1.0, 0.2 and 5.0 without loop. Pure.
FxLengthSpec fxLengthSpecForKind(int kind);

} // namespace kx

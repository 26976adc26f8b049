#pragma once

#include <cstdint>
#include <string>

namespace kx {

// Transition type id. Held by value as a 32-bit integer; any id of the transition catalogue is a
// valid value, only the ones the model itself acts on are named.
enum class TransitionType : std::int32_t {
    None = 1000,
    MatteLegacy = 300, // matte transition of older documents, same family as Matte
    Matte = 301, // matte transition driven by the script named in scriptUUID
};

constexpr std::int32_t toInt(TransitionType t)
{
    return static_cast<std::int32_t>(t);
}
constexpr bool isMatteTransition(TransitionType t)
{
    return t == TransitionType::Matte || t == TransitionType::MatteLegacy;
}

// One transition: the page's head and tail transitions and the transition of every video slice.
// On the main track, slice i >= 1 holds the transition leading into it from slice i - 1 and slice 0
// holds a default record.
struct TransitionModel {
    TransitionType type = TransitionType::None;
    std::int64_t intervalUs = 0;
    std::string scriptUUID;
    std::int64_t startOffsetUs = 0;
    std::int64_t loopLength = 0; // microseconds in memory (seconds in the project file)
    float intensity = 1.0f;

    bool isNone() const { return type == TransitionType::None; }
    // The length under the shorter name some callers use.
    std::int64_t& interval() { return intervalUs; }
    std::int64_t interval() const { return intervalUs; }
    bool operator==(const TransitionModel&) const = default;
};

// Other spellings of the same record used across the code base.
using TransitionState = TransitionModel;
using TransitionSettings = TransitionModel;

} // namespace kx

#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kx {

// One applied effect of a slice (times in seconds from the slice's start).
struct FxParameters {
    std::string uniqueKey;
    double localStart = 0.0;
    double length = 0.0;
    double loopLength = 0.0;
    std::map<std::string, double> params;

    bool operator==(const FxParameters&) const = default;
};

// One of the in, out and overall animations of a slice or text item.
struct AnimatorItem {
    std::int32_t type = 0; // animation code, 0 none
    double interval = 0.0; // seconds

    bool operator==(const AnimatorItem&) const = default;
};

struct AnimatorParameters {
    AnimatorItem inItem;
    AnimatorItem outItem;
    AnimatorItem overallItem;
    std::string rawJson; // the object as last read, so keys this program does not know survive

    // Item by index: 0 in, 1 out, 2 overall (anything else gives the overall item).
    AnimatorItem& item(int index) { return index == 0 ? inItem : (index == 1 ? outItem : overallItem); }
    const AnimatorItem& item(int index) const { return index == 0 ? inItem : (index == 1 ? outItem : overallItem); }

    bool operator==(const AnimatorParameters&) const = default;
};

// The AI (body) effect applied to a slice.
struct AiEffectInfo {
    std::string effectID;
    std::string displayName;
    std::map<std::string, double> params; // numeric parameters
    std::string componentVersion;
    double localStart = 0.0; // seconds from the slice's start
    double length = 0.0; // seconds, 0 = the whole slice
    std::string extra; // JSON text of everything else (non-numeric params, unknown members)

    // The same values under the names the drawing code uses.
    const std::string& effectId() const { return effectID; }
    double startSec() const { return localStart; }
    double durationSec() const { return length; }

    // Two records are equal only when every field is (a NaN time is never equal).
    bool operator==(const AiEffectInfo&) const = default;
};

} // namespace kx

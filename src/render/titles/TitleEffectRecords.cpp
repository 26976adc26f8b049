#include "render/titles/TitleEffectRecords.h"

#include "render/titles/TitleJsonValues.h"

#include <algorithm>

namespace kx::tpl {

namespace {

std::int64_t secondsToUs(double seconds)
{
    return json::roundToInt64(seconds * 1000000.0);
}

// Walks one "effectCenter" table: elements with id 0 are skipped, the first of an id wins.
template <typename T, typename Read>
TitleEffectTable<T> readTable(const nlohmann::json& root, const char* name, Read read)
{
    TitleEffectTable<T> table;
    const nlohmann::json& center = json::member(root, "effectCenter");
    if (!center.is_object())
        return table;
    const nlohmann::json& array = json::member(center, name);
    if (!array.is_array())
        return table;
    for (const nlohmann::json& element : array) {
        const std::int32_t id = json::lenientInteger(element, "id", 0);
        if (id == 0)
            continue;
        T entry = read(element); // read even when the id is taken: a bad colour still fails
        table.emplace(id, std::move(entry));
    }
    return table;
}

} // namespace

TitleKeyframe parseTitleKeyframe(const nlohmann::json& object)
{
    TitleKeyframe k;
    if (!object.is_object())
        return k;
    k.timeOffsetUs = json::roundToInt64(json::lenientNumber(object, "timeOffsetUs", 0.0));
    k.alpha = json::lenientNumber(object, "alpha", 1.0);
    k.scale = json::lenientNumber(object, "scale", 1.0);
    k.centerX = json::lenientNumber(object, "centerX", 0.5);
    k.centerY = json::lenientNumber(object, "centerY", 0.5);
    const nlohmann::json& mask = json::member(object, "mask");
    if (mask.is_object()) {
        k.maskType = json::lenientInteger(mask, "type", 0);
        k.maskCenterX = json::lenientNumber(mask, "centerX", 0.5);
        k.maskCenterY = json::lenientNumber(mask, "centerY", 0.5);
        k.maskRotation = json::lenientNumber(mask, "rotation", 0.0);
        k.maskSpread = json::lenientNumber(mask, "spread", 0.0);
        k.maskRadius = json::lenientNumber(mask, "radius", 0.0);
    }
    return k;
}

void parseTitleKeyframeList(const nlohmann::json& section, std::vector<TitleKeyframe>& list)
{
    const nlohmann::json& keyframes = json::member(section, "keyframes");
    if (!keyframes.is_object())
        return;
    for (const nlohmann::json* element : json::listElements(keyframes, "keyframeArray"))
        list.push_back(parseTitleKeyframe(*element));
    std::stable_sort(list.begin(), list.end(),
        [](const TitleKeyframe& a, const TitleKeyframe& b) { return a.timeOffsetUs < b.timeOffsetUs; });
}

std::optional<TitleKeyframeAnimation> parseTitleKeyframeAnimation(const nlohmann::json& object)
{
    const nlohmann::json& anim = json::member(object, "keyframeAnimation");
    if (!anim.is_object())
        return std::nullopt;
    TitleKeyframeAnimation a;
    const nlohmann::json& in = json::member(anim, "in");
    if (in.is_object()) {
        parseTitleKeyframeList(in, a.inKeyframes);
        a.original = parseTitleKeyframe(json::member(json::member(in, "keyframes"), "original"));
        a.original.timeOffsetUs = 0;
    }
    const nlohmann::json& loop = json::member(anim, "loop");
    if (loop.is_object()) {
        parseTitleKeyframeList(loop, a.loopKeyframes);
        if (!a.loopKeyframes.empty()) {
            const std::int64_t last = a.loopKeyframes.back().timeOffsetUs;
            a.loopLengthUs = last > 0 ? last : secondsToUs(json::lenientNumber(loop, "length", 0.0));
        }
    }
    if (a.inKeyframes.empty() && a.loopKeyframes.empty())
        return std::nullopt;
    return a;
}

TitleEffectTable<TitleTypingEffect> parseTypingEffects(const nlohmann::json& root)
{
    return readTable<TitleTypingEffect>(root, "typings", [](const nlohmann::json& e) {
        TitleTypingEffect t;
        t.startUs = secondsToUs(json::lenientNumber(e, "startTime", 0.0));
        const double length = json::lenientNumber(e, "length", 0.0);
        t.lengthUs = length > 0 ? secondsToUs(length) : 300000;
        return t;
    });
}

TitleEffectTable<TitleBubblingEffect> parseBubblingEffects(const nlohmann::json& root)
{
    return readTable<TitleBubblingEffect>(root, "bubblings", [](const nlohmann::json& e) {
        TitleBubblingEffect b;
        const double duration = json::lenientNumber(e, "duration", 1.0);
        b.durationUs = duration > 0 ? secondsToUs(duration) : 1000000;
        b.count = std::max(1, json::lenientInteger(e, "count", 1));
        b.distanceMultiple = json::lenientNumber(e, "distanceMultiple", 1.0);
        return b;
    });
}

TitleEffectTable<TitleKtvEffect> parseKtvEffects(const nlohmann::json& root)
{
    return readTable<TitleKtvEffect>(root, "KTVs", [](const nlohmann::json& e) {
        TitleKtvEffect k;
        k.textColor = json::colour(e, "textColorHex", "textColorOpacity", "1304C9");
        k.strokeColor = json::colour(e, "strokeColorHex", "strokeColorOpacity", "FFFFFF");
        k.strokeWidth = json::lenientNumber(e, "strokeWidth", 0.0);
        return k;
    });
}

} // namespace kx::tpl

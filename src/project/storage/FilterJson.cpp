#include "project/storage/FilterJson.h"
#include "utils/json/JsonFile.h"

#include "project/storage/JsonFields.h"
#include "utils/json/ProjectPaths.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kx {

using namespace jsonfield;

namespace {

// JSON keys of the twelve scalar adjustments of an adjustment set, in index order.
constexpr std::array<std::string_view, FilterAdjustments::kScalarCount> kAdjustKeys { "exposure", "contrast",
    "brightness", "saturation", "vibrance", "tempture", "vignette", "sharpness", "hue", "highlight", "shadow",
    "noiseReduction" };

constexpr std::array<std::string_view, 8> kColourRanges { "red", "orange", "yellow", "green", "cyan", "blue", "violet",
    "crimson" };

// Fills 24 per-colour values from an object of colour range -> {h, s, l}.
template <typename It> void readColourRanges(const Json& map, It values)
{
    for (std::size_t r = 0; r < kColourRanges.size(); ++r) {
        const Json* range = member(map, kColourRanges[r]);
        if (!range)
            continue;
        values[3 * r] = doubleOr(*range, "h", 0.0);
        values[3 * r + 1] = doubleOr(*range, "s", 0.0);
        values[3 * r + 2] = doubleOr(*range, "l", 0.0);
    }
}

// Object of the colour ranges that hold a value other than 0, each with h, s and l.
template <typename It> Json writeColourRanges(It values)
{
    Json map = Json::object();
    for (std::size_t r = 0; r < kColourRanges.size(); ++r) {
        const double h = values[3 * r], s = values[3 * r + 1], l = values[3 * r + 2];
        if (!differs(h, 0.0) && !differs(s, 0.0) && !differs(l, 0.0))
            continue;
        Json range = Json::object();
        range["h"] = h;
        range["s"] = s;
        range["l"] = l;
        map[std::string(kColourRanges[r])] = std::move(range);
    }
    return map;
}

bool isListName(std::string_view name)
{
    for (const std::string_view n : FilterAdjustments::listNames()) {
        if (n == name)
            return true;
    }
    return false;
}

Json animatorItemJson(const AnimatorItem& item)
{
    Json j = Json::object();
    j["type"] = item.type;
    j["interval"] = static_cast<double>(item.interval);
    return j;
}

void readAnimatorItem(const Json& j, AnimatorItem& item)
{
    item.type = int32Or(j, "type", 0);
    item.interval = doubleOr(j, "interval", 0.0);
}

} // namespace

void from_json(const nlohmann::json& j, FilterState& f)
{
    f.type = int32Or(j, "type", 0);
    f.filterId = int64Or(j, "filterId", 0);
    if (f.filterId == 0)
        f.filterId = int64Or(j, "id", 0);
    f.intensity = doubleOr(j, "intensity", 1.0);
    f.name = stringOr(j, "name");
    f.path = stringOr(j, "path");
    const std::string base = currentPathBaseDir();
    if (!f.path.empty() && !base.empty())
        f.path = resolveProjectPath(f.path, base);

    f.adjustArray.clear();
    f.hsl.fill(0.0);
    f.hslVersion = 1;
    f.extraAdjustArray.clear();

    const Json* list = member(j, "adjustArray");
    if (!list || !list->is_array())
        return;
    Json unknown = Json::array();
    for (const Json& entry : *list) {
        if (!entry.is_object())
            continue;
        std::string name = stringOr(entry, "name");
        if (name == "HSL") {
            f.hslVersion = int32Or(entry, "version", 1);
            if (const Json* map = member(entry, "valueMap"); map && map->is_object())
                readColourRanges(*map, f.hsl.begin());
            continue;
        }
        if (name == "Sharpen")
            name = "sharpness";
        if (isListName(name))
            f.adjustArray.push_back(FilterAdjustEntry { std::move(name), doubleOr(entry, "value", 0.0) });
        else
            unknown.push_back(entry);
    }
    if (!unknown.empty())
        f.extraAdjustArray = compactText(unknown);
}

void to_json(nlohmann::json& j, const FilterState& f)
{
    std::int32_t type = f.type;
    if (type != 0 && type != toInt(FilterType::Catalogue) && type != toInt(FilterType::LutFile)) {
        if (f.filterId != 0)
            type = toInt(FilterType::Catalogue);
        else if (!f.path.empty())
            type = toInt(FilterType::LutFile);
        else
            type = 0;
    }
    j = nlohmann::json::object();
    j["type"] = type;
    j["filterId"] = f.filterId;
    j["intensity"] = f.intensity;
    j["name"] = f.name;
    const std::string base = currentPathBaseDir();
    j["path"] = (!f.path.empty() && !base.empty()) ? relativizeProjectPath(f.path, base) : f.path;

    Json list = Json::array();
    for (const FilterAdjustEntry& e : f.adjustArray) {
        if (!differs(e.value, 0.0))
            continue;
        Json entry = Json::object();
        entry["name"] = e.name == "sharpness" ? std::string("Sharpen") : e.name;
        entry["value"] = e.value;
        list.push_back(std::move(entry));
    }
    const bool anyColour = std::any_of(f.hsl.begin(), f.hsl.end(), [](double v) { return differs(v, 0.0); });
    if (anyColour) {
        Json entry = Json::object();
        entry["name"] = "HSL";
        entry["valueMap"] = writeColourRanges(f.hsl.begin());
        entry["version"] = f.hslVersion;
        list.push_back(std::move(entry));
    }
    if (!f.extraAdjustArray.empty()) {
        const Json extra = parseJsonOrDiscarded(f.extraAdjustArray);
        if (extra.is_array()) {
            for (const Json& e : extra)
                list.push_back(e);
        }
    }
    if (!list.empty())
        j["adjustArray"] = std::move(list);
}

void from_json(const nlohmann::json& j, FilterAdjustments& a)
{
    for (std::size_t i = 0; i < kAdjustKeys.size(); ++i)
        a.values[i] = doubleOr(j, kAdjustKeys[i], 0.0);
    std::fill(a.values.begin() + FilterAdjustments::HslBegin, a.values.end(), 0.0);
    if (const Json* map = member(j, "hslValueMap"); map && map->is_object())
        readColourRanges(*map, a.values.begin() + FilterAdjustments::HslBegin);
}

void to_json(nlohmann::json& j, const FilterAdjustments& a)
{
    j = nlohmann::json::object();
    for (std::size_t i = 0; i < kAdjustKeys.size(); ++i) {
        if (differs(a.values[i], 0.0))
            j[std::string(kAdjustKeys[i])] = a.values[i];
    }
    const auto hsl = a.values.begin() + FilterAdjustments::HslBegin;
    if (std::any_of(hsl, a.values.end(), [](double v) { return differs(v, 0.0); }))
        j["hslValueMap"] = writeColourRanges(hsl);
}

void from_json(const nlohmann::json& j, FxParameters& fx)
{
    fx.uniqueKey = stringOr(j, "uniqueKey");
    fx.localStart = doubleOr(j, "localStart", 0.0);
    fx.length = doubleOr(j, "length", 0.0);
    fx.loopLength = doubleOr(j, "loopLength", 0.0);
    if (const Json* params = member(j, "params")) {
        if (!params->is_object())
            throwTypeError(*params, "object");
        std::map<std::string, double> map;
        for (auto it = params->begin(); it != params->end(); ++it)
            map[it.key()] = toDouble(it.value());
        fx.params = std::move(map);
    }
}

void to_json(nlohmann::json& j, const FxParameters& fx)
{
    j = nlohmann::json::object();
    j["uniqueKey"] = fx.uniqueKey;
    j["localStart"] = fx.localStart;
    j["length"] = fx.length;
    j["loopLength"] = fx.loopLength;
    if (!fx.params.empty()) {
        Json params = Json::object();
        for (const auto& [name, value] : fx.params)
            params[name] = value;
        j["params"] = std::move(params);
    }
}

void from_json(const nlohmann::json& j, AnimatorParameters& a)
{
    if (const Json* item = member(j, "inItem"))
        readAnimatorItem(*item, a.inItem);
    if (const Json* item = member(j, "outItem"))
        readAnimatorItem(*item, a.outItem);
    if (const Json* item = member(j, "overallItem"))
        readAnimatorItem(*item, a.overallItem);
    a.rawJson = compactText(j);
}

void to_json(nlohmann::json& j, const AnimatorParameters& a)
{
    Json out = Json::object();
    if (!a.rawJson.empty()) {
        out = parseJsonOrDiscarded(a.rawJson);
        if (!out.is_object())
            out = Json::object();
    }
    out["inItem"] = animatorItemJson(a.inItem);
    out["outItem"] = animatorItemJson(a.outItem);
    out["overallItem"] = animatorItemJson(a.overallItem);
    j = std::move(out);
}

} // namespace kx

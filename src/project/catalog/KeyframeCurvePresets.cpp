#include "project/catalog/KeyframeCurvePresets.h"

#include "project/keyframes/KeyframeEasing.h"

#include <QLocale>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kx {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kPresetCount = 25;
constexpr double kStepRiseWidth = 0.001;
constexpr int kWobbleSegments = 48;
constexpr std::uintmax_t kMaxOverrideBytes = 4u << 20;

const std::array<KeyframeCurvePresetName, kPresetCount> kNames { {
    { 0, "Line" },
    { 102, "EaseOut" },
    { 104, "CubicIn" },
    { 106, "Quart" },
    { 108, "QuartOut" },
    { 110, "CircIn" },
    { 112, "Back" },
    { 114, "BackOut" },
    { 115, "Stutter1" },
    { 10024, "Damp1" },
    { 10026, "Damp3" },
    { 10028, "Damp5" },
    { 100, "Ease" },
    { 101, "EaseIn" },
    { 103, "Cubic" },
    { 105, "CubicOut" },
    { 107, "QuartIn" },
    { 109, "Circ" },
    { 111, "CircOut" },
    { 113, "BackIn" },
    { 116, "Stutter2" },
    { 117, "Stutter3" },
    { 10025, "Damp2" },
    { 10027, "Damp4" },
    { 10029, "Damp6" },
} };

Json pointJson(double x, double y)
{
    return Json { { "x", x }, { "y", y } };
}

Json segmentJson(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x1, double y1)
{
    return Json { { "start", x0 }, { "length", x1 - x0 }, { "fromPoint", pointJson(x0, y0) },
        { "toPoint", pointJson(x1, y1) }, { "controlPoint1", pointJson(c1x, c1y) },
        { "controlPoint2", pointJson(c2x, c2y) } };
}

// Straight segment from (x0, y0) to (x1, y1).
Json lineSegment(double x0, double y0, double x1, double y1)
{
    const double dx = (x1 - x0) / 3.0;
    const double dy = (y1 - y0) / 3.0;
    return segmentJson(x0, y0, x0 + dx, y0 + dy, x1 - dx, y1 - dy, x1, y1);
}

// Cubic Hermite segments of fallbackEasing(id) over `count` equal x intervals. With control
// points at the thirds of each interval, x runs linearly with the Bezier parameter, so y is
// exactly the Hermite cubic of the interval's end values and slopes.
Json hermiteCurve(std::int32_t id, int count)
{
    const auto f = [id](double p) { return fallbackEasing(id, 0, p); };
    const auto slope = [&f](double p) {
        constexpr double h = 1e-6;
        const double a = std::max(0.0, p - h);
        const double b = std::min(1.0, p + h);
        return (f(b) - f(a)) / (b - a);
    };
    Json curve = Json::array();
    for (int i = 0; i < count; ++i) {
        const double x0 = static_cast<double>(i) / count;
        const double x1 = static_cast<double>(i + 1) / count;
        const double w = (x1 - x0) / 3.0;
        const double y0 = f(x0);
        const double y1 = f(x1);
        curve.push_back(segmentJson(x0, y0, x0 + w, y0 + slope(x0) * w, x1 - w, y1 - slope(x1) * w, x1, y1));
    }
    return curve;
}

// Staircase of `steps` equal steps (floor(steps p) / steps): flat treads joined by narrow rises.
Json stepCurve(int steps)
{
    Json curve = Json::array();
    for (int k = 0; k < steps; ++k) {
        const double x0 = static_cast<double>(k) / steps;
        const double x1 = static_cast<double>(k + 1) / steps;
        const double y = static_cast<double>(k) / steps;
        if (k + 1 == steps) {
            curve.push_back(lineSegment(x0, y, x1, y));
            break;
        }
        curve.push_back(lineSegment(x0, y, x1 - kStepRiseWidth, y));
        curve.push_back(lineSegment(x1 - kStepRiseWidth, y, x1, static_cast<double>(k + 1) / steps));
    }
    return curve;
}

Json generatedCurve(std::int32_t id)
{
    switch (id) {
    case 0:
        return Json::array({ lineSegment(0.0, 0.0, 1.0, 1.0) });
    case 115:
        return stepCurve(6);
    case 116:
        return stepCurve(4);
    case 117:
        return stepCurve(8);
    default:
        return hermiteCurve(id, id >= 10024 ? kWobbleSegments : 1);
    }
}

double numberOr(const Json& obj, const char* key, double fallback)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_number() ? it->get<double>() : fallback;
}

CurvePoint pointOr(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_object())
        return {};
    return { numberOr(*it, "x", 0.0), numberOr(*it, "y", 0.0) };
}

std::vector<CurveSegment> readCurve(const Json& value)
{
    std::vector<CurveSegment> segments;
    const auto curve = value.find("curve");
    if (curve == value.end() || !curve->is_array())
        return segments;
    for (const Json& e : *curve) {
        if (!e.is_object())
            continue;
        CurveSegment s;
        s.start = numberOr(e, "start", 0.0);
        s.length = numberOr(e, "length", 1.0);
        s.fromPoint = pointOr(e, "fromPoint");
        s.toPoint = pointOr(e, "toPoint");
        s.controlPoint1 = pointOr(e, "controlPoint1");
        s.controlPoint2 = pointOr(e, "controlPoint2");
        if (s.length > 0.0 && s.fromPoint.x < s.toPoint.x)
            segments.push_back(s);
    }
    return segments;
}

std::string nameFor(const Json& value, std::string_view localeName, const char* builtIn)
{
    const char* tag = "en";
    if (localeName.starts_with("zh_TW") || localeName.starts_with("zh_HK"))
        tag = "zh-Hant";
    else if (localeName.starts_with("zh"))
        tag = "zh-Hans";
    std::string name;
    const auto names = value.find("localizable");
    if (names != value.end() && names->is_object()) {
        for (const char* key : { tag, "en" }) {
            const auto it = names->find(key);
            if (it != names->end() && it->is_string() && !it->get<std::string>().empty()) {
                name = it->get<std::string>();
                break;
            }
        }
    }
    if (name.empty())
        name = builtIn;
    if (name == "Linear")
        name = "Line";
    return name;
}

std::vector<KeyframeCurvePreset> loadCatalogue()
{
    const std::string locale = QLocale::system().name().toStdString();
    if (const char* overridePath = std::getenv("KEY_FRAME_PRESET_PATH"); overridePath && *overridePath) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(overridePath, ec);
        std::ifstream in(overridePath, std::ios::binary);
        if (ec || size > kMaxOverrideBytes || !in) {
            SPDLOG_WARN("KeyframeCurvePresets: failed to open preset override '{}'", overridePath);
            return {};
        }
        SPDLOG_INFO("KeyframeCurvePresets: using override preset from '{}'", overridePath);
        std::stringstream text;
        text << in.rdbuf();
        return parseKeyframeCurvePresets(text.str(), locale);
    }
    return parseKeyframeCurvePresets(builtInKeyframeCurvePresetText(), locale);
}

} // namespace

const std::array<KeyframeCurvePresetName, 25>& keyframeCurvePresetNames()
{
    return kNames;
}

std::string builtInKeyframeCurvePresetText()
{
    Json catalogue = Json::object();
    for (const KeyframeCurvePresetName& n : kNames) {
        catalogue[std::to_string(n.id)]
            = Json { { "localizable", Json { { "en", n.name } } }, { "curve", generatedCurve(n.id) } };
    }
    return catalogue.dump();
}

std::vector<KeyframeCurvePreset> parseKeyframeCurvePresets(std::string_view text, std::string_view localeName)
{
    std::vector<KeyframeCurvePreset> presets;
    Json catalogue;
    try {
        catalogue = Json::parse(text);
    } catch (const Json::parse_error& e) {
        SPDLOG_WARN("KeyframeCurvePresets: preset JSON parse failed at offset {}", e.byte);
        return presets;
    }
    if (!catalogue.is_object()) {
        SPDLOG_WARN("KeyframeCurvePresets: preset JSON parse failed at offset {}", 0);
        return presets;
    }
    for (const KeyframeCurvePresetName& n : kNames) {
        const auto it = catalogue.find(std::to_string(n.id));
        if (it == catalogue.end() || !it->is_object()) {
            SPDLOG_WARN("KeyframeCurvePresets: missing preset {}", n.id);
            continue;
        }
        KeyframeCurvePreset preset;
        preset.curveType = n.id;
        preset.segments = readCurve(*it);
        if (preset.segments.empty()) {
            SPDLOG_WARN("KeyframeCurvePresets: preset {} has no curve segments", n.id);
            continue;
        }
        preset.label = nameFor(*it, localeName, n.name);
        presets.push_back(std::move(preset));
    }
    if (presets.size() == kPresetCount)
        SPDLOG_INFO("KeyframeCurvePresets: loaded {} preset(s)", presets.size());
    else
        SPDLOG_WARN("KeyframeCurvePresets: loaded {} preset(s), expected {}. Check KEY_FRAME_PRESET_PATH.",
            presets.size(), kPresetCount);
    return presets;
}

const std::vector<KeyframeCurvePreset>& keyframeCurvePresets()
{
    static const std::vector<KeyframeCurvePreset> presets = loadCatalogue();
    return presets;
}

const KeyframeCurvePreset* keyframeCurvePresetById(std::int32_t id)
{
    for (const KeyframeCurvePreset& p : keyframeCurvePresets()) {
        if (p.curveType == id)
            return &p;
    }
    return nullptr;
}

} // namespace kx

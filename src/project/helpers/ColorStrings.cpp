#include "project/helpers/ColorStrings.h"
#include "utils/json/JsonFile.h"

#include <cctype>
#include <cstdio>

namespace kx {

std::string argbToRgbaHex(std::uint32_t argb)
{
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu,
        (argb >> 24) & 0xFFu);
    return text;
}

nlohmann::json gradientStopToJson(const GradientStop& stop)
{
    char hex[7];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", stop.red, stop.green, stop.blue);
    return nlohmann::json { { "progress", static_cast<double>(stop.position) }, { "hexColor", hex } };
}

std::optional<std::string> normalizeHexRgb(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6)
        return std::nullopt;
    std::string out;
    out.reserve(6);
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

SvgColorMap svgColorMapFromJson(std::string_view text)
{
    SvgColorMap map;
    if (text.empty())
        return map;
    const nlohmann::json parsed = parseJsonOrDiscarded(text);
    if (!parsed.is_object())
        return map;
    for (const auto& [key, value] : parsed.items()) {
        if (!value.is_string())
            continue;
        const auto from = normalizeHexRgb(key);
        const auto to = normalizeHexRgb(value.get_ref<const std::string&>());
        if (from && to)
            map[*from] = *to;
    }
    return map;
}

std::string svgColorMapToJson(const SvgColorMap& map)
{
    if (map.empty())
        return {};
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [from, to] : map)
        out[from] = to;
    return out.dump();
}

} // namespace kx

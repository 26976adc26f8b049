#include "ui/editor/resource/text/data/TitleTemplateLibrary.h"

#include "utils/Paths.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace kx::text {

namespace {

std::optional<std::string> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string asciiLower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string stringOr(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::string() : it->get<std::string>();
}

double numberOr(const json& object, const char* key, double fallback)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : it->get<double>();
}

std::int32_t roundAway(double v)
{
    return static_cast<std::int32_t>(std::round(v)); // std::round rounds halves away from zero
}

} // namespace

std::string displayNameFromPath(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name.size() > 3 && name.ends_with("_v2"))
        name.resize(name.size() - 3);
    for (char& c : name) {
        if (c == '_')
            c = ' ';
    }
    return name;
}

std::string stripLeadingSlash(std::string_view text)
{
    if (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    return std::string(text);
}

std::vector<TitleTemplateCategory> TitleTemplateLibrary::load(const fs::path& root) const
{
    const fs::path listPath = root / "TitleTemplateList.json";
    const std::optional<std::string> text = readFile(listPath);
    if (!text) {
        spdlog::error("TitleTemplateLibrary: cannot open '{}'", pathToUtf8(listPath));
        return {};
    }
    const json doc = json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("list") || !doc["list"].is_array()) {
        spdlog::error("TitleTemplateLibrary: malformed list at '{}'", pathToUtf8(listPath));
        return {};
    }
    std::vector<TitleTemplateCategory> categories;
    for (const json& element : doc["list"]) {
        if (!element.is_object())
            continue;
        const auto name = element.find("identityName");
        if (name == element.end() || !name->is_string() || name->get<std::string>().empty())
            continue;
        TitleTemplateCategory category;
        category.identityName = name->get<std::string>();
        category.categoryId = asciiLower(category.identityName);
        const auto items = element.find("items");
        if (items != element.end() && items->is_array()) {
            for (const json& item : *items) {
                if (!item.is_object())
                    continue;
                auto field = [&](const char* key) {
                    const auto it = item.find(key);
                    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
                };
                const std::string path = field("path");
                const std::string preview = field("preview");
                if (path.empty() || preview.empty())
                    continue;
                const std::string md5 = field("md5");
                if (md5 == kSubtitleLeftTemplateMd5)
                    continue;
                category.items.push_back({ md5, displayNameFromPath(path),
                    root / utf8ToPath(stripLeadingSlash(preview)), root / utf8ToPath(stripLeadingSlash(path)), false });
            }
        }
        categories.push_back(std::move(category));
    }
    return categories;
}

std::optional<TemplateTextStyle> TitleTemplateLibrary::loadTextStyle(const fs::path& templateDir) const
{
    const fs::path metaPath = templateDir / "meta.json";
    const std::optional<std::string> text = readFile(metaPath);
    if (!text) {
        spdlog::error("TitleTemplateLibrary: cannot open meta '{}'", pathToUtf8(metaPath));
        return std::nullopt;
    }
    const json doc = json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("titles") || !doc["titles"].is_array() || doc["titles"].empty()) {
        spdlog::error("TitleTemplateLibrary: no titles in meta '{}'", pathToUtf8(metaPath));
        return std::nullopt;
    }
    try {
        TemplateTextStyle style;
        const json* primary = nullptr;
        double largest = -1.0;
        for (const json& title : doc["titles"]) {
            if (!title.is_object())
                throw std::invalid_argument("a title is not an object");
            if (!style.text.empty())
                style.text += '\n';
            style.text += stringOr(title, "text");
            const double size = numberOr(title, "fontPointSize", 0.0);
            if (size > largest) {
                largest = size;
                primary = &title;
            }
        }
        if (!primary) {
            spdlog::error("TitleTemplateLibrary: no primary title in meta '{}'", pathToUtf8(metaPath));
            return std::nullopt;
        }
        const json& p = *primary;
        const std::string font = stringOr(p, "fontFilePath");
        if (!font.empty())
            style.fontFilePath = templateDir / utf8ToPath(font);
        style.fontPointSize = roundAway(numberOr(p, "fontPointSize", 24.0) * kTemplateScaleFactor);
        const auto hexOr = [&](const char* key, const char* fallback) {
            const auto it = p.find(key);
            return it == p.end() ? std::string(fallback) : it->get<std::string>();
        };
        style.textColor = colorFromHex(hexOr("textColorHex", "ffffff"), numberOr(p, "textColorOpacity", 1.0));
        style.strokeWidth = numberOr(p, "strokeWidth", 0.0);
        style.strokeEnabled = style.strokeWidth > 0.0;
        style.strokeColor = colorFromHex(hexOr("strokeColorHex", "000000"), numberOr(p, "strokeColorOpacity", 1.0));
        const auto alignment = p.find("alignment");
        const std::int64_t a = alignment == p.end() ? 2 : alignment->get<std::int64_t>();
        style.alignment = a == 0 ? 0 : (a == 1 ? 2 : 1);
        style.kern = roundAway(numberOr(p, "kern", 0.0) * kTemplateScaleFactor);
        return style;
    } catch (const std::exception& e) {
        spdlog::error("TitleTemplateLibrary: type error parsing meta '{}': {}", pathToUtf8(metaPath), e.what());
        return std::nullopt;
    }
}

} // namespace kx::text

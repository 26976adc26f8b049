#pragma once
// The catalogue of title templates shipped with the program: "TitleTemplateList.json" in the
// built-in title-template folder names the Text tab's categories and their templates; each
// template's "meta.json" gives the texts of its titles and the style of its primary title.
// Stateless; results depend only on the files read.
#include "render/text/ArgbFromHex.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::text {

struct TitleTemplateItem {
    std::string md5;
    std::string displayName;
    std::filesystem::path previewPath;
    std::filesystem::path templateDir; // for an online item: the installed folder, "" until installed
    bool online = false;
};

struct TitleTemplateCategory {
    std::string categoryId; // lower-cased identityName, or "online:<service id>"
    std::string identityName;
    std::vector<TitleTemplateItem> items;
    bool online = false;
};

// Template sizes and letter spacing in the program's text units.
inline constexpr double kTemplateScaleFactor = 375.0 / 244.0;

struct TemplateTextStyle {
    std::string text; // every title's text, joined by line feeds
    std::filesystem::path fontFilePath;
    double fontPointSize = 0.0;
    std::uint32_t textColor = 0xFFFFFFFFu;
    std::uint32_t strokeColor = 0xFF000000u;
    double strokeWidth = 0.0;
    bool strokeEnabled = false;
    std::int32_t alignment = 1; // 0 left, 1 centre, 2 right
    std::int32_t kern = 0;
    double posXNorm = 0.5;
    double posYNorm = 0.5;
};

class TitleTemplateLibrary {
public:
    // Categories of `root`/TitleTemplateList.json in file order; empty (logged) when it cannot be
    // read. Nothing beyond the list file is checked on disk.
    std::vector<TitleTemplateCategory> load(const std::filesystem::path& root) const;
    // The text and primary title's style of `templateDir`/meta.json; nullopt (logged) on any fault.
    std::optional<TemplateTextStyle> loadTextStyle(const std::filesystem::path& templateDir) const;
};

// The one hexadecimal colour parser of text styles and templates.
inline std::uint32_t colorFromHex(std::string_view hex, double opacity)
{
    return argbFromHex(hex, opacity);
}

// "/Cover/Falling_in_love_v2" gives "Falling in love".
std::string displayNameFromPath(std::string_view path);
// Without one leading '/'.
std::string stripLeadingSlash(std::string_view text);

// The built-in subtitle template, offered only through its Default Text preset.
inline constexpr const char* kSubtitleLeftTemplateMd5 = "00000000000000000000000000000015";

} // namespace kx::text

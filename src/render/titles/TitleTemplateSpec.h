#pragma once

// The immutable record of a title template's meta.json: text fields, decoration images, stacks,
// the layout tree, the template scale and the effects. Lengths are design points of a
// 375-point-wide canvas.

#include "render/titles/TitleEffectRecords.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::tpl {

struct TitleInsets {
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
};

struct TitleLayoutNode {
    std::int32_t id = 0;
    double width = -1.0; // -1: none
    double height = -1.0;
    std::int32_t layoutModeX = -1;
    std::int32_t layoutModeY = -1;
    std::vector<TitleLayoutNode> elements;
};

struct TitleStackSpec {
    std::int32_t id = 0;
    std::int32_t axis = 1; // 0 horizontal, 1 vertical, 2 overlay
    TitleInsets padding;
    double spacing = 0.0;
    std::int32_t alignment = -1;
    std::int32_t alignmentX = -1;
    std::int32_t alignmentY = -1;
    bool flip = false;
};

struct TitleImageSpec {
    std::int32_t id = 0;
    std::filesystem::path path;
    bool loop = true;
    bool animated = false; // .webp or .gif
    TitleInsets resizeCapPadding;
    std::int32_t resizeMode = 0;
    std::optional<TitleKeyframeAnimation> keyframeAnimation;
};

struct TitleTextSpec {
    std::int32_t id = 0;
    std::string text;
    std::filesystem::path fontPath;
    double fontPointSize = 24.0;
    std::uint32_t textColor = 0xFFFFFFFFu;
    std::uint32_t strokeColor = 0xFF000000u;
    double strokeWidth = 0.0; // percent of the font size
    bool borderEnabled = false;
    std::int32_t alignment = 1; // 0 left, 1 centre, 2 right
    std::int32_t kern = 0;
    double lineSpacing = 0.0;
    double maxWidth = -1.0;
    double maxHeight = -1.0;
    std::int32_t maxLines = 0;
    bool adjustsFontSizeToFit = false;
    bool bold = false;
    bool italic = false;
    bool shadowEnabled = false;
    std::uint32_t shadowColor = 0xFF000000u;
    double shadowOffsetX = 0.0;
    double shadowOffsetY = 0.0;
    std::int32_t shadowBlur = 0;
    bool backgroundEnabled = false;
    std::uint32_t backgroundColor = 0xFF000000u;
    std::int32_t backgroundRadius = 0;
    double backgroundPaddingX = 0.0; // twentieths of the font size
    double backgroundPaddingY = 0.0;
    double backgroundOffsetX = 0.0;
    double backgroundOffsetY = 0.0;
    std::int32_t textCase = 0;
    std::optional<TitleKeyframeAnimation> keyframeAnimation;
    std::optional<TitleTypingEffect> typing;
    std::optional<TitleBubblingEffect> bubbling;
    std::optional<TitleKtvEffect> ktv;
};

struct TitleTemplateSpec {
    std::filesystem::path payloadDir;
    std::vector<TitleImageSpec> images;
    std::vector<TitleTextSpec> titles; // never empty
    std::vector<TitleStackSpec> stacks;
    TitleLayoutNode layout;
    double scale = 1.0;
    TitleInsets edgeDistance;
    std::int32_t designWidth = 375;
    bool animated = false;
};

// Reads "meta.json" of `payloadDir`; nothing (and one error log) on any fault.
std::optional<TitleTemplateSpec> parseTitleTemplateSpec(const std::filesystem::path& payloadDir);

// The same from a document given as UTF-8 text; its paths resolve against `payloadDir`.
std::optional<TitleTemplateSpec> parseTitleTemplateSpecJson(
    const std::string& documentText, const std::filesystem::path& payloadDir);

// A shared record per payload directory string, read once per process; null when `payloadDir`
// is empty or its document cannot be read (not remembered: the next call reads again).
std::shared_ptr<const TitleTemplateSpec> parseTitleFieldTexts(const std::filesystem::path& payloadDir);

// The user interface's numbering of the text fields: indices into `titles`, fields named by the
// layout tree first (pre-order), then the others in document order.
std::vector<std::uint32_t> collectTitleFieldRects(const TitleTemplateSpec& spec);

// Payload paths named by a document must stay inside the payload folder: false for absolute
// paths, paths with a root or drive and paths that climb out with "..".
bool isInsidePayload(const std::string& relativeUtf8);

} // namespace kx::tpl

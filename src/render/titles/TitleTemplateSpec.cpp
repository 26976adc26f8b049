#include "render/titles/TitleTemplateSpec.h"

#include "render/text/ArgbFromHex.h"
#include "render/titles/TitleJsonValues.h"
#include "utils/Paths.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace kx::tpl {

namespace fs = std::filesystem;

namespace {

TitleInsets readInsets(const nlohmann::json& object, bool lenient)
{
    TitleInsets i;
    if (lenient) {
        i.top = json::lenientNumber(object, "top", 0.0);
        i.left = json::lenientNumber(object, "left", 0.0);
        i.bottom = json::lenientNumber(object, "bottom", 0.0);
        i.right = json::lenientNumber(object, "right", 0.0);
    } else {
        i.top = json::number(object, "top", 0.0);
        i.left = json::number(object, "left", 0.0);
        i.bottom = json::number(object, "bottom", 0.0);
        i.right = json::number(object, "right", 0.0);
    }
    return i;
}

// The payload directory joined with a document path; empty (with a warning) for a path that
// would leave the payload folder.
fs::path payloadPath(const fs::path& payloadDir, const std::string& rel)
{
    if (rel.empty())
        return {};
    if (!isInsidePayload(rel)) {
        spdlog::warn("title template spec: path '{}' leaves the payload folder, ignored", rel);
        return {};
    }
    return payloadDir / utf8ToPath(rel);
}

bool endsWithNoCase(const std::string& s, std::string_view suffix)
{
    if (s.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto a = static_cast<unsigned char>(s[s.size() - suffix.size() + i]);
        if (std::tolower(a) != static_cast<unsigned char>(suffix[i]))
            return false;
    }
    return true;
}

// The font file's stem in lower-case ASCII: last component, final extension removed (a name
// that only starts with a dot keeps it), anything from a ':' on cut.
std::string fontStem(const fs::path& fontPath)
{
    if (fontPath.empty())
        return {};
    std::string name = pathToUtf8(fontPath.filename());
    if (const auto colon = name.find(':'); colon != std::string::npos)
        name.resize(colon);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

TitleImageSpec readImage(const nlohmann::json& o, const fs::path& payloadDir)
{
    TitleImageSpec img;
    img.id = json::integer(o, "id", 0);
    const std::string path = json::string(o, "path");
    img.path = payloadPath(payloadDir, path);
    img.animated = endsWithNoCase(path, ".webp") || endsWithNoCase(path, ".gif");
    img.loop = json::lenientBool(o, "loop", true);
    img.resizeMode = json::lenientInteger(o, "resizeMode", 0);
    const nlohmann::json& caps = json::member(o, "resizeCapPadding");
    if (caps.is_object())
        img.resizeCapPadding = readInsets(caps, true);
    img.keyframeAnimation = parseTitleKeyframeAnimation(o);
    return img;
}

TitleTextSpec readTitle(const nlohmann::json& o, const fs::path& payloadDir)
{
    TitleTextSpec t;
    t.id = json::integer(o, "id", 0);
    if (o.contains("customText"))
        t.text = json::string(o, "customText");
    else
        t.text = json::string(o, "text");
    t.fontPath = payloadPath(payloadDir, json::string(o, "fontFilePath"));
    t.fontPointSize = json::number(o, "fontPointSize", 24.0);
    t.textColor = json::colour(o, "textColorHex", "textColorOpacity", "ffffff");
    t.strokeWidth = json::number(o, "strokeWidth", 0.0);
    t.borderEnabled = json::lenientBool(o, "borderEnabled", t.strokeWidth > 0);
    t.strokeColor = json::colour(o, "strokeColorHex", "strokeColorOpacity", "000000");
    const std::int32_t align = json::integer(o, "alignment", 2);
    t.alignment = align == 0 ? 0 : (align == 1 ? 2 : 1);
    t.kern = json::roundToInt32(json::number(o, "kern", 0.0));
    t.lineSpacing = json::lenientNumber(o, "lineSpacing", 0.0);
    t.maxWidth = json::lenientNumber(o, "maxWidth", -1.0);
    t.maxHeight = json::lenientNumber(o, "maxHeight", -1.0);
    t.maxLines = json::lenientInteger(o, "maxLines", 0);
    t.adjustsFontSizeToFit = json::lenientBool(o, "adjustsFontSizeToFit", false);
    const std::string stem = fontStem(t.fontPath);
    t.bold = json::lenientBool(o, "bold", stem.find("bold") != std::string::npos);
    t.italic = json::lenientBool(
        o, "italic", stem.find("italic") != std::string::npos || stem.find("oblique") != std::string::npos);

    const std::string shadowHex = json::string(o, "shadowColorHex");
    if (!shadowHex.empty()) {
        const double opacity = o.contains("shadowColorOpacity") ? json::lenientNumber(o, "shadowColorOpacity", 1.0)
                                                                : json::lenientNumber(o, "shadowOpacity", 1.0);
        t.shadowColor = kx::text::argbFromHex(shadowHex, opacity);
        t.shadowOffsetX = json::lenientNumber(o, "shadowOffsetX", 0.0);
        t.shadowOffsetY = json::lenientNumber(o, "shadowOffsetY", 0.0);
        t.shadowBlur = json::lenientInteger(o, "shadowBlur", 0);
    }
    t.shadowEnabled = json::lenientBool(o, "shadowEnabled", !shadowHex.empty() && (t.shadowColor >> 24) > 0);

    t.backgroundColor = json::colour(o, "backgroundColorHex", "backgroundColorOpacity", "000000");
    t.backgroundEnabled = json::lenientBool(o, "backgroundEnabled", false);
    t.backgroundRadius = json::lenientInteger(o, "backgroundRadius", 0);
    t.backgroundPaddingX = json::lenientNumber(o, "backgroundPaddingX", 0.0);
    t.backgroundPaddingY = json::lenientNumber(o, "backgroundPaddingY", 0.0);
    t.backgroundOffsetX = json::lenientNumber(o, "backgroundOffsetX", 0.0);
    t.backgroundOffsetY = json::lenientNumber(o, "backgroundOffsetY", 0.0);
    t.textCase = json::lenientInteger(o, "textCase", 0);
    t.keyframeAnimation = parseTitleKeyframeAnimation(o);
    return t;
}

TitleStackSpec readStack(const nlohmann::json& o)
{
    TitleStackSpec s;
    s.id = json::integer(o, "id", 0);
    s.axis = json::integer(o, "axis", 1);
    const nlohmann::json& padding = json::member(o, "padding");
    if (padding.is_object()) {
        s.padding = readInsets(padding, false);
    } else if (padding.is_number()) {
        const double p = padding.get<double>();
        s.padding = { p, p, p, p };
    }
    s.spacing = json::number(o, "spacing", 0.0);
    s.alignment = json::integer(o, "alignment", -1);
    const auto towardZero = [&](const char* key) {
        const nlohmann::json& v = json::member(o, key);
        if (!v.is_number())
            return -1;
        const double d = std::trunc(v.get<double>());
        if (std::isnan(d) || d > 2147483647.0 || d < -2147483648.0)
            return -1;
        return static_cast<int>(d);
    };
    s.alignmentX = towardZero("alignmentX");
    s.alignmentY = towardZero("alignmentY");
    s.flip = json::lenientBool(o, "flip", false);
    return s;
}

TitleLayoutNode readNode(const nlohmann::json& o, int depth)
{
    if (!o.is_object())
        json::typeError("layout node is not an object");
    if (depth > 256)
        json::typeError("layout tree is too deep");
    TitleLayoutNode n;
    n.id = json::integer(o, "id", 0);
    n.width = o.contains("width") ? json::number(o, "width", -1.0) : json::number(o, "maxWidth", -1.0);
    n.height = o.contains("height") ? json::number(o, "height", -1.0) : json::number(o, "maxHeight", -1.0);
    n.layoutModeX = json::integer(o, "layoutModeX", -1);
    n.layoutModeY = json::integer(o, "layoutModeY", -1);
    for (const nlohmann::json* e : json::listElements(o, "elements"))
        n.elements.push_back(readNode(*e, depth + 1));
    return n;
}

template <typename T, typename Read> std::vector<T> readList(const nlohmann::json& root, const char* key, Read read)
{
    std::vector<T> out;
    for (const nlohmann::json* e : json::listElements(root, key)) {
        if (!e->is_object())
            json::typeError(std::string("an element of '") + key + "' is not an object");
        out.push_back(read(*e));
    }
    return out;
}

std::optional<TitleTemplateSpec> parseSpecFromMetaJson(const nlohmann::json& doc, const fs::path& payloadDir)
{
    const std::string dirText = pathToUtf8(payloadDir);
    if (!doc.is_object() || !doc.contains("titles") || !doc["titles"].is_array() || doc["titles"].empty()) {
        spdlog::error("title template spec: no titles in meta (payloadDir '{}')", dirText);
        return std::nullopt;
    }
    try {
        TitleTemplateSpec spec;
        spec.payloadDir = payloadDir;
        spec.images = readList<TitleImageSpec>(
            doc, "images", [&](const nlohmann::json& o) { return readImage(o, payloadDir); });
        for (const TitleImageSpec& img : spec.images)
            spec.animated = spec.animated || img.animated || img.keyframeAnimation.has_value();

        const auto typings = parseTypingEffects(doc);
        const auto bubblings = parseBubblingEffects(doc);
        const auto ktvs = parseKtvEffects(doc);
        for (const nlohmann::json& o : doc["titles"]) {
            if (!o.is_object())
                json::typeError("an element of 'titles' is not an object");
            TitleTextSpec t = readTitle(o, payloadDir);
            const std::int32_t effectId = json::lenientInteger(o, "effectId", 0);
            if (const auto it = typings.find(effectId); it != typings.end())
                t.typing = it->second;
            if (const auto it = bubblings.find(effectId); it != bubblings.end())
                t.bubbling = it->second;
            if (const auto it = ktvs.find(effectId); it != ktvs.end())
                t.ktv = it->second;
            spec.animated = spec.animated || t.keyframeAnimation || t.typing || t.bubbling || t.ktv;
            spec.titles.push_back(std::move(t));
        }
        spec.stacks = readList<TitleStackSpec>(doc, "stacks", readStack);
        if (doc.contains("layout")) {
            const nlohmann::json& layout = doc["layout"];
            spec.layout = readNode(layout, 0);
            if (layout.contains("edgeDistance")) {
                const nlohmann::json& edge = layout["edgeDistance"];
                if (!edge.is_object())
                    json::typeError("'edgeDistance' is not an object");
                spec.edgeDistance = readInsets(edge, false);
            }
        }
        spec.scale = json::number(doc, "scale", 1.0);
        spec.designWidth = 375;
        return spec;
    } catch (const std::exception& e) {
        spdlog::error("title template spec: type error parsing meta (payloadDir '{}'): {}", dirText, e.what());
        return std::nullopt;
    }
}

nlohmann::json parseDocument(const std::string& text)
{
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
}

} // namespace

bool isInsidePayload(const std::string& relativeUtf8)
{
    if (relativeUtf8.find('\0') != std::string::npos)
        return false;
    std::string generic = relativeUtf8;
    // Both separators count, whatever the platform, so that a document behaves the same on all.
    std::replace(generic.begin(), generic.end(), '\\', '/');
    const fs::path p = utf8ToPath(generic);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory())
        return false;
    if (generic.size() >= 2 && generic[1] == ':')
        return false; // a drive, also on platforms without drives
    const fs::path normal = p.lexically_normal();
    return normal.empty() || *normal.begin() != "..";
}

std::optional<TitleTemplateSpec> parseTitleTemplateSpec(const fs::path& payloadDir)
{
    const fs::path meta = payloadDir / "meta.json";
    std::ifstream in(meta, std::ios::binary);
    if (!in) {
        spdlog::error("TitleTemplateSpec: cannot open meta '{}'", pathToUtf8(meta));
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseSpecFromMetaJson(parseDocument(text), payloadDir);
}

std::optional<TitleTemplateSpec> parseTitleTemplateSpecJson(const std::string& documentText, const fs::path& payloadDir)
{
    return parseSpecFromMetaJson(parseDocument(documentText), payloadDir);
}

std::shared_ptr<const TitleTemplateSpec> parseTitleFieldTexts(const fs::path& payloadDir)
{
    if (payloadDir.empty())
        return nullptr;
    static std::mutex mutex;
    static std::unordered_map<fs::path::string_type, std::shared_ptr<const TitleTemplateSpec>> cache;
    {
        std::lock_guard lock(mutex);
        if (const auto it = cache.find(payloadDir.native()); it != cache.end())
            return it->second;
    }
    auto spec = parseTitleTemplateSpec(payloadDir);
    if (!spec)
        return nullptr;
    auto shared = std::make_shared<const TitleTemplateSpec>(std::move(*spec));
    std::lock_guard lock(mutex);
    return cache.emplace(payloadDir.native(), std::move(shared)).first->second;
}

std::vector<std::uint32_t> collectTitleFieldRects(const TitleTemplateSpec& spec)
{
    std::unordered_map<std::int32_t, std::uint32_t> indexById;
    for (std::uint32_t i = 0; i < spec.titles.size(); ++i)
        indexById[spec.titles[i].id] = i;
    std::vector<std::uint32_t> order;
    std::unordered_set<std::int32_t> met;
    std::vector<const TitleLayoutNode*> stack { &spec.layout };
    while (!stack.empty()) {
        const TitleLayoutNode* node = stack.back();
        stack.pop_back();
        if (const auto it = indexById.find(node->id); it != indexById.end() && met.insert(node->id).second)
            order.push_back(it->second);
        for (auto c = node->elements.rbegin(); c != node->elements.rend(); ++c)
            stack.push_back(&*c);
    }
    for (std::uint32_t i = 0; i < spec.titles.size(); ++i) {
        if (!met.count(spec.titles[i].id))
            order.push_back(i);
    }
    return order;
}

} // namespace kx::tpl

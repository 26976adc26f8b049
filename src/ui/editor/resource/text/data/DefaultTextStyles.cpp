#include "ui/editor/resource/text/data/DefaultTextStyles.h"

#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <set>

namespace kx::text {

namespace {

DefaultTextPreset preset(std::int32_t titleType, const char* labelKey, const char* previewFile, double pointSize,
    std::int32_t alignment)
{
    DefaultTextPreset p;
    p.titleType = titleType;
    p.labelKey = labelKey;
    p.previewFile = previewFile;
    p.fontPointSize = pointSize;
    p.alignment = alignment;
    return p;
}

std::vector<DefaultTextPreset> buildPresets()
{
    std::vector<DefaultTextPreset> t;
    t.push_back(preset(7, "textpanel.default.plain", "plain_text.png", 18, 1));
    auto subtitle = preset(15, "textpanel.default.subtitleLeft", "subtitle_left.png", 17, 0);
    subtitle.templateMd5 = "00000000000000000000000000000015";
    subtitle.fontFamily.clear();
    subtitle.fontStyle.clear();
    t.push_back(subtitle);
    t.push_back(preset(8, "textpanel.default.topBottomLine", "top_bottom_line.png", 15, 1));
    auto underline = preset(13, "textpanel.default.leftUnderline", "left_underline.png", 17, 0);
    underline.underline = true;
    t.push_back(underline);
    auto hollow = preset(18, "textpanel.default.hollowOutText", "hollow_out_text.png", 50, 1);
    hollow.fontFamily.clear();
    hollow.fontStyle = "Bold";
    hollow.fillColor = 0xFF000000u;
    hollow.backgroundEnabled = true;
    t.push_back(hollow);
    auto frame = preset(19, "textpanel.default.photoFrame", "photo_frame.png", 20, 1);
    frame.backgroundColor = 0xFFFFFFFFu;
    frame.backgroundPaddingX = 4;
    frame.backgroundPaddingY = 8;
    t.push_back(frame);
    t.push_back(preset(20, "textpanel.default.lineMask", "line_mask.png", 12, 1));
    auto bubble = [](std::int32_t type, const char* key, const char* file) {
        auto b = preset(type, key, file, 18, 1);
        b.fillColor = 0xFF000000u;
        b.backgroundEnabled = true;
        b.backgroundColor = 0xFFFFFFFFu;
        b.backgroundRadius = 50;
        b.backgroundPaddingX = 4;
        b.backgroundPaddingY = 8;
        return b;
    };
    t.push_back(bubble(22, "textpanel.default.leftBubble", "left_bubble.png"));
    t.push_back(bubble(23, "textpanel.default.rightBubble", "right_bubble.png"));
    auto display = [](std::int32_t type, const char* key, const char* file, double size, std::int32_t align,
                       std::int32_t grid) {
        auto d = preset(type, key, file, size, align);
        d.fontStyle = "Bold";
        d.fontSource = 1;
        d.gridPosition = grid;
        return d;
    };
    t.push_back(display(4, "textpanel.default.timeH", "time_horzontal.png", 30, 0, 3));
    t.push_back(display(3, "textpanel.default.timeV", "time_vertical.png", 54, 1, 4));
    t.push_back(display(1, "textpanel.default.dateV", "date_vertical.png", 54, 1, 4));
    auto dateH = preset(2, "textpanel.default.dateH", "date_horzontal.png", 20, 0);
    dateH.fontSource = 2;
    dateH.gridPosition = 6;
    t.push_back(dateH);
    auto locationH = preset(6, "textpanel.default.locationH", "location_horzontal.png", 16, 0);
    locationH.text = "textpanel.default.locationPlaceholder";
    locationH.gridPosition = 3;
    t.push_back(locationH);
    auto locationV = preset(5, "textpanel.default.locationV", "location_vertical.png", 17, 1);
    locationV.text = "textpanel.default.locationPlaceholder";
    locationV.gridPosition = 4;
    t.push_back(locationV);
    return t;
}

FontChoice tableFont(const DefaultTextPreset& preset)
{
    return { QString::fromStdString(preset.fontFamily), QString::fromStdString(preset.fontStyle) };
}

void warnFallbackOnce(std::int32_t titleType, const char* reason)
{
    static std::set<std::int32_t> warned;
    if (warned.insert(titleType).second)
        spdlog::warn("resolvePresetFont: {}, falling back to table font for titleType {}", reason, titleType);
}

FontChoice loadDefaultTextFont(const DefaultTextPreset& preset)
{
    const QString root = resolveBuiltinAssetPath(QStringLiteral("DefaultText"));
    if (root.isEmpty()) {
        warnFallbackOnce(preset.titleType, "DefaultText asset root not staged");
        return tableFont(preset);
    }
    const FontChoice font = registerTemplateFont(toFsPath(root) / kDisplayFontFile);
    if (font.family.isEmpty()) {
        warnFallbackOnce(preset.titleType, "BebasNeueBold registration failed");
        return tableFont(preset);
    }
    return font;
}

} // namespace

const std::vector<DefaultTextPreset>& defaultTextPresets()
{
    static const std::vector<DefaultTextPreset> presets = buildPresets();
    return presets;
}

FontChoice resolvePresetFont(const DefaultTextPreset& preset, const QString& language)
{
    if (preset.fontSource == 1)
        return loadDefaultTextFont(preset);
    if (preset.fontSource == 2) {
        if (language.startsWith(QStringLiteral("zh"), Qt::CaseInsensitive))
            return tableFont(preset);
        return loadDefaultTextFont(preset);
    }
    return tableFont(preset);
}

} // namespace kx::text

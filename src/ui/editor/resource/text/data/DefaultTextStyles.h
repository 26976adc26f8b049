#pragma once
// The Default category of the Text tab: fifteen ready-made text styles, and the rules that pick
// each one's font.
#include "render/text/TemplateFontRegistry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx::text {

struct DefaultTextPreset {
    std::int32_t titleType = 7;
    std::string labelKey;
    std::string previewFile;
    bool shown = true;
    std::string templateMd5; // non-empty: inserted as that title template
    std::string text = "Input Title"; // a literal, or an i18n key starting with "textpanel."
    std::string fontFamily = "Inter";
    std::string fontStyle = "Medium";
    std::int32_t fontSource = 0; // 0 table font, 1 display font, 2 table font for Chinese else display
    double fontPointSize = 17.0;
    std::uint32_t fillColor = 0xFFFFFFFFu;
    std::uint32_t strokeColor = 0xFF000000u;
    double strokeWidth = 0.0;
    bool borderEnabled = false;
    std::int32_t alignment = 1;
    bool underline = false;
    bool backgroundEnabled = false;
    std::uint32_t backgroundColor = 0xFF000000u;
    std::int32_t backgroundRadius = 0;
    double backgroundPaddingX = 0.6;
    double backgroundPaddingY = 0.6;
    std::int32_t gridPosition = -1; // 0..8: a cell of the 3 x 3 canvas grid
    double posXNorm = 0.5;
    double posYNorm = 0.85;
};

// The fifteen presets in display order; built once, never changed.
const std::vector<DefaultTextPreset>& defaultTextPresets();

// The display font file of the "DefaultText" folder.
inline constexpr const char* kDisplayFontFile = "BebasNeueBold.otf";

// The preset's font for the UI language `language` ("zh_CN", "en"...).
FontChoice resolvePresetFont(const DefaultTextPreset& preset, const QString& language);

} // namespace kx::text

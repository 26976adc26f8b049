#pragma once

// The look of a text preset as the text panel hands it to the session for a new styled text item.

#include <QString>

#include <cstdint>

namespace kx {

struct TextStyleSnapshot {
    QString content;
    QString placeholder;
    QString fontFamily;
    QString fontStyle;
    double fontPointSize = 24.0;
    std::uint32_t fillColor = 0xFFFFFFFFu;
    std::uint32_t strokeColor = 0xFF000000u;
    double strokeWidth = 0.0;
    bool borderEnabled = false;
    bool underline = false;
    int alignment = 1;
    int letterSpacing = 0;
    bool backgroundEnabled = false;
    std::uint32_t backgroundColor = 0xFF000000u;
    int backgroundRadius = 0;
    double backgroundPaddingX = 0.6;
    double backgroundPaddingY = 0.6;
    int titleType = 0;
    double posXNorm = 0.5;
    double posYNorm = 0.85;
    int gridPosition = -1;
    double anchorPointX01 = 0.5;
    double anchorPointY01 = 0.5;
    std::int64_t dateIntervalMs = 0;
    int widthBehavior = 0;
    double widthNorm = 0.0;
};

} // namespace kx

#include "render/titles/TitleTextRaster.h"

#include "render/text/TextRasterizer.h"
#include "render/titles/TitleJsonValues.h"

#include <algorithm>
#include <cmath>

namespace kx::tpl {

TextRasterSpec makeTitleTextRasterSpec(const TitleTextSpec& field, double s, const std::string& fontFamily)
{
    const double p = field.fontPointSize;
    TextRasterSpec r;
    r.fontFamily = fontFamily;
    r.fontStyle.clear();
    r.fontPx = s * p;
    r.bold = field.bold;
    r.italic = field.italic;
    r.fillColor = field.textColor;
    r.strokeColor = field.strokeColor;
    r.strokeWidth = field.strokeWidth;
    r.strokeEnabled = field.borderEnabled;
    r.alignment = field.alignment;
    r.letterSpacing = json::roundToInt32(field.kern * s);
    r.extraLineSpacing = field.lineSpacing * s;
    r.maxLines = field.maxLines;
    r.shadowEnabled = field.shadowEnabled;
    r.shadowColor = field.shadowColor;
    r.shadowBlur = field.shadowBlur;
    r.shadowOffsetX = p > 0 ? field.shadowOffsetX * 10.0 / p : 0.0;
    r.shadowOffsetY = p > 0 ? field.shadowOffsetY * 10.0 / p : 0.0;
    r.backgroundEnabled = field.backgroundEnabled;
    r.backgroundColor = field.backgroundColor;
    r.backgroundRadius = field.backgroundRadius;
    r.backgroundPaddingX = field.backgroundPaddingX * s * (p / 20.0);
    r.backgroundPaddingY = field.backgroundPaddingY * s * (p / 20.0);
    r.backgroundOffsetX = field.backgroundOffsetX * s;
    r.backgroundOffsetY = field.backgroundOffsetY * s;
    r.textCase = field.textCase;
    r.collectCaretStops = field.typing.has_value();
    return r;
}

const RasterizedText* rasterizeTitleText(
    const TitleTextSpec& field, TextRasterSpec& spec, double s, TextRasterizer& rasterizer, std::string_view text)
{
    const double boxW = field.maxWidth > 0 ? field.maxWidth * s : 0.0;
    if (boxW > 0)
        spec.wrapWidth = static_cast<std::int32_t>(std::min(std::ceil(boxW), 2147483647.0));
    if (field.adjustsFontSizeToFit && boxW > 0) {
        const double boxH = field.maxHeight > 0 ? field.maxHeight * s : 0.0;
        const double baseFont = spec.fontPx;
        const double baseLine = spec.extraLineSpacing;
        const std::int32_t baseLetter = spec.letterSpacing;
        double f = 1.0;
        for (int trial = 0; trial < 8; ++trial) {
            TextRasterSpec t = spec;
            t.fontPx = baseFont * f;
            t.extraLineSpacing = baseLine * f;
            t.letterSpacing = json::roundToInt32(baseLetter * f);
            t.maxLines = 0;
            const RasterizedText* r = rasterizer.rasterize(text, t);
            if (!r)
                break;
            const double next = nextTitleFitFactor(f, titleFitOverflow(*r, boxW, boxH));
            if (next == f)
                break;
            f = next;
        }
        if (f < 1.0) {
            spec.fontPx = baseFont * f;
            spec.extraLineSpacing = baseLine * f;
            spec.letterSpacing = json::roundToInt32(baseLetter * f);
        }
    }
    return rasterizer.rasterize(text, spec);
}

double titleFitOverflow(const RasterizedText& r, double boxW, double boxH)
{
    double overflow = r.textWidth > boxW ? r.textWidth / boxW : 1.0;
    if (boxH > 0) {
        const double h = r.boxHeight > 0 ? r.boxHeight : r.height;
        if (h > boxH)
            overflow = std::max(overflow, h / boxH);
    }
    return overflow;
}

double nextTitleFitFactor(double f, double overflow)
{
    if (overflow <= 1.0 || f <= 0.2)
        return f;
    return std::max(0.2, f / overflow);
}

double initialTitleTemplateScale(double contentWidth, double contentHeight, double canvasWidth, double canvasHeight)
{
    if (!(contentWidth > 0 && contentHeight > 0 && canvasWidth > 0 && canvasHeight > 0))
        return 1.0;
    return std::min(1.0, std::min(canvasWidth / contentWidth, canvasHeight / contentHeight) * 0.8);
}

} // namespace kx::tpl

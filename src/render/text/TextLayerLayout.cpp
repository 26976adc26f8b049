#include "render/text/TextLayerLayout.h"

#include "render/text/TextRasterizer.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr double kDesignWidth = 375.0;

std::uint32_t opaque(std::uint32_t argb)
{
    return argb | 0xFF000000u;
}

} // namespace

double scaleToCanvasClamped(double value, double lo, double hi, int canvasW, double fallback)
{
    if (!std::isfinite(value))
        return fallback;
    const double v = value * (canvasW > 0 ? canvasW / kDesignWidth : 1.0);
    if (!std::isfinite(v))
        return fallback;
    if (v > hi)
        return hi;
    if (v < lo)
        return lo;
    return v;
}

int rasterFontPointSize(double size, int canvasW)
{
    return static_cast<int>(std::lround(scaleToCanvasClamped(size, 1.0, 1000.0, canvasW, 1000.0)));
}

int textWrapWidth(std::int32_t widthBehavior, double widthNorm, int canvasW, double widthScale)
{
    if (widthBehavior != 1 || canvasW <= 0)
        return 0;
    const double w = std::ceil(canvasW * widthNorm / std::max(widthScale, 0.01));
    if (!std::isfinite(w) || w <= 0.0)
        return 0;
    return w >= 2147483647.0 ? 2147483647 : static_cast<int>(w);
}

std::pair<int, int> textBoxPadding(double fontPx, double referencePx)
{
    const double f = std::min(1.0, 36.0 / std::max(referencePx, 1.0));
    return { static_cast<int>(std::lround(fontPx * 0.22 * f)), static_cast<int>(std::lround(fontPx * 0.28 * f)) };
}

TextRasterSpec TextRasterSpec::fromLayerText(const TextLayerStyle& t, int canvasW)
{
    TextRasterSpec s;
    s.fontFamily = t.fontFamily;
    s.fontStyle = t.fontStyle;
    s.fontPx = t.fontPointSize;
    s.bold = t.bold;
    s.italic = t.italic;
    s.underline = t.underline;
    s.fillColor = t.fillColor;
    s.strokeColor = t.strokeColor;
    s.strokeWidth = t.strokeWidth;
    s.strokeEnabled = t.borderEnabled;
    s.shadowEnabled = t.shadowEnabled;
    s.shadowColor = t.shadowColor;
    s.shadowBlur = t.shadowBlur;
    s.shadowOffsetX = t.shadowOffsetX;
    s.shadowOffsetY = t.shadowOffsetY;
    s.backgroundEnabled = t.backgroundEnabled;
    s.backgroundColor = t.backgroundColor;
    s.backgroundRadius = t.backgroundRadius;
    s.backgroundPaddingX = t.backgroundPaddingX;
    s.backgroundPaddingY = t.backgroundPaddingY;
    s.backgroundOffsetX = t.backgroundOffsetX;
    s.backgroundOffsetY = t.backgroundOffsetY;
    s.alignment = t.alignment;
    s.listStyle = t.listStyle;
    s.textCase = t.textCase;
    s.anchorBox = t.anchorBox;
    s.letterSpacing = t.letterSpacing;
    s.lineHeight = t.lineHeight;
    s.backgroundHugsText = t.hasCaptionTemplate;
    s.titleType = t.titleType;
    s.wrapWidth = textWrapWidth(t.widthBehavior, t.widthNorm, canvasW, 1.0);
    return s;
}

void TextRasterSpec::scaleToCanvas(int canvasW)
{
    double base = std::isfinite(fontPx) ? fontPx : 1.0;
    base = std::max(base, 1.0);
    fontPx = static_cast<double>(std::lround(scaleToCanvasClamped(base, 1.0, 1000.0, canvasW, 1000.0)));
    const double em = base / 20.0;
    backgroundPaddingX = scaleToCanvasClamped(backgroundPaddingX, 0.0, 1000.0, canvasW, 0.0) * em;
    backgroundPaddingY = scaleToCanvasClamped(backgroundPaddingY, 0.0, 1000.0, canvasW, 0.0) * em;
    backgroundOffsetX = scaleToCanvasClamped(backgroundOffsetX, -4096.0, 4096.0, canvasW, 0.0);
    backgroundOffsetY = scaleToCanvasClamped(backgroundOffsetY, -4096.0, 4096.0, canvasW, 0.0);
    designScale = canvasW > 0 ? canvasW / kDesignWidth : 1.0;
}

void TextRasterSpec::clearDecorations()
{
    fillColor = opaque(fillColor);
    strokeWidth = 0.0;
    strokeColor = 0;
    shadowColor = 0;
    shadowBlur = 0;
    shadowOffsetX = 0.0;
    shadowOffsetY = 0.0;
    backgroundEnabled = false;
    strokeEnabled = false;
    shadowEnabled = false;
}

TextRasterSpec buildTextRasterSpec(const TextLayerStyle& layerText, int canvasW, double widthScale)
{
    TextRasterSpec s = TextRasterSpec::fromLayerText(layerText, canvasW);
    s.wrapWidth = textWrapWidth(layerText.widthBehavior, layerText.widthNorm, canvasW, widthScale);
    s.scaleToCanvas(canvasW);
    return s;
}

TextRasterSpec buildTextRasterSpecForPreview(const TextLayerStyle& layerText, int canvasW)
{
    TextRasterSpec s = TextRasterSpec::fromLayerText(layerText, canvasW);
    s.scaleToCanvas(canvasW);
    s.strokeEnabled = false;
    s.shadowEnabled = false;
    s.strokeWidth = 0.0;
    s.strokeColor = 0;
    s.shadowColor = 0;
    s.shadowBlur = 0;
    s.shadowOffsetX = 0.0;
    s.shadowOffsetY = 0.0;
    s.fillColor = opaque(s.fillColor);
    return s;
}

bool layoutTextLayer(TextRasterizer& rasterizer, std::string_view text, const TextRasterSpec& spec, double fontPx,
    TextLayerBox& box, bool keepCentred)
{
    TextRasterSpec bare = spec;
    bare.clearDecorations();
    const RasterizedText* r = rasterizer.measure(text, bare);
    if (!r || r->width <= 0 || r->height <= 0)
        return false;
    const auto [padX, padY] = textBoxPadding(fontPx, fontPx);
    TextLayerBox out;
    if (bare.wrapWidth > 0 && r->textWidth < bare.wrapWidth) {
        out.width = r->width;
        out.offsetX = 0.0;
    } else {
        out.width = std::max(r->inkRight - r->inkLeft + 1, 1) + 2 * padX;
        out.offsetX = keepCentred ? 0.0 : (r->inkRight + r->inkLeft + 1) * 0.5 - r->width * 0.5;
    }
    out.height = std::max(r->inkBottom - r->inkTop + 1, 1) + 2 * padY;
    out.offsetY = keepCentred ? 0.0 : (r->inkBottom + r->inkTop + 1) * 0.5 - r->height * 0.5;
    box = out;
    return true;
}

std::vector<StyledTextRun> scaleTextRuns(const std::vector<StyledTextRun>& runs, double fontPx)
{
    std::vector<StyledTextRun> out;
    out.reserve(runs.size());
    for (const StyledTextRun& r : runs) {
        StyledTextRun c = r;
        c.offsetY = -r.offsetY * fontPx;
        out.push_back(c);
    }
    return out;
}

} // namespace kx

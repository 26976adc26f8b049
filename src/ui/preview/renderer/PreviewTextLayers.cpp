// Text layers of a live preview frame: plain texts and subtitles rasterised by the text
// rasteriser at a width stepped to the compose size, title templates composed by the title
// compositor, each placed on the canvas from its style's anchor, its transform and animation.
// The text being edited on the canvas is left out: the editor overlay shows it.
#include "ui/preview/renderer/PreviewRenderer.h"

#include "render/geometry/LayerGeometry.h"
#include "render/geometry/ViewMapping.h"
#include "render/text/TextLayerLayout.h"
#include "render/text/TextRasterizer.h"
#include "render/titles/TitleTemplateCompositor.h"
#include "render/geometry/SliceLayerTransform.h"
#include "ui/preview/renderer/TextLayerDecorations.h"

#include <QString>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr int kRasterWidthStep = 64;
constexpr int kMinRasterWidth = 640;
constexpr std::size_t kTextCacheCapacity = 64;
constexpr int kMaxTextureSide = 16384;
constexpr std::int32_t kKnockoutTitle = 18;
constexpr std::int32_t kFrameTitle = 19;
constexpr std::int32_t kBarsTitle = 20;
constexpr std::int32_t kLineByLineAnimation = 10;

std::string shortUuid(const std::string& uuid)
{
    return uuid.substr(0, 8);
}

int quarterTurnsOf(const CompositionLayer& l)
{
    return ((l.rotation % 4) + 4) % 4;
}

// The share of the raster's height down to the bottom of its `shown`-th line.
double revealedFraction(const RasterizedText& r, int shown)
{
    if (shown >= r.lineCount || r.height <= 0)
        return 1.0;
    double bottom = 0.0;
    if (shown >= 1 && static_cast<int>(r.lines.size()) >= shown)
        bottom = r.lines[static_cast<std::size_t>(shown - 1)].bottom;
    else
        bottom = r.inkTop + static_cast<double>(r.inkBottom + 1 - r.inkTop) * shown / r.lineCount;
    return std::clamp(bottom / r.height, 0.0, 1.0);
}

} // namespace

int textRasterWidth(int targetW, int composeW, int canvasW)
{
    if (composeW <= 0 || composeW >= canvasW || canvasW <= 0)
        return targetW;
    int x = static_cast<int>(std::lround(static_cast<double>(composeW) / canvasW * targetW));
    x = x < 1 ? kRasterWidthStep : (x + kRasterWidthStep - 1) / kRasterWidthStep * kRasterWidthStep;
    x = std::max(x, kMinRasterWidth);
    return std::min(targetW, x);
}

void PreviewRenderer::invalidateTextCaches()
{
    if (m_textRasterizer)
        m_textRasterizer->clearCache();
    if (m_titleCompositor)
        m_titleCompositor->invalidateFonts();
}

void PreviewRenderer::appendTexts(LayerStack& stack, int canvasW, int canvasH, int composeW, std::int64_t timeUs)
{
    // What the last frame's decorations and cropped rasters pointed at (that frame is composed).
    m_knockoutImages.clear();
    m_frameOverlayImages.clear();
    m_barOverlayImages.clear();
    m_croppedTextRasters.clear();
    if (m_layers.texts.empty())
        return;
    if (!m_textRasterizer)
        m_textRasterizer = std::make_unique<TextRasterizer>(kTextCacheCapacity);
    if (!m_titleCompositor)
        m_titleCompositor = std::make_unique<tpl::TitleTemplateCompositor>(kTextCacheCapacity);
    stack.texts.reserve(stack.texts.size() + m_layers.texts.size());
    beginTextTextureFrame();
    // The caches hand out pixels that a later insertion may evict: with more texts in the frame
    // than a cache holds, each item draws from a copy the frame owns.
    m_textFramePixels.clear();
    const bool copyPixels = m_layers.texts.size() >= kTextCacheCapacity;
    const auto framePixels = [&](const std::uint8_t* p, int w, int h) -> const std::uint8_t* {
        if (!copyPixels)
            return p;
        m_textFramePixels.emplace_back(p, p + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        return m_textFramePixels.back().data();
    };
    const LayerRect canvas { 0, 0, canvasW, canvasH };
    // Full-canvas decorations drawn under every text (frames and bars of some title types).
    std::vector<TextLayerItem> underlays;
    const auto decoration = [&](const QImage& image, const TextLayerItem& look) {
        TextLayerItem d;
        d.pixels = image.constBits();
        d.imageWidth = image.width();
        d.imageHeight = image.height();
        d.x = 0;
        d.y = 0;
        d.w = canvasW;
        d.h = canvasH;
        d.opacity = look.opacity;
        d.blendMode = look.blendMode;
        // The image is already in canvas space (a knockout is turned as its text): drawn upright.
        d.placement = neutralPlacement();
        return d;
    };

    for (std::size_t i = 0; i < m_layers.texts.size(); ++i) {
        const CompositionLayer* l = m_layers.texts[i];
        if (!l) {
            spdlog::warn("[RENDER-TEXT] null layer pointer in textLys -- skipping");
            continue;
        }
        if (!m_editingTextSliceUuid.empty() && l->uuid == m_editingTextSliceUuid)
            continue;
        spdlog::trace("[RENDER-STEP] text i={} uuid={} step=enter", i, shortUuid(l->uuid));

        const int q = quarterTurnsOf(*l);
        const bool odd = q % 2 == 1;
        const double angle = l->transform.rotationDeg + l->animState.rotationDeg;
        TextLayerItem item;
        item.placement.flipX = odd ? l->isFlip : l->isMirror;
        item.placement.flipY = odd ? l->isMirror : l->isFlip;
        item.placement.rotationDeg = static_cast<float>(q * 90 + angle);
        item.placement.quarterTurns = q;
        item.opacity = l->opacity * opacityFactorFor(l->uuid);
        item.mask = l->mask;
        item.secondMask = l->secondMask;
        item.blendMode = l->blendMode;

        if (!l->titleTemplateMd5.empty()) {
            const std::int64_t local = std::max<std::int64_t>(0, timeUs - l->startUs);
            const tpl::TitleFrameProvider frames
                = [this](const std::filesystem::path& path, std::int64_t t, bool loop) {
                      return m_templateImageCache.frameAt(path.wstring(), t, loop);
                  };
            const tpl::ComposedTitle* title = m_titleCompositor->compose(
                l->titleTemplateMd5, canvasW, canvasH, local, frames, l->titleTemplateTexts, l->titleTemplateJSON);
            if (!title || !title->pixels || title->width < 1 || title->height < 1) {
                spdlog::warn("[RENDER-TEXT] template compose empty uuid='{}' -- skipping", l->uuid);
                continue;
            }
            const LayerRect automatic { static_cast<int>(
                                            std::lround(canvasW * l->textStyle.posXNorm - title->width * 0.5)),
                static_cast<int>(std::lround(canvasH * l->textStyle.posYNorm - title->height * 0.5)), title->width,
                title->height };
            const LayerRect placed = layerTransformToCanvasQuad(canvas, automatic, toLayerTransform(l->transform));
            IntRect dst { placed.x, placed.y, placed.w, placed.h };
            if (angle != 0.0 || std::isnan(angle))
                dst = rotateRectAround(dst, angle);
            dst = applyLayerAnimation(dst, l->animState, canvasW, canvasH);
            if (dst.w < 1 || dst.h < 1) {
                spdlog::warn("[RENDER-TEXT] template degenerate dst rect uuid='{}' rect={}x{} -- skipping", l->uuid,
                    dst.w, dst.h);
                continue;
            }
            item.pixels = framePixels(title->pixels, title->width, title->height);
            item.imageWidth = title->width;
            item.imageHeight = title->height;
            item.x = dst.x;
            item.y = dst.y;
            item.w = dst.w;
            item.h = dst.h;
            if (angle != 0.0) {
                item.placement.unrotWidth = static_cast<int>(std::lround(placed.w * l->animState.scale));
                item.placement.unrotHeight = static_cast<int>(std::lround(placed.h * l->animState.scale));
            }
            stack.texts.push_back(std::move(item));
            spdlog::trace("[RENDER-STEP] text i={} uuid={} step=template-pushed dst={}x{} at {},{}", i,
                shortUuid(l->uuid), dst.w, dst.h, dst.x, dst.y);
            continue;
        }

        // Plain road: rasterise at a width stepped to the compose size, then scale to the canvas.
        if (l->content.empty())
            continue;
        const double scale = std::isfinite(l->transform.scale) ? l->transform.scale : 1.0;
        const int target = std::max(1, static_cast<int>(std::lround(std::max(scale, 0.05) * canvasW)));
        const int rasterW = textRasterWidth(target, composeW, canvasW);
        const TextRasterSpec spec = buildTextRasterSpec(l->textStyle, rasterW);
        spdlog::trace("[RENDER-STEP] text i={} uuid={} step=rasterize", i, shortUuid(l->uuid));
        // Per-word and per-line animations are not drawn; the runs carry the word styles.
        const std::vector<StyledTextRun> runs = scaleTextRuns(l->styledRuns, spec.fontPx);
        const RasterizedText* raster
            = m_textRasterizer->rasterize(l->content, spec, runs.empty() ? nullptr : &runs, nullptr);
        if (!raster || raster->width == 0 || raster->height == 0)
            continue;
        if (raster->pixels.empty()) {
            spdlog::warn("[RENDER-TEXT] rasterized buffer empty (w={} h={}) uuid={} -- skipping", raster->width,
                raster->height, l->uuid);
            continue;
        }
        TextLayerBox box;
        box.width = raster->width;
        box.height = raster->height;
        layoutTextLayer(*m_textRasterizer, l->content, spec, spec.fontPx, box, false);

        const double y = static_cast<double>(target) / rasterW;
        const int w = std::max(1, static_cast<int>(std::lround(raster->width * y)));
        const int h = std::max(1, static_cast<int>(std::lround(raster->height * y)));
        const double boxW = std::max(1.0, box.width * y);
        const double boxH = std::max(1.0, box.height * y);
        const double offX = box.offsetX * y;
        const double offY = box.offsetY * y;
        const TextLayerStyle& st = l->textStyle;
        TextAnchorStyle anchor;
        anchor.posX = st.posXNorm;
        anchor.alignX = st.anchorPointX01;
        anchor.posY = st.posYNorm;
        anchor.verticalMode = st.anchorBox;
        anchor.customVerticalFraction = st.anchorPointY01;
        LayerRect rect = computeTextAnchorRect(canvasW, canvasH, w, h, anchor, boxW, boxH, offX, offY);
        LayerTransform unscaled = toLayerTransform(l->transform);
        unscaled.scale = 1.0;
        rect = layerTransformToCanvasQuad(canvas, rect, unscaled);
        rect = computeTextCanvasRect(rect, st.anchorBox, st.posYNorm, canvasH, boxH, offY, st.anchorPointY01);
        IntRect dst { rect.x, rect.y, rect.w, rect.h };
        if (angle != 0.0 || std::isnan(angle))
            dst = rotateRectAround(dst, angle);
        dst = applyLayerAnimation(dst, l->animState, canvasW, canvasH);
        if (dst.w <= 0 || dst.h <= 0) {
            spdlog::warn("[RENDER-TEXT] degenerate dst rect uuid='{}' rect={}x{} -- skipping", l->uuid, dst.w, dst.h);
            continue;
        }

        // Decorations by title type.
        // A fill without alpha draws nothing (a knockout of it leaves nothing either).
        const std::int32_t titleType = (l->decorationColor >> 24) != 0 ? l->textStyle.titleType : 0;
        if (titleType == kKnockoutTitle && l->knockout) {
            m_knockoutImages.push_back(
                makeKnockoutDecoration(canvasW, canvasH, l->decorationColor, raster->pixels.data(), raster->width,
                    raster->height, IntRect { rect.x, rect.y, rect.w, rect.h }, l->transform.rotationDeg));
            stack.texts.push_back(decoration(m_knockoutImages.back(), item));
            continue; // the knockout replaces the text
        }
        if (titleType == kFrameTitle) {
            m_frameOverlayImages.push_back(makeFrameDecoration(canvasW, canvasH, l->decorationColor));
            underlays.push_back(decoration(m_frameOverlayImages.back(), item));
            underlays.back().opacity = l->opacity;
        } else if (titleType == kBarsTitle) {
            m_barOverlayImages.push_back(makeBarsDecoration(canvasW, canvasH, l->decorationColor));
            underlays.push_back(decoration(m_barOverlayImages.back(), item));
            underlays.back().opacity = l->opacity;
        }

        if (dst.x >= canvasW || dst.y >= canvasH || dst.x + dst.w <= 0 || dst.y + dst.h <= 0)
            continue; // wholly off the canvas

        item.pixels = framePixels(raster->pixels.data(), raster->width, raster->height);
        if (raster->width <= kMaxTextureSide && raster->height <= kMaxTextureSide)
            item.texture
                = acquireTextTexture(textRasterCacheKey(l->content, spec, runs.empty() ? nullptr : &runs, nullptr),
                    raster->pixels.data(), raster->width, raster->height);
        item.imageWidth = raster->width;
        item.imageHeight = raster->height;
        item.x = dst.x;
        item.y = dst.y;
        item.w = dst.w;
        item.h = dst.h;
        if (angle != 0.0) {
            item.placement.unrotWidth = static_cast<int>(std::lround(rect.w * l->animState.scale));
            item.placement.unrotHeight = static_cast<int>(std::lround(rect.h * l->animState.scale));
        }
        // Line-by-line subtitles show their lines one turn after another, through a mask that
        // keeps the lines shown so far.
        if (l->subtitleAnimation && l->subtitleAnimation->type == kLineByLineAnimation && raster->lineCount > 1) {
            const int shown = revealedLineCount(raster->lineCount, l->subtitleAnimation->interval, timeUs - l->startUs);
            const MaskModel reveal = lineRevealMask(revealedFraction(*raster, shown));
            if (isMaskKindActive(reveal.type)) {
                if (!isMaskKindActive(item.mask.type))
                    item.mask = reveal;
                else
                    item.secondMask = reveal;
            }
        }
        // A raster too large for a texture keeps only the part that lands on the canvas.
        if ((raster->width > kMaxTextureSide || raster->height > kMaxTextureSide) && item.pixels
            && item.placement.rotationDeg == 0.0f && !item.placement.flipX && !item.placement.flipY
            && item.placement.unrotWidth == 0 && item.placement.unrotHeight == 0 && !isMaskKindActive(item.mask.type)
            && !isMaskKindActive(item.secondMask.type) && item.blendMode == 0) {
            std::vector<std::uint8_t> part;
            const std::optional<CroppedRaster> cropped
                = cropRasterToCanvas(item.pixels, item.imageWidth, item.imageHeight, dst, canvasW, canvasH, part);
            if (!cropped)
                continue;
            if (cropped->width <= kMaxTextureSide && cropped->height <= kMaxTextureSide) {
                m_croppedTextRasters.push_back(std::move(part));
                item.pixels = m_croppedTextRasters.back().data();
                item.imageWidth = cropped->width;
                item.imageHeight = cropped->height;
                item.x = cropped->x;
                item.y = cropped->y;
                item.w = cropped->w;
                item.h = cropped->h;
            }
        }
        stack.texts.push_back(std::move(item));
        spdlog::trace("[RENDER-STEP] text i={} uuid={} step=pushed dst={}x{} at {},{}", i, shortUuid(l->uuid), dst.w,
            dst.h, dst.x, dst.y);
    }
    stack.texts.insert(
        stack.texts.begin(), std::make_move_iterator(underlays.begin()), std::make_move_iterator(underlays.end()));
}

} // namespace kx

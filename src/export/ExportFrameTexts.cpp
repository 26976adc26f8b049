// Title templates and text canvas decorations of an export frame: a template is composed by the
// shared title-template compositor at the text's local time and placed centred on its anchor;
// the cut-out (18, with its background on), photo-frame (19) and letterbox (20) presets make a
// canvas-sized plate in the text's background colour.

#include "export/ExportFrameAssembly.h"

#include "render/geometry/LayerGeometry.h"
#include "render/text/TextDecorations.h"
#include "render/text/TextRasterSpec.h"
#include "render/titles/TitleTemplateCompositor.h"

#include <QImage>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

inline constexpr std::int32_t kTitleCutout = 18;
inline constexpr std::int32_t kTitlePhotoFrame = 19;
inline constexpr std::int32_t kTitleLetterbox = 20;

// Rows of premultiplied R G B A bytes of `image`, or nothing for a null image.
std::vector<std::uint8_t> premultipliedRgba(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const auto rowBytes = static_cast<std::size_t>(rgba.width()) * 4;
    std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(out.data() + rowBytes * static_cast<std::size_t>(y), rgba.constScanLine(y), rowBytes);
    return out;
}

} // namespace

const std::uint8_t* ExportFrameAssembler::keepPixels(std::vector<std::uint8_t> pixels)
{
    m_textPixels.push_back(std::move(pixels));
    return m_textPixels.back().data();
}

bool ExportFrameAssembler::addTitleTemplate(const ExportSegment& seg, std::int64_t t, LayerStack& stack)
{
    const int W = m_config.width;
    const int H = m_config.height;
    const tpl::ComposedTitle* title = nullptr;
    if (m_titles) {
        const std::int64_t local = std::max<std::int64_t>(0, t - seg.timelineStartUs);
        const tpl::TitleFrameProvider frames = [this](const std::filesystem::path& path, std::int64_t at, bool loop) {
            return m_templateImages.frameAt(path.wstring(), at, loop);
        };
        title = m_titles->compose(
            seg.titleTemplateMd5, W, H, local, frames, seg.titleTemplateTexts, seg.titleTemplateJSON);
    }
    if (!title || !title->pixels || title->width < 1 || title->height < 1) {
        spdlog::warn("ExportPipeline: template seg[{}] compose empty (skipping)", seg.uuid);
        return false;
    }
    const LayerRect canvas { 0, 0, W, H };
    const LayerRect automatic { static_cast<int>(std::lround(W * seg.posXNorm - title->width * 0.5)),
        static_cast<int>(std::lround(H * seg.posYNorm - title->height * 0.5)), title->width, title->height };
    const LayerRect placed = layerTransformToCanvasQuad(canvas, automatic, exportLayerTransform(seg.transform));
    const double angle = seg.transform.rotationDeg;
    IntRect dst { placed.x, placed.y, placed.w, placed.h };
    if (angle != 0.0)
        dst = rotateRectAround(dst, angle);
    if (dst.w < 1 || dst.h < 1)
        return false;
    // Copied: the compositor's record lives only until a later compose evicts it.
    const auto bytes = static_cast<std::size_t>(title->width) * static_cast<std::size_t>(title->height) * 4;
    TextLayerItem item;
    item.pixels = keepPixels(std::vector<std::uint8_t>(title->pixels, title->pixels + bytes));
    item.imageWidth = title->width;
    item.imageHeight = title->height;
    item.x = dst.x;
    item.y = dst.y;
    item.w = dst.w;
    item.h = dst.h;
    item.placement.flipX = seg.mirror;
    item.placement.flipY = seg.flip;
    if (angle != 0.0) {
        item.placement.rotationDeg = static_cast<float>(angle);
        item.placement.unrotWidth = placed.w;
        item.placement.unrotHeight = placed.h;
    }
    item.opacity = std::clamp(seg.opacity, 0.0f, 1.0f);
    item.mask = seg.mask;
    item.secondMask = seg.secondMask;
    item.blendMode = seg.blendMode;
    stack.texts.push_back(item);
    return true;
}

bool ExportFrameAssembler::addTextDecoration(
    const ExportSegment& seg, const RasterizedText& raster, const TextLayerItem& textItem, LayerStack& stack)
{
    const int W = m_config.width;
    const int H = m_config.height;
    QImage plate;
    const bool cutout = seg.titleType == kTitleCutout && seg.backgroundEnabled;
    if (cutout) {
        // The raster is punched out at the text's unrotated rectangle, turned as the text is.
        double x = textItem.x;
        double y = textItem.y;
        double w = textItem.w;
        double h = textItem.h;
        const double angle = textItem.placement.rotationDeg;
        if (angle != 0.0f && textItem.placement.unrotWidth > 0 && textItem.placement.unrotHeight > 0) {
            x += (w - textItem.placement.unrotWidth) / 2.0;
            y += (h - textItem.placement.unrotHeight) / 2.0;
            w = textItem.placement.unrotWidth;
            h = textItem.placement.unrotHeight;
        }
        plate = makeCutoutPlate(raster, seg.backgroundColor, W, H, x, y, w, h, angle);
    } else if (seg.titleType == kTitlePhotoFrame)
        plate = makeFramePlate(seg.backgroundColor, W, H);
    else if (seg.titleType == kTitleLetterbox)
        plate = makeLetterboxPlate(seg.backgroundColor, W, H);
    else
        return false;
    std::vector<std::uint8_t> pixels = premultipliedRgba(plate);
    if (pixels.empty() || plate.width() != W || plate.height() != H) {
        spdlog::warn(
            "ExportPipeline: text seg[{}] decoration of title type {} could not be drawn", seg.uuid, seg.titleType);
        return false; // the plain text still shows
    }
    TextLayerItem item;
    item.pixels = keepPixels(std::move(pixels));
    item.imageWidth = W;
    item.imageHeight = H;
    item.w = W;
    item.h = H;
    item.opacity = textItem.opacity;
    item.blendMode = seg.blendMode;
    if (cutout) {
        stack.texts.push_back(item); // in place of the plain text
        return true;
    }
    m_decorations.push_back(item);
    return false;
}

} // namespace kx

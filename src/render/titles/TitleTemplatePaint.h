#pragma once

// Painting of one laid-out title template onto a transparent premultiplied canvas: images
// (files, SVG drawings at their box size, frames of animated images from the caller, stretched
// pictures with fixed caps) and the already rasterized texts with their effects over time.

#include "render/text/TextRasterSpec.h"
#include "render/titles/TitleTemplateLayout.h"
#include "render/titles/TitleTemplateSpec.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <unordered_map>

class QPainter;

namespace kx::tpl {

// The frame of an animated template image at a time; a null image when it cannot be decoded.
using TitleFrameProvider = std::function<QImage(const std::filesystem::path& path, std::int64_t timeUs, bool loop)>;

// Title id -> raster; the rasters must outlive the painting.
using TitleRasterTable = std::unordered_map<std::int32_t, const RasterizedText*>;

struct TitlePaintInputs {
    const TitleTemplateSpec* spec = nullptr;
    const TitleLayoutResult* layout = nullptr;
    const TitleRasterTable* mainRasters = nullptr;
    const TitleRasterTable* ktvRasters = nullptr;
    const TitleRasterTable* bubbleRasters = nullptr;
    double pixelScale = 1.0;
    std::int32_t contentWidth = 1;
    std::int32_t contentHeight = 1;
    std::int32_t padX = 0;
    std::int32_t padY = 0;
    std::int32_t bubbleRise = 0;
    std::int64_t timeUs = 0;
    TitleFrameProvider frameProvider; // may be empty
};

// (contentWidth + 2 padX) x (contentHeight + 2 padY) in Format_RGBA8888_Premultiplied; items
// that cannot be drawn are logged and left out.
QImage paintTemplate(const TitlePaintInputs& in);

// An SVG rendered at `targetSize` (when at least 1 x 1 and the drawing is valid), else the file
// through QImage's loader; null when nothing loads.
QImage loadStaticImage(const std::filesystem::path& path, QSizeF targetSize);

// Draws `picture` into `target` keeping the caps (design units, against the reference size in
// design units) at their scaled size and stretching the edges and the centre.
void drawNinePatch(QPainter& painter, const QImage& picture, const QRectF& target, double capLeft, double capTop,
    double capRight, double capBottom, double referenceWidth, double referenceHeight, double pixelScale);

} // namespace kx::tpl

#include "render/titles/TitleTemplatePaint.h"

#include "render/titles/TitleEffects.h"
#include "utils/Paths.h"

#include <QPainter>
#include <QSvgRenderer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kx::tpl {

namespace {

bool hasSvgSuffix(const std::filesystem::path& path)
{
    std::string ext = pathToUtf8(path.extension());
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".svg";
}

void paintImageItem(
    QPainter& painter, const TitlePaintInputs& in, const TitleImageSpec& image, const TitleLayoutItem& item)
{
    const double s = in.pixelScale;
    const std::string pathText = pathToUtf8(image.path);
    QImage picture;
    if (image.animated && in.frameProvider) {
        picture = in.frameProvider(image.path, in.timeUs, image.loop);
        if (picture.isNull()) {
            spdlog::warn(
                "TitleTemplateCompositor: animated frame decode failed for '{}', falling back to static", pathText);
            picture = image.path.empty() ? QImage() : QImage(toQString(image.path));
        }
    } else {
        picture = loadStaticImage(image.path, QSizeF(item.width * s, item.height * s));
    }
    if (picture.isNull()) {
        spdlog::warn("TitleTemplateCompositor: failed to load image '{}'", pathText);
        return;
    }
    const QRectF target(item.x * s, item.y * s, item.width * s, item.height * s);
    QPointF offset;
    double opacity = 1.0;
    if (image.keyframeAnimation) {
        TitleImageAdjustment a = adjustKeyframedImage(
            *image.keyframeAnimation, picture, target, in.timeUs, in.contentWidth, in.contentHeight);
        picture = std::move(a.picture);
        opacity = a.opacity;
        offset = a.offset;
    }
    painter.save();
    if (offset.x() != 0 || offset.y() != 0)
        painter.translate(offset);
    if (opacity < 1.0)
        painter.setOpacity(painter.opacity() * opacity);
    const TitleInsets& caps = image.resizeCapPadding;
    if (caps.left > 0 || caps.top > 0 || caps.right > 0 || caps.bottom > 0) {
        drawNinePatch(painter, picture, target, caps.left, caps.top, caps.right, caps.bottom, item.naturalWidth,
            item.naturalHeight, s);
    } else {
        painter.drawImage(target, picture);
    }
    painter.restore();
}

const RasterizedText* lookup(const TitleRasterTable* table, std::int32_t id)
{
    if (!table)
        return nullptr;
    const auto it = table->find(id);
    return it == table->end() ? nullptr : it->second;
}

void paintTextItem(QPainter& painter, const TitlePaintInputs& in, const RasterizedText& raster,
    const TitleTextSpec* title, const TitleLayoutItem& item)
{
    const double s = in.pixelScale;
    const QImage image = wrapRaster(raster);
    if (image.isNull())
        return;
    const QPointF p(item.x * s + (item.naturalWidth * s - raster.width) / 2.0,
        item.y * s + (item.naturalHeight * s - raster.height) / 2.0);
    if (title) {
        if (title->bubbling) {
            paintBubbling(painter, raster, lookup(in.bubbleRasters, item.refId), p, *title->bubbling,
                title->backgroundEnabled, in.bubbleRise, in.timeUs);
            return;
        }
        if (title->ktv) {
            paintKtvWipe(painter, raster, lookup(in.ktvRasters, item.refId), p, in.timeUs);
            return;
        }
        if (title->typing) {
            bool anyStop = false;
            for (const RasterizedTextLine& line : raster.lines)
                anyStop = anyStop || !line.caretX.empty();
            if (anyStop) {
                paintTyping(painter, raster, p, *title->typing, in.timeUs);
                return;
            }
        }
        if (title->keyframeAnimation) {
            paintKeyframedText(
                painter, image, p, *title->keyframeAnimation, in.timeUs, in.contentWidth, in.contentHeight);
            return;
        }
    }
    painter.drawImage(p, image);
}

} // namespace

QImage loadStaticImage(const std::filesystem::path& path, QSizeF targetSize)
{
    if (path.empty())
        return {};
    const QString file = toQString(path);
    if (hasSvgSuffix(path) && targetSize.width() >= 1 && targetSize.height() >= 1) {
        QSvgRenderer renderer(file);
        if (renderer.isValid()) {
            const int w = static_cast<int>(std::ceil(targetSize.width()));
            const int h = static_cast<int>(std::ceil(targetSize.height()));
            QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
            if (!image.isNull()) {
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                renderer.render(&painter, QRectF(0, 0, w, h));
                painter.end();
                return image;
            }
        } else {
            spdlog::warn("TitleTemplateCompositor: invalid SVG '{}'", pathToUtf8(path));
        }
    }
    return QImage(file);
}

void drawNinePatch(QPainter& painter, const QImage& picture, const QRectF& target, double capLeft, double capTop,
    double capRight, double capBottom, double referenceWidth, double referenceHeight, double pixelScale)
{
    if (picture.width() == 0 || picture.height() == 0 || !(referenceWidth > 0) || !(referenceHeight > 0)) {
        painter.drawImage(target, picture);
        return;
    }
    double left = capLeft * pixelScale;
    double right = capRight * pixelScale;
    if (left + right > 0 && left + right > target.width()) {
        const double k = target.width() / (left + right);
        left *= k;
        right *= k;
    }
    double top = capTop * pixelScale;
    double bottom = capBottom * pixelScale;
    if (top + bottom > 0 && top + bottom > target.height()) {
        const double k = target.height() / (top + bottom);
        top *= k;
        bottom *= k;
    }
    const double W = picture.width();
    const double H = picture.height();
    const double sx[4] = { 0, capLeft / referenceWidth * W, W - capRight / referenceWidth * W, W };
    const double sy[4] = { 0, capTop / referenceHeight * H, H - capBottom / referenceHeight * H, H };
    const double r = target.left() + target.width();
    const double b = target.top() + target.height();
    const double dx[4] = { target.left(), target.left() + left, r - right, r };
    const double dy[4] = { target.top(), target.top() + top, b - bottom, b };
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF src(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            const QRectF dst(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0)
                continue;
            painter.drawImage(dst, picture, src);
        }
    }
}

QImage paintTemplate(const TitlePaintInputs& in)
{
    QImage canvas(in.contentWidth + 2 * in.padX, in.contentHeight + 2 * in.padY, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return canvas;
    canvas.fill(Qt::transparent);
    if (!in.spec || !in.layout)
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (in.padX > 0 || in.padY > 0)
        painter.translate(in.padX, in.padY);
    std::unordered_map<std::int32_t, const TitleImageSpec*> imagesById;
    std::unordered_map<std::int32_t, const TitleTextSpec*> titlesById;
    for (const TitleImageSpec& i : in.spec->images)
        imagesById.emplace(i.id, &i);
    for (const TitleTextSpec& t : in.spec->titles)
        titlesById.emplace(t.id, &t);
    for (const TitleLayoutItem& item : in.layout->items) {
        if (const auto it = imagesById.find(item.refId); it != imagesById.end()) {
            paintImageItem(painter, in, *it->second, item);
            continue;
        }
        const RasterizedText* raster = lookup(in.mainRasters, item.refId);
        if (!raster) {
            spdlog::warn("TitleTemplateCompositor: unknown refId={} in layout result", item.refId);
            continue;
        }
        const auto t = titlesById.find(item.refId);
        paintTextItem(painter, in, *raster, t == titlesById.end() ? nullptr : t->second, item);
    }
    painter.end();
    return canvas;
}

} // namespace kx::tpl

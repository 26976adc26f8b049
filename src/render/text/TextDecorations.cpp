#include "render/text/TextDecorations.h"

#include "utils/Paths.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace kx {

namespace {

QColor colorFromArgb(std::uint32_t argb)
{
    return QColor::fromRgba(argb);
}

QImage plateImage(std::uint32_t argb, int width, int height)
{
    QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_RGBA8888_Premultiplied);
    if (!img.isNull())
        img.fill(colorFromArgb(argb));
    return img;
}

void clearRect(QImage& img, const QRectF& r)
{
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(r, Qt::transparent);
}

struct DecorationCache {
    QMutex mutex;
    QString folderOverride;
    std::map<QString, QImage> images;
};

DecorationCache& decorationCache()
{
    static DecorationCache cache;
    return cache;
}

} // namespace

QImage makeLetterboxPlate(std::uint32_t argb, int width, int height)
{
    QImage img = plateImage(argb, width, height);
    if (img.isNull())
        return img;
    const double w = img.width();
    const double h = img.height();
    const double bar = std::max((h - w / 2.5) * 0.5, 0.0);
    if (h - 2.0 * bar > 0.0)
        clearRect(img, QRectF(0.0, bar, w, h - 2.0 * bar));
    return img;
}

QImage makeFramePlate(std::uint32_t argb, int width, int height)
{
    QImage img = plateImage(argb, width, height);
    if (img.isNull())
        return img;
    const double w = img.width();
    const double h = img.height();
    const double t = std::max(std::min(w, h) * 0.12, 1.0);
    if (w - 2.0 * t > 0.0 && h - 2.0 * t > 0.0)
        clearRect(img, QRectF(t, t, w - 2.0 * t, h - 2.0 * t));
    return img;
}

QImage makeCutoutPlate(const RasterizedText& raster, std::uint32_t argb, int canvasW, int canvasH, double x, double y,
    double w, double h, double rotationDeg)
{
    QImage img = plateImage(argb, canvasW, canvasH);
    if (img.isNull() || raster.pixels.empty() || raster.width <= 0 || raster.height <= 0 || !(w > 0.0) || !(h > 0.0))
        return img;
    if (raster.pixels.size() < static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height) * 4)
        return img;
    const QImage text(
        raster.pixels.data(), raster.width, raster.height, raster.width * 4, QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    QTransform t;
    t.translate(x + w / 2.0, y + h / 2.0);
    if (rotationDeg != 0.0)
        t.rotate(rotationDeg);
    t.translate(-w / 2.0, -h / 2.0);
    p.setTransform(t);
    p.drawImage(QRectF(0.0, 0.0, w, h), text);
    return img;
}

namespace text_detail {

const QImage& cachedDecorationImage(const QString& name)
{
    DecorationCache& cache = decorationCache();
    QMutexLocker lock(&cache.mutex);
    if (const auto it = cache.images.find(name); it != cache.images.end())
        return it->second;
    QString path;
    if (!cache.folderOverride.isEmpty()) {
        const QString candidate = QDir(cache.folderOverride).filePath(name);
        if (QFileInfo::exists(candidate))
            path = candidate;
    } else {
        path = media::builtinAssetPath(QString::fromLatin1(kDecorationFolder), name);
    }
    QImage img;
    if (!path.isEmpty())
        img.load(path);
    if (img.isNull())
        spdlog::error("TextRasterizer: failed to load decoration asset '{}'", name.toStdString());
    else
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return cache.images.emplace(name, std::move(img)).first->second;
}

void setDecorationAssetFolder(const QString& folder)
{
    DecorationCache& cache = decorationCache();
    QMutexLocker lock(&cache.mutex);
    cache.folderOverride = folder;
    cache.images.clear();
}

QImage tintImage(const QImage& source, std::uint32_t argb)
{
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(0, 0, source);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), colorFromArgb(argb));
    return out;
}

bool drawBubble(QPainter& painter, int titleType, const QRectF& target, std::uint32_t argb)
{
    const QImage& asset = cachedDecorationImage(
        titleType == 22 ? QStringLiteral("bubble_left.png") : QStringLiteral("bubble_right.png"));
    if (asset.isNull())
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, tintImage(asset, argb));
    painter.restore();
    return true;
}

void drawThreeSlice(QPainter& painter, const QImage& image, const QRectF& rect, int core)
{
    if (image.isNull() || rect.isEmpty() || image.height() <= 0)
        return;
    const double iw = image.width();
    const double ih = image.height();
    const double cw = std::min(rect.width(), rect.height() / ih * core);
    const double side = (rect.width() - cw) / 2.0;
    if (side > 0.0) {
        painter.drawImage(QRectF(rect.left(), rect.top(), side, rect.height()), image, QRectF(iw * 0.1, 0.0, 2.0, ih));
        painter.drawImage(QRectF(rect.left() + side + cw, rect.top(), side, rect.height()), image,
            QRectF(iw * 0.9 - 2.0, 0.0, 2.0, ih));
    }
    painter.drawImage(
        QRectF(rect.left() + side, rect.top(), cw, rect.height()), image, QRectF(iw * 0.5 - core * 0.5, 0.0, core, ih));
}

void drawPresetDecorations(QPainter& painter, int titleType, const QRectF& block, double em, const TextRasterSpec& spec)
{
    if (titleType == 8) {
        const QImage& asset = cachedDecorationImage(QStringLiteral("top_bottom_line_glyph.png"));
        if (asset.isNull())
            return;
        const QImage tinted = tintImage(asset, spec.fillColor);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const double d = em * 0.6;
        const double g = em * 0.35;
        const double t = em * 0.5;
        const int core = static_cast<int>(asset.width() * 0.14);
        drawThreeSlice(painter, tinted, QRectF(block.left() - d, block.top() - g - t, block.width() + 2 * d, t), core);
        drawThreeSlice(painter, tinted, QRectF(block.left() - d, block.bottom() + g, block.width() + 2 * d, t), core);
        painter.restore();
    } else if (titleType == 6) {
        const QImage& asset = cachedDecorationImage(QStringLiteral("location_pin.png"));
        if (asset.isNull() || asset.height() <= 0)
            return;
        const double pinH = spec.designScale * 13.0;
        const double pinW = static_cast<double>(asset.width()) / asset.height() * pinH;
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(block.left() - spec.designScale * 3.0 - pinW,
                              block.top() + (block.height() - pinH) / 2.0, pinW, pinH),
            tintImage(asset, spec.fillColor));
        painter.restore();
    }
}

} // namespace text_detail

} // namespace kx

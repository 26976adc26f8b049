// SVG thumbnails rendered by Qt SVG onto a transparent background at the exact target size.
#include "core/thumbnails/ThumbnailInternal.h"
#include "core/thumbnails/ThumbnailSizing.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <spdlog/spdlog.h>

namespace kx::thumbnails {
namespace {

// The file's bytes without a UTF-8 byte order mark and leading blank space, which some
// exporters write and the SVG parser rejects before the root element.
QByteArray readSvgBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    qsizetype skip = 0;
    while (skip < bytes.size()
        && (bytes[skip] == ' ' || bytes[skip] == '\t' || bytes[skip] == '\n' || bytes[skip] == '\r')) {
        ++skip;
    }
    bytes.remove(0, skip);
    return bytes;
}

// Loads the renderer and returns its default size with non-positive sides replaced by w or h.
bool loadRenderer(QSvgRenderer& renderer, const QString& path, int w, int h, QSize& size)
{
    const QByteArray bytes = readSvgBytes(path);
    if (bytes.isEmpty() || !renderer.load(bytes)) {
        renderer.load(path);
    }
    if (!renderer.isValid()) {
        SPDLOG_ERROR("Thumbnail: failed to load SVG '{}'", path.toStdString());
        return false;
    }
    size = renderer.defaultSize();
    if (size.width() <= 0) {
        size.setWidth(w);
    }
    if (size.height() <= 0) {
        size.setHeight(h);
    }
    return true;
}

QImage render(QSvgRenderer& renderer, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, width, height));
    painter.end();
    return image;
}

} // namespace

bool isSvgPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".svg")) || lower.endsWith(QLatin1String(".svgz"));
}

QImage loadSvgThumbnailImage(const QString& path, int w, int h)
{
    if (w < 1 || h < 1) {
        return {};
    }
    QSvgRenderer renderer;
    QSize size;
    if (!loadRenderer(renderer, path, w, h, size)) {
        return {};
    }
    const auto cell = cellRule(size.width(), size.height(), w, h);
    if (!cell) {
        return {};
    }
    QImage image = render(renderer, cell->width, cell->height);
    if (image.isNull() || (cell->width == w && cell->height == h)) {
        return image;
    }
    return image.copy(cell->x0, cell->y0, w, h);
}

QImage loadSvgThumbnailImageFit(const QString& path, int w, int h)
{
    if (w < 1 || h < 1) {
        return {};
    }
    QSvgRenderer renderer;
    QSize size;
    if (!loadRenderer(renderer, path, w, h, size)) {
        return {};
    }
    const auto fit = fitRule(size.width(), size.height(), w, h);
    if (!fit) {
        return {};
    }
    return render(renderer, fit->width, fit->height);
}

} // namespace kx::thumbnails

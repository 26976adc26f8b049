#include "ui/editor/resource/elements/data/MockupBaker.h"

#include <QPainter>
#include <QSvgRenderer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx::elements {

namespace {

bool isSlot(const FlowFrameElement& e)
{
    return e.type == 0 || e.type == 4;
}

} // namespace

const QImage& maskPlaceholder()
{
    static const QImage photo = [] {
        QImage image(QString::fromLatin1(kMockupSamplePhoto));
        if (image.isNull())
            spdlog::error("elements: mockup mask placeholder '{}' failed to load", kMockupSamplePhoto);
        return image;
    }();
    return photo;
}

QImage placeholderInShape(const QString& shapeSvg, QSize size)
{
    if (size.isEmpty())
        return {};
    QSvgRenderer renderer(shapeSvg.toUtf8());
    if (!renderer.isValid()) {
        spdlog::warn("elements: mockup mask element carries unrenderable svg, skipping it");
        return {};
    }
    const QImage& sample = maskPlaceholder();
    if (sample.isNull())
        return {};
    const QImage scaled = sample.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int dx = (scaled.width() - size.width()) / 2;
    const int dy = (scaled.height() - size.height()) / 2;
    QImage photo
        = scaled.copy(dx, dy, size.width(), size.height()).convertToFormat(QImage::Format_ARGB32_Premultiplied);

    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing, true);
        renderer.render(&p, QRectF(0, 0, size.width(), size.height()));
    }
    QPainter p(&photo);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, shape);
    p.end();
    return photo;
}

QImage bakeMockup(const FlowFrameManifest& manifest, const QHash<QString, QString>* localImages, int longEdge, int part)
{
    if (!(manifest.width > 0) || !(manifest.height > 0) || manifest.elements.empty() || longEdge <= 0)
        return {};
    const auto& layers = manifest.elements;
    const auto firstSlotIt = std::find_if(layers.begin(), layers.end(), isSlot);
    const auto firstSlot = static_cast<std::size_t>(firstSlotIt - layers.begin());

    const double k = longEdge / std::max(manifest.width, manifest.height);
    const int canvasW = std::max(1, static_cast<int>(std::lround(manifest.width * k)));
    const int canvasH = std::max(1, static_cast<int>(std::lround(manifest.height * k)));
    QImage canvas(canvasW, canvasH, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    for (std::size_t j = 0; j < layers.size(); ++j) {
        const FlowFrameElement& layer = layers[j];
        const QRectF rect((layer.centerX - layer.width * 0.5) * k, (layer.centerY - layer.height * 0.5) * k,
            layer.width * k, layer.height * k);
        if (rect.isEmpty())
            continue;
        if (part == MockupUnderlay || part == MockupOverlay) {
            if (isSlot(layer))
                continue;
            const bool below = j < firstSlot;
            if (below != (part == MockupUnderlay))
                continue;
        }
        painter.save();
        if (layer.radians != 0) {
            const QPointF c = rect.center();
            painter.translate(c);
            painter.rotate(layer.radians * 57.29577951308232);
            painter.translate(-c);
        }
        if (isSlot(layer)) {
            const QImage photo = placeholderInShape(layer.svg, rect.size().toSize());
            if (!photo.isNull())
                painter.drawImage(rect.topLeft(), photo);
        } else if (layer.type == 1) {
            QSvgRenderer renderer(layer.svg.toUtf8());
            if (renderer.isValid())
                renderer.render(&painter, rect);
            else
                spdlog::warn(
                    "elements: mockup svg element '{}' is unrenderable, skipping it", layer.uuid.toStdString());
        } else if (layer.type == 2) {
            const QString path = localImages ? localImages->value(layer.src) : QString();
            const QImage image = path.isEmpty() ? QImage() : QImage(path);
            if (image.isNull())
                spdlog::warn("elements: mockup bitmap element '{}' has no local image yet, skipping it",
                    layer.uuid.toStdString());
            else
                painter.drawImage(rect, image);
        } else {
            spdlog::warn("elements: mockup element '{}' has unhandled type {}, skipping it", layer.uuid.toStdString(),
                layer.type);
        }
        painter.restore();
    }
    painter.end();
    return canvas;
}

} // namespace kx::elements

#include "ui/preview/renderer/TextLayerDecorations.h"

#include "render/compositor/LayerEffectPass.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

QImage filledCanvas(int canvasW, int canvasH, std::uint32_t argb)
{
    QImage img(std::max(1, canvasW), std::max(1, canvasH), QImage::Format_RGBA8888_Premultiplied);
    img.fill(QColor::fromRgba(argb));
    return img;
}

void clearRect(QImage& img, const QRectF& r)
{
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(r, Qt::transparent);
}

} // namespace

QImage makeKnockoutDecoration(int canvasW, int canvasH, std::uint32_t argb, const std::uint8_t* pixels, int w, int h,
    const IntRect& textRect, double rotationDeg)
{
    QImage img = filledCanvas(canvasW, canvasH, argb);
    if (!pixels || w <= 0 || h <= 0 || textRect.w <= 0 || textRect.h <= 0)
        return img;
    const QImage text(pixels, w, h, w * 4, QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    const QPointF centre(textRect.x + textRect.w / 2.0, textRect.y + textRect.h / 2.0);
    p.translate(centre);
    if (std::isfinite(rotationDeg))
        p.rotate(rotationDeg);
    p.translate(-centre);
    p.drawImage(QRectF(textRect.x, textRect.y, textRect.w, textRect.h), text);
    return img;
}

QImage makeFrameDecoration(int canvasW, int canvasH, std::uint32_t argb)
{
    QImage img = filledCanvas(canvasW, canvasH, argb);
    const double inset = std::max(1.0, 0.12 * std::min(canvasW, canvasH));
    clearRect(img, QRectF(inset, inset, canvasW - 2.0 * inset, canvasH - 2.0 * inset));
    return img;
}

QImage makeBarsDecoration(int canvasW, int canvasH, std::uint32_t argb)
{
    QImage img = filledCanvas(canvasW, canvasH, argb);
    const double d = std::max(0.0, (canvasH - canvasW / 2.5) / 2.0);
    clearRect(img, QRectF(0.0, d, canvasW, canvasH - 2.0 * d));
    return img;
}

std::optional<CroppedRaster> cropRasterToCanvas(const std::uint8_t* pixels, int width, int height, const IntRect& dst,
    int canvasW, int canvasH, std::vector<std::uint8_t>& out)
{
    if (!pixels || width <= 0 || height <= 0 || dst.w <= 0 || dst.h <= 0)
        return std::nullopt;
    const std::int64_t vx0 = std::max<std::int64_t>(0, dst.x);
    const std::int64_t vy0 = std::max<std::int64_t>(0, dst.y);
    const std::int64_t vx1 = std::min<std::int64_t>(canvasW, static_cast<std::int64_t>(dst.x) + dst.w);
    const std::int64_t vy1 = std::min<std::int64_t>(canvasH, static_cast<std::int64_t>(dst.y) + dst.h);
    if (vx0 >= vx1 || vy0 >= vy1)
        return std::nullopt;
    const double sx = static_cast<double>(width) / dst.w;
    const double sy = static_cast<double>(height) / dst.h;
    const int c0 = std::clamp(static_cast<int>(std::floor((vx0 - dst.x) * sx)) - 1, 0, width - 1);
    const int c1 = std::clamp(static_cast<int>(std::ceil((vx1 - dst.x) * sx)) + 1, c0 + 1, width);
    const int r0 = std::clamp(static_cast<int>(std::floor((vy0 - dst.y) * sy)) - 1, 0, height - 1);
    const int r1 = std::clamp(static_cast<int>(std::ceil((vy1 - dst.y) * sy)) + 1, r0 + 1, height);
    CroppedRaster c;
    c.width = c1 - c0;
    c.height = r1 - r0;
    const auto toX = [&](int col) { return dst.x + static_cast<int>(std::lround(col / sx)); };
    const auto toY = [&](int row) { return dst.y + static_cast<int>(std::lround(row / sy)); };
    c.x = toX(c0);
    c.y = toY(r0);
    c.w = std::max(1, toX(c1) - c.x);
    c.h = std::max(1, toY(r1) - c.y);
    const std::size_t rowBytes = static_cast<std::size_t>(c.width) * 4;
    out.resize(rowBytes * static_cast<std::size_t>(c.height));
    for (int r = 0; r < c.height; ++r)
        std::memcpy(out.data() + rowBytes * static_cast<std::size_t>(r),
            pixels
                + (static_cast<std::size_t>(r0 + r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c0))
                    * 4,
            rowBytes);
    return c;
}

int revealedLineCount(int lineCount, double intervalSec, std::int64_t localUs)
{
    if (lineCount <= 0)
        return 0;
    if (!(intervalSec > 0.0))
        return lineCount;
    const double turns = std::floor(static_cast<double>(std::max<std::int64_t>(0, localUs)) / (intervalSec * 1e6));
    return static_cast<int>(std::clamp(turns + 1.0, 1.0, static_cast<double>(lineCount)));
}

MaskModel lineRevealMask(double fraction)
{
    MaskModel m;
    if (!(fraction < 1.0))
        return m;
    m.type = toInt(MaskType::Line);
    m.centerX = 0.5;
    m.centerY = std::clamp(fraction, 0.0, 1.0);
    m.rotation = 0.0;
    m.ignoreLayerRotation = false;
    return m;
}

} // namespace kx

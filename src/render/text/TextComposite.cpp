#include "render/text/TextComposite.h"

#include "render/text/TextDecorations.h"
#include "render/text/TextRasterBuild.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t nl = text.find('\n', from);
        if (nl == std::string_view::npos) {
            parts.emplace_back(text.substr(from));
            break;
        }
        parts.emplace_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return parts;
}

std::int16_t readS16(const QByteArray& table, int offset)
{
    const auto hi = static_cast<std::uint8_t>(table.at(offset));
    const auto lo = static_cast<std::uint8_t>(table.at(offset + 1));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((hi << 8) | lo));
}

} // namespace

CompositeLayout compositeLayoutFor(std::int32_t titleType, std::string_view text)
{
    CompositeLayout layout;
    if (text.empty())
        return layout;
    if (titleType == 5) {
        layout.composite = 1;
        layout.vertical = 1;
        layout.icon = "location_pin.png";
        layout.runs.push_back({ std::string(text), 1.0 });
        return layout;
    }
    const std::vector<std::string> parts = splitLines(text);
    for (const std::string& p : parts) {
        if (p.empty())
            return layout;
    }
    auto make = [&](int vertical, double gap, std::vector<double> scales) {
        layout.composite = 1;
        layout.vertical = vertical;
        layout.gap = gap;
        for (std::size_t i = 0; i < scales.size(); ++i)
            layout.runs.push_back({ parts[i], scales[i] });
    };
    if (titleType == 1 && parts.size() == 2)
        make(1, 0.0, { 1.0, 1.0 / 3.0 });
    else if (titleType == 2 && parts.size() == 2)
        make(0, 0.4, { 1.0, 1.0 });
    else if (titleType == 3 && parts.size() == 3)
        make(1, 0.0, { 1.0, 1.0, 1.0 / 3.0 });
    else if (titleType == 4 && parts.size() == 2)
        make(0, 1.0 / 6.0, { 1.0, 1.0 / 3.0 });
    return layout;
}

namespace text_detail {

double typographicAdvanceScale(const TextRasterSpec& spec)
{
    const RasterFont rf = makeRasterFont(spec);
    const QFontMetrics fm(rf.font);
    const int h = fm.height();
    if (h <= 0)
        return 1.0;
    const QRawFont raw = QRawFont::fromFont(rf.font);
    double scale = 1.0;
    double typoPx = 0.0;
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    if (os2.size() >= 74 && raw.unitsPerEm() > 0) {
        const int box = readS16(os2, 68) - readS16(os2, 70) + readS16(os2, 72);
        if (box > 0) {
            typoPx = raw.pixelSize() * box / raw.unitsPerEm();
            if (typoPx > 0)
                scale = typoPx / h;
        }
    }
    spdlog::debug("[{}] requested='{}' resolved='{}'/'{}' px={} fm.height={} ascent={} descent={} typoBox={:.2f} "
                  "calibrated={:.2f} scale={:.4f}",
        "typographicAdvanceScale", spec.fontFamily, raw.familyName().toStdString(), raw.styleName().toStdString(),
        rf.font.pixelSize(), h, fm.ascent(), fm.descent(), typoPx, typoPx, scale);
    return scale;
}

bool rasterizeComposite(
    const CompositeLayout& layout, const TextRasterSpec& spec, RasterizedText& out, TextRasterizer* caller)
{
    const double em = std::isfinite(spec.fontPx) ? std::max(spec.fontPx, 1.0) : 1.0;
    const int gapPx = static_cast<int>(std::lround(em * layout.gap));

    // Parts.
    if (layout.runs.empty())
        return false;
    std::vector<RasterizedText> parts(layout.runs.size());
    for (std::size_t i = 0; i < layout.runs.size(); ++i) {
        TextRasterSpec s = spec;
        s.fontPx = std::max(layout.runs[i].scale * em, 1.0);
        s.titleType = 7;
        s.backgroundEnabled = false;
        s.maxLines = 0;
        s.wrapWidth = 0;
        if (!buildRaster(layout.runs[i].text, s, parts[i], caller, nullptr, nullptr, false)) {
            spdlog::warn("composite raster: run '{}' failed to rasterize", layout.runs[i].text);
            return false;
        }
    }

    // Icon.
    QImage icon;
    int iconW = 0;
    int iconH = 0;
    if (!layout.icon.empty()) {
        const QImage& asset = cachedDecorationImage(QString::fromStdString(layout.icon));
        if (asset.isNull() || asset.height() <= 0) {
            spdlog::warn("composite raster: icon '{}' missing", layout.icon);
        } else {
            const double ds = std::isfinite(spec.designScale) ? spec.designScale : 1.0;
            iconH = static_cast<int>(std::lround(ds * 28.0));
            iconW = static_cast<int>(std::lround(iconH * static_cast<double>(asset.width()) / asset.height()));
            icon = tintImage(asset, spec.fillColor)
                       .scaled(std::max(iconW, 1), std::max(iconH, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    const bool hasIcon = !icon.isNull();
    const int iconGap
        = hasIcon ? static_cast<int>(std::lround((std::isfinite(spec.designScale) ? spec.designScale : 1.0) * 5.0)) : 0;

    // Label box reach.
    const bool box = spec.backgroundEnabled && spec.titleType != 18 && spec.titleType != 19 && spec.titleType != 20;
    auto fin = [](double v) { return std::isfinite(v) ? std::clamp(v, -1.0e6, 1.0e6) : 0.0; };
    const int reachX = box ? static_cast<int>(std::ceil(std::abs(fin(spec.backgroundOffsetX)))
                           + std::ceil(std::max(fin(spec.backgroundPaddingX), 0.0)))
                           : 0;
    const int reachY = box ? static_cast<int>(std::ceil(std::abs(fin(spec.backgroundOffsetY)))
                           + std::ceil(std::max(fin(spec.backgroundPaddingY), 0.0)))
                           : 0;
    const double advanceScale = layout.vertical == 1 ? typographicAdvanceScale(spec) : 1.0;

    // Geometry.
    std::vector<QPoint> pos(parts.size());
    QPoint iconPos;
    if (layout.vertical == 1) {
        int W = hasIcon ? iconW : 0;
        for (const RasterizedText& p : parts)
            W = std::max(W, p.width);
        int cursor = 0;
        if (hasIcon) {
            iconPos = QPoint((W - iconW) / 2, 0);
            cursor = iconGap + iconH;
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            pos[i] = QPoint((W - parts[i].width) / 2, cursor - (parts[i].height - parts[i].boxHeight) / 2);
            cursor += gapPx + static_cast<int>(std::lround(parts[i].boxHeight * advanceScale));
        }
    } else {
        int B = INT_MIN;
        for (const RasterizedText& p : parts)
            B = std::max(B, p.baseline);
        int s = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            pos[i] = QPoint(s - (parts[i].width - parts[i].boxWidth) / 2, B - parts[i].baseline);
            s += gapPx + parts[i].boxWidth;
        }
    }
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    auto cover = [&](int x, int y, int w, int h) {
        if (w <= 0 || h <= 0)
            return;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x + w);
        maxY = std::max(maxY, y + h);
    };
    if (hasIcon)
        cover(iconPos.x(), iconPos.y(), icon.width(), icon.height());
    for (std::size_t i = 0; i < parts.size(); ++i)
        cover(pos[i].x(), pos[i].y(), parts[i].width, parts[i].height);
    if (minX >= maxX || minY >= maxY)
        return false;
    const QPoint shift(reachX - minX, reachY - minY);
    iconPos += shift;
    for (QPoint& p : pos)
        p += shift;
    const int canvasW = maxX - minX + 2 * reachX;
    const int canvasH = maxY - minY + 2 * reachY;
    if (canvasW > text_detail::kMaxRasterSide || canvasH > text_detail::kMaxRasterSide) {
        spdlog::warn("composite raster: a {}x{} raster exceeds the {}px cap", canvasW, canvasH, kMaxRasterSide);
        return false;
    }

    // Content bounds.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    auto unite = [&](int l, int t, int r, int b) {
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    };
    if (hasIcon)
        unite(iconPos.x(), iconPos.y(), iconPos.x() + icon.width() - 1, iconPos.y() + icon.height() - 1);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        unite(pos[i].x() + parts[i].inkLeft, pos[i].y() + parts[i].inkTop, pos[i].x() + parts[i].inkRight,
            pos[i].y() + parts[i].inkBottom);
    }

    QRectF boxRect;
    if (box) {
        const double padX = std::max(fin(spec.backgroundPaddingX), 0.0);
        const double padY = std::max(fin(spec.backgroundPaddingY), 0.0);
        boxRect = QRectF(left - padX + fin(spec.backgroundOffsetX), top - padY + fin(spec.backgroundOffsetY),
            right - left + 1 + 2 * padX, bottom - top + 1 + 2 * padY);
    }

    QImage canvas(canvasW, canvasH, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) {
        spdlog::error("composite raster: cannot allocate a {}x{} raster", canvasW, canvasH);
        return false;
    }
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (box && boxRect.width() > 0 && boxRect.height() > 0) {
            const double radius = std::min(boxRect.width(), boxRect.height())
                * std::min(0.5, std::clamp(spec.backgroundRadius, 0, 100) / 100.0);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(spec.backgroundColor));
            p.drawRoundedRect(boxRect, radius, radius, Qt::AbsoluteSize);
        }
        if (hasIcon)
            p.drawImage(iconPos, icon);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].pixels.empty())
                continue;
            const QImage img(parts[i].pixels.data(), parts[i].width, parts[i].height, parts[i].width * 4,
                QImage::Format_RGBA8888_Premultiplied);
            p.drawImage(pos[i], img);
        }
    }

    RasterizedText result;
    result.width = canvasW;
    result.height = canvasH;
    const std::size_t rowBytes = static_cast<std::size_t>(canvasW) * 4;
    result.pixels.resize(rowBytes * static_cast<std::size_t>(canvasH));
    for (int y = 0; y < canvasH; ++y)
        std::memcpy(result.pixels.data() + rowBytes * static_cast<std::size_t>(y), canvas.constScanLine(y), rowBytes);
    if (box) {
        left = std::min(left, static_cast<int>(std::floor(boxRect.left())));
        top = std::min(top, static_cast<int>(std::floor(boxRect.top())));
        right = std::max(right, static_cast<int>(std::ceil(boxRect.left() + boxRect.width())) - 1);
        bottom = std::max(bottom, static_cast<int>(std::ceil(boxRect.top() + boxRect.height())) - 1);
    }
    result.inkLeft = std::clamp(left, 0, canvasW - 1);
    result.inkTop = std::clamp(top, 0, canvasH - 1);
    result.inkRight = right < 0 ? canvasW - 1 : std::clamp(right, 0, canvasW - 1);
    result.inkBottom = bottom < 0 ? canvasH - 1 : std::clamp(bottom, 0, canvasH - 1);
    result.textWidth = canvasW;
    result.boxWidth = canvasW;
    result.boxHeight = canvasH;
    out = std::move(result);
    return true;
}

} // namespace text_detail

} // namespace kx

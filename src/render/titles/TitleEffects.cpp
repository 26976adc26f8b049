#include "render/titles/TitleEffects.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace kx::tpl {

namespace {

constexpr double kPi = 3.14159265358979323846;

double lerp(double a, double b, double d)
{
    return a + (b - a) * d;
}

QPointF slide(const TitleKeyframeAnimation& animation, const TitleKeyframeState& s, const QRectF& r, int contentWidth,
    int contentHeight)
{
    if (animation.inKeyframes.empty())
        return {};
    const TitleKeyframe& first = animation.inKeyframes.front();
    return { slideOffset(s.centerX, first.centerX, r.left(), r.width(), contentWidth),
        slideOffset(s.centerY, first.centerY, r.top(), r.height(), contentHeight) };
}

} // namespace

TitleKeyframeState keyframeState(const TitleKeyframe& k)
{
    TitleKeyframeState s;
    s.alpha = k.alpha;
    s.scale = k.scale;
    s.centerX = k.centerX;
    s.centerY = k.centerY;
    s.mask.type = k.maskType;
    s.mask.enabled = k.maskType == 1 || k.maskType == 2 || k.maskType == 3;
    s.mask.centerX = k.maskCenterX;
    s.mask.centerY = k.maskCenterY;
    s.mask.rotation = k.maskRotation;
    s.mask.spread = k.maskSpread;
    s.mask.radius = k.maskRadius;
    return s;
}

TitleKeyframeState interpolateKeyframes(const std::vector<TitleKeyframe>& keyframes, std::int64_t t)
{
    if (keyframes.empty())
        return {};
    if (t <= keyframes.front().timeOffsetUs)
        return keyframeState(keyframes.front());
    if (t >= keyframes.back().timeOffsetUs)
        return keyframeState(keyframes.back());
    std::size_t k = 1;
    while (k < keyframes.size() && keyframes[k].timeOffsetUs <= t)
        ++k;
    const TitleKeyframe& a = keyframes[k - 1];
    const TitleKeyframe& b = keyframes[k];
    const double span = static_cast<double>(b.timeOffsetUs - a.timeOffsetUs);
    const double d = span > 0 ? static_cast<double>(t - a.timeOffsetUs) / span : 0.0;
    TitleKeyframeState s = keyframeState(a); // mask type and enabled switch at keyframes
    s.alpha = lerp(a.alpha, b.alpha, d);
    s.scale = lerp(a.scale, b.scale, d);
    s.centerX = lerp(a.centerX, b.centerX, d);
    s.centerY = lerp(a.centerY, b.centerY, d);
    s.mask.centerX = lerp(a.maskCenterX, b.maskCenterX, d);
    s.mask.centerY = lerp(a.maskCenterY, b.maskCenterY, d);
    s.mask.rotation = lerp(a.maskRotation, b.maskRotation, d);
    s.mask.spread = lerp(a.maskSpread, b.maskSpread, d);
    s.mask.radius = lerp(a.maskRadius, b.maskRadius, d);
    return s;
}

TitleKeyframeState evaluateKeyframeAnimation(const TitleKeyframeAnimation& a, std::int64_t t)
{
    const bool loop = !a.loopKeyframes.empty() && a.loopLengthUs > 0;
    if (a.inKeyframes.empty()) {
        t = std::max<std::int64_t>(t, 0);
    } else {
        const std::int64_t e = a.inKeyframes.back().timeOffsetUs;
        if (t < e)
            return interpolateKeyframes(a.inKeyframes, t);
        t -= e;
    }
    if (loop)
        return interpolateKeyframes(a.loopKeyframes, t % a.loopLengthUs);
    TitleKeyframeState s;
    s.alpha = a.original.alpha;
    s.scale = a.original.scale;
    s.centerX = a.original.centerX;
    s.centerY = a.original.centerY;
    return s;
}

double slideOffset(double value, double first, double position, double size, double extent)
{
    const double f = first - 0.5;
    if (std::abs(f) < 1e-6)
        return 0.0;
    const double distance = f < 0 ? -(position + size) : extent - position;
    return (value - 0.5) / f * distance;
}

QImage applyKeyframeMask(const QImage& image, const TitleKeyframeMask& mask)
{
    QImage copy = image.copy();
    const int W = copy.width();
    const int H = copy.height();
    if (W <= 0 || H <= 0)
        return copy;
    if (!copy.hasAlphaChannel())
        copy = copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double halfDiagonal = std::sqrt(double(W) * W + double(H) * H) * 0.5;
    const QPointF c(W * mask.centerX, H * mask.centerY);
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    if (mask.type == 3) {
        QRadialGradient g(c, std::max(halfDiagonal * mask.radius, 1.0));
        g.setColorAt(0.0, QColor(0, 0, 0, 255));
        g.setColorAt(std::clamp(1.0 - mask.spread, 0.0, 1.0), QColor(0, 0, 0, 255));
        g.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.fillRect(QRectF(0, 0, W, H), QBrush(g));
    } else {
        const double a = mask.rotation - kPi / 2.0;
        const double half = std::max(halfDiagonal * mask.spread, 1.0) * 0.5;
        const QPointF dir(std::cos(a) * half, std::sin(a) * half);
        QLinearGradient g(c - dir, c + dir);
        const int startAlpha = mask.type == 1 ? 0 : 255;
        g.setColorAt(0.0, QColor(0, 0, 0, startAlpha));
        g.setColorAt(1.0, QColor(0, 0, 0, 255 - startAlpha));
        g.setSpread(QGradient::PadSpread);
        painter.fillRect(QRectF(0, 0, W, H), QBrush(g));
    }
    painter.end();
    return copy;
}

QImage wrapRaster(const RasterizedText& raster)
{
    if (raster.isEmpty() || raster.pixels.size() < std::size_t(raster.width) * raster.height * 4)
        return {};
    return QImage(
        raster.pixels.data(), raster.width, raster.height, raster.width * 4, QImage::Format_RGBA8888_Premultiplied);
}

TitleImageAdjustment adjustKeyframedImage(const TitleKeyframeAnimation& animation, const QImage& picture,
    const QRectF& target, std::int64_t timeUs, int contentWidth, int contentHeight)
{
    const TitleKeyframeState s = evaluateKeyframeAnimation(animation, timeUs);
    TitleImageAdjustment out;
    out.picture = s.mask.enabled ? applyKeyframeMask(picture, s.mask) : picture;
    out.opacity = std::clamp(s.alpha, 0.0, 1.0);
    out.offset = slide(animation, s, target, contentWidth, contentHeight);
    return out;
}

void paintKeyframedText(QPainter& painter, const QImage& main, QPointF p, const TitleKeyframeAnimation& animation,
    std::int64_t timeUs, int contentWidth, int contentHeight)
{
    const TitleKeyframeState s = evaluateKeyframeAnimation(animation, timeUs);
    const QImage picture = s.mask.enabled ? applyKeyframeMask(main, s.mask) : main.copy();
    const QPointF centre = p + QPointF(picture.width() / 2.0, picture.height() / 2.0);
    const QPointF d
        = slide(animation, s, QRectF(p, QSizeF(picture.width(), picture.height())), contentWidth, contentHeight);
    painter.save();
    painter.translate(d);
    painter.translate(centre);
    painter.scale(s.scale, s.scale);
    painter.translate(-centre);
    painter.setOpacity(painter.opacity() * std::clamp(s.alpha, 0.0, 1.0));
    painter.drawImage(p, picture);
    painter.restore();
}

void paintBubbling(QPainter& painter, const RasterizedText& main, const RasterizedText* bubble, QPointF p,
    const TitleBubblingEffect& effect, bool backgroundEnabled, int bubbleRise, std::int64_t t)
{
    const QImage mainImage = wrapRaster(main);
    const std::int64_t period = std::max<std::int64_t>(1, effect.durationUs);
    const double third = static_cast<double>(period) / 3.0;
    QImage copyImage = mainImage;
    QPointF copyAt = p;
    if (backgroundEnabled) {
        painter.drawImage(p, mainImage);
        if (bubble) {
            copyImage = wrapRaster(*bubble);
            copyAt = p + QPointF((main.width - bubble->width) / 2.0, (main.height - bubble->height) / 2.0);
        }
    }
    const std::int32_t count = std::max(1, effect.count);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int64_t shift = i * period / count;
        const std::int64_t phase = ((t - shift) % period + period) % period;
        double factor = 0.0;
        double rise = 0.0;
        if (phase < third) {
            factor = phase / third;
        } else {
            const double q = (phase - third) / (period - third);
            rise = bubbleRise * q;
            factor = 1.0 - q;
        }
        painter.save();
        painter.translate(0, -rise);
        painter.setOpacity(painter.opacity() * std::clamp(factor, 0.0, 1.0));
        painter.drawImage(copyAt, copyImage);
        painter.restore();
    }
}

double paintKtvWipe(QPainter& painter, const RasterizedText& main, const RasterizedText* ktv, QPointF p, std::int64_t t)
{
    painter.drawImage(p, wrapRaster(main));
    if (!ktv)
        return 0.0;
    const double progress = std::clamp(static_cast<double>(std::max<std::int64_t>(0, t)) / 2500000.0, 0.0, 1.0);
    const double ink = std::max(0, main.inkRight - main.inkLeft + 1);
    const double clipWidth = main.inkLeft + ink * progress;
    if (clipWidth <= 0)
        return 0.0;
    painter.save();
    painter.setClipRect(QRectF(p.x(), p.y(), clipWidth, ktv->height), Qt::ReplaceClip);
    painter.drawImage(p, wrapRaster(*ktv));
    painter.restore();
    return clipWidth;
}

std::int32_t typingVisibleUnits(const TitleTypingEffect& typing, std::int32_t total, std::int64_t t)
{
    double progress = 1.0;
    if (t <= typing.startUs)
        progress = 0.0;
    else if (t < typing.startUs + typing.lengthUs && typing.lengthUs > 0)
        progress = static_cast<double>(t - typing.startUs) / static_cast<double>(typing.lengthUs);
    const auto visible = static_cast<std::int32_t>(std::floor(total * progress));
    return std::clamp(visible, 0, total);
}

void paintTyping(
    QPainter& painter, const RasterizedText& main, QPointF p, const TitleTypingEffect& typing, std::int64_t t)
{
    std::int32_t total = 0;
    for (const RasterizedTextLine& line : main.lines)
        total += static_cast<std::int32_t>(line.caretX.size());
    std::int32_t remaining = typingVisibleUnits(typing, total, t);
    if (remaining <= 0)
        return;
    QRegion clip;
    for (const RasterizedTextLine& line : main.lines) {
        if (line.caretX.empty())
            continue;
        const auto k = std::min<std::int32_t>(static_cast<std::int32_t>(line.caretX.size()), remaining);
        clip += QRect(0, line.top, line.caretX[k - 1], line.bottom - line.top);
        remaining -= k;
        if (remaining <= 0)
            break;
    }
    painter.save();
    painter.translate(p);
    painter.setClipRegion(clip, Qt::ReplaceClip);
    painter.drawImage(QPointF(0, 0), wrapRaster(main));
    painter.restore();
}

} // namespace kx::tpl

#pragma once

// What changes over time in a title template: keyframe animation states, slide-in offsets, alpha
// masks and the painters of the text effects. Pure functions of the item time (microseconds
// from the start of the item).

#include "render/text/TextRasterSpec.h"
#include "render/titles/TitleEffectRecords.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <vector>

class QPainter;

namespace kx::tpl {

struct TitleKeyframeMask {
    bool enabled = false;
    std::int32_t type = 0; // 1 linear fading in, 2 linear fading out, 3 radial
    double centerX = 0.5; // fractions of the element's size
    double centerY = 0.5;
    double rotation = 0.0; // radians
    double spread = 0.0;
    double radius = 0.0;
};

struct TitleKeyframeState {
    double alpha = 1.0;
    double scale = 1.0;
    double centerX = 0.5;
    double centerY = 0.5;
    TitleKeyframeMask mask;
};

TitleKeyframeState keyframeState(const TitleKeyframe& keyframe);
// `keyframes` non-empty, ascending time.
TitleKeyframeState interpolateKeyframes(const std::vector<TitleKeyframe>& keyframes, std::int64_t timeUs);
TitleKeyframeState evaluateKeyframeAnimation(const TitleKeyframeAnimation& animation, std::int64_t timeUs);

// Offset in pixels along one axis that slides an element in from outside the content while its
// centre goes from the first in-keyframe's centre to 0.5.
double slideOffset(double value, double first, double position, double size, double extent);

// A copy of `image` whose alpha is multiplied by the mask's gradient.
QImage applyKeyframeMask(const QImage& image, const TitleKeyframeMask& mask);

// The main raster's pixels as a QImage, wrapped without copying (valid while the raster lives).
QImage wrapRaster(const RasterizedText& raster);

// How a keyframed image is drawn at a time: possibly masked picture, opacity and offset.
struct TitleImageAdjustment {
    QImage picture;
    double opacity = 1.0;
    QPointF offset;
};
TitleImageAdjustment adjustKeyframedImage(const TitleKeyframeAnimation& animation, const QImage& picture,
    const QRectF& target, std::int64_t timeUs, int contentWidth, int contentHeight);

// Text painters; `p` is the top-left of the main raster in content coordinates.
void paintKeyframedText(QPainter& painter, const QImage& main, QPointF p, const TitleKeyframeAnimation& animation,
    std::int64_t timeUs, int contentWidth, int contentHeight);

// `bubble` may be null (the main raster is used for the copies).
void paintBubbling(QPainter& painter, const RasterizedText& main, const RasterizedText* bubble, QPointF p,
    const TitleBubblingEffect& effect, bool backgroundEnabled, int bubbleRise, std::int64_t timeUs);

// `ktv` may be null (only the main raster is drawn). Returns the clip width used (0: none).
double paintKtvWipe(
    QPainter& painter, const RasterizedText& main, const RasterizedText* ktv, QPointF p, std::int64_t timeUs);

// The number of caret stops revealed at `timeUs` out of `total`.
std::int32_t typingVisibleUnits(const TitleTypingEffect& typing, std::int32_t total, std::int64_t timeUs);
void paintTyping(
    QPainter& painter, const RasterizedText& main, QPointF p, const TitleTypingEffect& typing, std::int64_t timeUs);

} // namespace kx::tpl

#pragma once
// Flat pictures of a mockup frame: the full preview (slots filled with a sample photo cut to their
// shape), and the layers below or above the first slot as separate pictures. Uses only QImage,
// QPainter and QSvgRenderer, so a bake may run on a worker thread.
#include "service/elements/FlowFrame.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

namespace kx::elements {

enum MockupPart : int {
    MockupFull = 0, // every layer, slots filled with the sample photo
    MockupUnderlay = 1, // the non-slot layers before the first slot
    MockupOverlay = 2, // the non-slot layers after the first slot
};

// Resource path of the 800 x 800 sample photo.
inline constexpr const char* kMockupSamplePhoto
    = ":/qt/qml/KX/resources/components/editor/library/elements/frame-mask.jpg";

// The manifest drawn onto a transparent premultiplied ARGB canvas whose long edge is `longEdge`;
// a null image for a manifest without positive size or layers, or a non-positive long edge.
// `localImages` maps a bitmap layer's src to its downloaded picture (may be null).
QImage bakeMockup(
    const FlowFrameManifest& manifest, const QHash<QString, QString>* localImages, int longEdge, int part);

// The sample photo scaled to cover `size`, centre cut, kept where the shape SVG is opaque; null
// for an empty size, an unrenderable shape or a missing photo.
QImage placeholderInShape(const QString& shapeSvg, QSize size);

// The shared sample photo, loaded once (null, logged once, when the resource is missing).
const QImage& maskPlaceholder();

} // namespace kx::elements

#pragma once

#include "project/helpers/ColorStrings.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace kx {

// A colour key: six upper-case hex digits RRGGBB (no "#", no alpha); empty when the value is not a
// plain colour.
using SvgColorList = std::vector<QByteArray>;

// Key of one fill/stroke/stop-color value ("" for url(...), none, transparent, currentColor and
// unparsable values).
QByteArray normalizeSvgColor(const QString& value);

// Distinct colours of the fill, stroke and stop-color attributes and style declarations, in order of
// first appearance. On an XML error the colours found before it are returned (and a warning logged).
SvgColorList collectSvgColors(const QByteArray& svgBytes);

// The same colours, largest painted area first (equal areas: ascending key).
SvgColorList collectSvgColorsByCoverage(const QByteArray& svgBytes);

// The document with every mapped colour replaced by "#" + the mapped value. The input comes back
// unchanged for an empty map or a document that does not parse.
QByteArray applySvgColorMap(const QByteArray& svgBytes, const SvgColorMap& colorMap);

// Non-antialiased ARGB32 raster whose longer side is maxEdge; null when the document does not load.
QImage rasterizeSvgForCoverage(const QByteArray& svgBytes, int maxEdge);

// Building blocks, exposed for the tests.
QString rewriteSvgStyle(const QString& styleValue, const SvgColorMap& colorMap);
SvgColorList sortSvgColorsByCoverage(const SvgColorList& list, const QImage& image);

} // namespace kx

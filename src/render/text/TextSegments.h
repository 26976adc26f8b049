#pragma once

// How one line of a text raster is painted: styled runs and line animation states cut it into
// segments, each segment becomes a glyph outline (slanted for synthetic italic) transformed by
// its state, emoji are drawn as colour glyph images, and very wide paths are filled in pieces,
// in parallel when the painter allows it.

#include "render/text/TextWrap.h"

#include "project/composition/LayerRecords.h"

#include <QFont>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QPainter;
class QPainterPath;

namespace kx::text_detail {

// The per-segment state: the fields of a StyledTextRun from `opacity` on.
struct SegmentState {
    double opacity = 1.0;
    double scale = 1.0;
    double offsetY = 0.0;
    double reveal = 1.0;
    bool hasColor = false;
    std::uint32_t color = 0;
    bool centre = false;

    static SegmentState fromRun(const StyledTextRun& run);
};

struct TextSegment {
    int start = 0; // UTF-16 positions in the drawn line, list prefix included
    int end = 0; // exclusive
    SegmentState state;
};

// [start, end) UTF-16 ranges.
using EmojiCluster = std::pair<int, int>;

// Shared by every line of one build.
struct LineContext {
    QFont font;
    QFont upright; // the font with normal style, for the bullet prefix
    QFont emojiFont; // the colour emoji family first, then the font's own families
    QString bulletPrefix; // only for bullet lists
    double bulletAdvance = 0.0;
    bool syntheticItalic = false;
    int lineAdvance = 1;
    QPointF contentCentre;
    bool strokeVisible = false;
    double strokePx = 0.0;
    std::uint32_t strokeColor = 0xFF000000u;
    std::uint32_t fillColor = 0xFFFFFFFFu;
};

// Where the segments of a line come from.
struct SegmentSources {
    const std::vector<StyledTextRun>* runs = nullptr; // non-empty or null
    const std::vector<std::vector<std::int64_t>>* unitMaps = nullptr; // per line
    const std::vector<StyledTextRun>* lineStates = nullptr; // with an enabled line animation
    bool animationEnabled = false;
};

// Family name of the colour emoji font put first for emoji clusters.
QString colorEmojiFamily();

// Per-unit case change: 1 upper, 2 lower, 3 title case (a space arms the next unit; the first
// unit is armed), else unchanged.
QString applyTextCase(const QString& line, int textCase);

// For every wrapped line, for every unit, the UTF-8 byte offset in `utf8Text` of the code point
// it came from (-1 for spaces inserted by the wrap).
std::vector<std::vector<std::int64_t>> buildLineUnitMaps(
    const QString& displayText, int textCase, const QFont& font, int wrapWidth);

// The segments of line `row` (never empty). `prefixLen` is the list prefix's length.
std::vector<TextSegment> lineSegments(int row, const QString& line, int prefixLen, const SegmentSources& sources);

// Adds the outline of `text` with its baseline origin at (x, y), leaning right when `slanted`.
void addSlantedText(QPainterPath& path, const QFont& font, const QString& text, double x, double y, bool slanted);

// The emoji clusters of `text`, in order.
std::vector<EmojiCluster> findEmojiClusters(const QString& text);

// Paints line `line` (baseline origin x, y) in the main pass: outline, fill, emoji.
void paintLineMain(QPainter& painter, const LineContext& ctx, const QString& line, double x, double y,
    const std::vector<TextSegment>& segments);

// Paints line `line` as paths only (emoji clusters have no outline there) in black with each segment's opacity as
// alpha, outlined when the stroke is visible: the shadow pass and the trim mask. `centreShift`
// moves the centring target (the shadow offset).
void paintLineSilhouette(QPainter& painter, const LineContext& ctx, const QString& line, double x, double y,
    const std::vector<TextSegment>& segments, QPointF centreShift);

// Draws `path` with the painter's pen and brush, in pieces split at wide gaps when it is wider
// than 4096 pixels.
void fillPathChunked(QPainter& painter, const QPainterPath& path);

// Same, with the parallel fill switched on or off (tests compare both).
void fillPathChunked(QPainter& painter, const QPainterPath& path, bool allowParallel);

} // namespace kx::text_detail

#include "render/text/TextSegments.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace kx::text_detail {

namespace {

constexpr double kSlant = -0.21;
constexpr double kChunkWidth = 4096.0;
constexpr double kGroupMinWidth = 2048.0;

// ---- code points ----

struct CodePoint {
    char32_t value = 0;
    int start = 0;
    int end = 0; // exclusive
};

CodePoint codePointAt(const QString& s, int i)
{
    const char16_t hi = s.at(i).unicode();
    if (QChar::isHighSurrogate(hi) && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode()))
        return { QChar::surrogateToUcs4(hi, s.at(i + 1).unicode()), i, i + 2 };
    return { hi, i, i + 1 };
}

bool isEmojiCodePoint(char32_t c)
{
    if ((c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x23E9 && c <= 0x23EC)
        || (c >= 0x2648 && c <= 0x2653) || (c >= 0x2753 && c <= 0x2755) || (c >= 0x2795 && c <= 0x2797))
        return true;
    static constexpr char32_t singles[]
        = { 0x231A, 0x231B, 0x23F0, 0x23F3, 0x25FD, 0x25FE, 0x2614, 0x2615, 0x267F, 0x2693, 0x26A1, 0x26AA, 0x26AB,
              0x26BD, 0x26BE, 0x26C4, 0x26C5, 0x26CE, 0x26D4, 0x26EA, 0x26F2, 0x26F3, 0x26F5, 0x26FA, 0x26FD, 0x2705,
              0x270A, 0x270B, 0x2728, 0x274C, 0x274E, 0x2757, 0x27B0, 0x27BF, 0x2B1B, 0x2B1C, 0x2B50, 0x2B55 };
    return std::find(std::begin(singles), std::end(singles), c) != std::end(singles);
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

bool isKeycapBase(char32_t c)
{
    return c == U'#' || c == U'*' || (c >= U'0' && c <= U'9');
}

// ---- paths and colours ----

QColor withOpacity(std::uint32_t argb, double a)
{
    QColor c = QColor::fromRgba(argb);
    if (a < 1.0)
        c.setAlphaF(c.alphaF() * a);
    return c;
}

double clampedOpacity(const SegmentState& s)
{
    if (!std::isfinite(s.opacity))
        return s.opacity > 0 ? 1.0 : 0.0;
    return std::clamp(s.opacity, 0.0, 1.0);
}

// The outline of `s` at x, with a leading bullet prefix in the upright font when `wholeLine`.
QPainterPath piecePath(const LineContext& ctx, const QString& s, double x, double y, bool bulletAtStart)
{
    QPainterPath path;
    if (bulletAtStart && !ctx.bulletPrefix.isEmpty() && s.startsWith(ctx.bulletPrefix)) {
        path.addText(QPointF(x, y), ctx.upright, ctx.bulletPrefix);
        addSlantedText(path, ctx.font, s.mid(ctx.bulletPrefix.size()), x + ctx.bulletAdvance, y, ctx.syntheticItalic);
    } else {
        addSlantedText(path, ctx.font, s, x, y, ctx.syntheticItalic);
    }
    return path;
}

struct Transformed {
    QPainterPath path;
    QTransform transform; // scale and centring applied
    bool hasReveal = false;
    QRectF revealRect; // before the vertical offset
};

// Segment transforms 1 to 3 computed on `bounds`; `path` is mapped and cut alike.
Transformed transformPiece(const QPainterPath& bounds, const QPainterPath& path, const SegmentState& st,
    double baselineY, int lineAdvance, QPointF centreTarget)
{
    Transformed out;
    QPainterPath b = bounds;
    QTransform t;
    if (st.scale != 1.0 && std::isfinite(st.scale)) {
        const QPointF c = b.boundingRect().center();
        QTransform s;
        s.translate(c.x(), c.y());
        s.scale(st.scale, st.scale);
        s.translate(-c.x(), -c.y());
        b = s.map(b);
        t = t * s;
    }
    if (st.centre) {
        const QPointF c = b.boundingRect().center();
        QTransform m;
        m.translate(centreTarget.x() - c.x(), centreTarget.y() - c.y());
        b = m.map(b);
        t = t * m;
    }
    out.transform = t;
    out.path = t.map(path);
    if (st.reveal < 1.0 || !std::isfinite(st.reveal)) {
        const QRectF br = b.boundingRect();
        const double reveal = std::isfinite(st.reveal) ? std::max(st.reveal, 0.0) : 0.0;
        out.hasReveal = true;
        out.revealRect = QRectF(br.left(), baselineY - lineAdvance, br.width() * reveal, 2.0 * lineAdvance);
        QPainterPath clip;
        clip.addRect(out.revealRect);
        out.path = out.path.intersected(clip);
    }
    return out;
}

QPainterPath offsetPath(const QPainterPath& p, double dy)
{
    if (dy == 0.0 || !std::isfinite(dy))
        return p;
    return p.translated(0.0, dy);
}

void strokeAndFill(QPainter& painter, const QPainterPath& path, bool stroke, double strokePx, const QColor& strokeColor,
    const QColor& fillColor)
{
    if (stroke) {
        QPen pen(strokeColor, strokePx, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        fillPathChunked(painter, path);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor);
    fillPathChunked(painter, path);
}

void paintPathPiece(
    QPainter& painter, const LineContext& ctx, const QPainterPath& raw, const SegmentState& st, double baselineY)
{
    const Transformed t = transformPiece(raw, raw, st, baselineY, ctx.lineAdvance, ctx.contentCentre);
    const double a = clampedOpacity(st);
    const QColor fill = withOpacity(st.hasColor ? st.color : ctx.fillColor, a);
    strokeAndFill(painter, offsetPath(t.path, st.offsetY), ctx.strokeVisible, ctx.strokePx,
        withOpacity(ctx.strokeColor, a), fill);
}

// The outline of `text` between its emoji clusters, each part at x + the advance before it.
QPainterPath glyphPathWithoutEmoji(const LineContext& ctx, const QString& text,
    const std::vector<EmojiCluster>& clusters, double x, double y, bool bulletAtStart)
{
    const QFontMetrics fm(ctx.font);
    QPainterPath path;
    int from = 0;
    auto addPart = [&](int a, int b) {
        if (b <= a)
            return;
        const QString part = text.mid(a, b - a);
        if (a == 0 && bulletAtStart && !ctx.bulletPrefix.isEmpty() && part.startsWith(ctx.bulletPrefix)) {
            path.addText(QPointF(x, y), ctx.upright, ctx.bulletPrefix);
            addSlantedText(
                path, ctx.font, part.mid(ctx.bulletPrefix.size()), x + ctx.bulletAdvance, y, ctx.syntheticItalic);
        } else {
            const double px
                = (a == 0 && bulletAtStart && !ctx.bulletPrefix.isEmpty() && text.startsWith(ctx.bulletPrefix))
                ? x + ctx.bulletAdvance
                    + fm.horizontalAdvance(text.mid(ctx.bulletPrefix.size(), a - ctx.bulletPrefix.size()))
                : x + fm.horizontalAdvance(text.left(a));
            addSlantedText(path, ctx.font, part, px, y, ctx.syntheticItalic);
        }
    };
    for (const EmojiCluster& c : clusters) {
        addPart(from, c.first);
        from = c.second;
    }
    addPart(from, static_cast<int>(text.size()));
    return path;
}

// A segment that needs no path transform is filled with the painter's text drawing, which uses
// Qt's glyph cache and gives the same glyph coverage as filling the outline; the outline (when
// visible) is still stroked from the path.
bool drawsAsPlainText(const LineContext& ctx, const SegmentState& st)
{
    return !ctx.syntheticItalic && st.scale == 1.0 && !st.centre && st.reveal >= 1.0;
}

// Outlines of small width are drawn from the glyph coverage instead of stroking the outline
// path: a round-joined pen of width 2r covers exactly the points within r of the contour, that is
// the coverage dilated by a disc of radius r minus the coverage eroded by it. Stroking glyph
// paths costs far more than this at caption sizes; wide outlines keep the path stroke.
constexpr double kMaxMorphologyRadius = 4.0;

// The ring covered by a round pen of radius r around the coverage `mask`: the coverage grown by
// r (dilation) minus the coverage shrunk by r (erosion, the uncovered part grown by r). Pixels
// closer to the border than the disc's reach stay empty (callers leave that border free of
// glyphs).
QImage ringAlpha(const QImage& mask, double r)
{
    const int w = mask.width();
    const int h = mask.height();
    const qsizetype stride = mask.bytesPerLine();
    // Coverage is read as a sub-pixel distance to the edge: a tap at distance d raises a pixel to
    // coverage + (r - d), so a fully covered pixel grows the shape by r beyond its edge.
    struct Tap {
        qsizetype offset;
        int bias; // (r - d) x 255
        double distance;
    };
    std::vector<Tap> taps;
    const int reach = static_cast<int>(std::ceil(r + 1.0));
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const double d = std::hypot(dx, dy);
            if (d < r + 1.0)
                taps.push_back({ dy * stride + dx, static_cast<int>(std::lround((r - d) * 255.0)), d });
        }
    }
    // Nearest taps first: the maximum is usually found at once.
    std::sort(taps.begin(), taps.end(), [](const Tap& a, const Tap& b) { return a.distance < b.distance; });

    // Summed coverage, to skip pixels with nothing within reach.
    std::vector<std::uint32_t> integral(static_cast<std::size_t>(w + 1) * static_cast<std::size_t>(h + 1), 0);
    const uchar* src = mask.constBits();
    for (int y = 0; y < h; ++y) {
        std::uint32_t rowSum = 0;
        for (int x = 0; x < w; ++x) {
            rowSum += src[y * stride + x];
            integral[static_cast<std::size_t>(y + 1) * (w + 1) + x + 1]
                = integral[static_cast<std::size_t>(y) * (w + 1) + x + 1] + rowSum;
        }
    }
    auto boxSum = [&](int x0, int y0, int x1, int y1) { // inclusive
        const auto at = [&](int x, int y) { return integral[static_cast<std::size_t>(y) * (w + 1) + x]; };
        return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
    };

    QImage out(w, h, QImage::Format_Alpha8);
    out.fill(0);
    uchar* dst = out.bits();
    for (int y = reach; y < h - reach; ++y) {
        for (int x = reach; x < w - reach; ++x) {
            if (boxSum(x - reach, y - reach, x + reach, y + reach) == 0)
                continue;
            const uchar* centre = src + y * stride + x;
            int grown = 0;
            for (const Tap& t : taps) {
                const int c = centre[t.offset];
                const int v = c == 0 ? 0 : c + t.bias;
                if (v > grown) {
                    grown = v;
                    if (grown >= 255)
                        break;
                }
            }
            int shrunk = 0;
            if (*centre != 0) {
                int open = 0;
                for (const Tap& t : taps) {
                    const int c = 255 - centre[t.offset];
                    const int v = c == 0 ? 0 : c + t.bias;
                    if (v > open) {
                        open = v;
                        if (open >= 255)
                            break;
                    }
                }
                shrunk = 255 - std::min(open, 255);
            }
            dst[y * stride + x] = static_cast<uchar>(std::clamp(std::min(grown, 255) - shrunk, 0, 255));
        }
    }
    return out;
}

void drawPlainGlyphs(QPainter& p, const LineContext& ctx, const QString& s, double x, double y, bool bulletAtStart)
{
    if (bulletAtStart && !ctx.bulletPrefix.isEmpty() && s.startsWith(ctx.bulletPrefix)) {
        p.setFont(ctx.upright);
        p.drawText(QPointF(x, y), ctx.bulletPrefix);
        p.setFont(ctx.font);
        p.drawText(QPointF(x + ctx.bulletAdvance, y), s.mid(ctx.bulletPrefix.size()));
    } else {
        p.setFont(ctx.font);
        p.drawText(QPointF(x, y), s);
    }
}

// The outline ring of `s` as an image in `colour`, placed at `origin`; false when it cannot be
// made this way (wide outline, no room).
bool outlineRing(const LineContext& ctx, const QString& s, double x, double y, bool bulletAtStart, const QColor& colour,
    QImage& ring, QPoint& origin)
{
    const double r = ctx.strokePx / 2.0;
    if (!(r > 0.0) || r > kMaxMorphologyRadius)
        return false;
    const QFontMetrics fm(ctx.font);
    const int pad = static_cast<int>(std::ceil(r)) + 4;
    QRect box = fm.boundingRect(s).translated(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    box = box.united(QRect(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)) - fm.ascent(),
        fm.horizontalAdvance(s) + 1, fm.height()));
    box.adjust(-pad - fm.height() / 4, -pad, pad + fm.height() / 4, pad);
    QImage mask(box.size(), QImage::Format_Alpha8);
    if (mask.isNull())
        return false;
    mask.fill(0);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing, true);
        mp.setRenderHint(QPainter::TextAntialiasing, true);
        mp.setPen(Qt::black);
        drawPlainGlyphs(mp, ctx, s, x - box.left(), y - box.top(), bulletAtStart);
    }
    const QImage alpha = ringAlpha(mask, r);
    ring = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (ring.isNull())
        return false;
    const QRgb premultiplied = qPremultiply(colour.rgba());
    for (int yy = 0; yy < box.height(); ++yy) {
        const uchar* ringRow = alpha.constScanLine(yy);
        auto* out = reinterpret_cast<QRgb*>(ring.scanLine(yy));
        for (int xx = 0; xx < box.width(); ++xx) {
            const int a = ringRow[xx];
            out[xx] = a == 0 ? 0u
                             : qRgba(qRed(premultiplied) * a / 255, qGreen(premultiplied) * a / 255,
                                 qBlue(premultiplied) * a / 255, qAlpha(premultiplied) * a / 255);
        }
    }
    origin = box.topLeft();
    return true;
}

void paintPlainText(QPainter& painter, const LineContext& ctx, const QString& s, double x, double y,
    const SegmentState& st, bool bulletAtStart, const QColor& strokeColour, const QColor& fillColour)
{
    const double dy = std::isfinite(st.offsetY) ? st.offsetY : 0.0;
    if (ctx.strokeVisible && !s.isEmpty()) {
        QImage ring;
        QPoint origin;
        if (outlineRing(ctx, s, x, y + dy, bulletAtStart, strokeColour, ring, origin)) {
            painter.drawImage(origin, ring);
        } else {
            const QPainterPath path = offsetPath(piecePath(ctx, s, x, y, bulletAtStart), dy);
            painter.setPen(QPen(strokeColour, ctx.strokePx, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            fillPathChunked(painter, path);
        }
    }
    painter.setPen(fillColour);
    painter.setBrush(Qt::NoBrush);
    drawPlainGlyphs(painter, ctx, s, x, y + dy, bulletAtStart);
    painter.setFont(ctx.font);
}

void paintPlainText(QPainter& painter, const LineContext& ctx, const QString& s, double x, double y,
    const SegmentState& st, bool bulletAtStart)
{
    const double a = clampedOpacity(st);
    paintPlainText(painter, ctx, s, x, y, st, bulletAtStart, withOpacity(ctx.strokeColor, a),
        withOpacity(st.hasColor ? st.color : ctx.fillColor, a));
}

// Boxes standing in for the outlines of emoji clusters (see outlineOf).
QPainterPath emojiBoxes(
    const LineContext& ctx, const QString& text, const std::vector<EmojiCluster>& clusters, double x, double y)
{
    const QFontMetrics fm(ctx.font);
    QPainterPath boxes;
    for (const EmojiCluster& c : clusters) {
        const double left = x + fm.horizontalAdvance(text.left(c.first));
        boxes.addRect(QRectF(left, y - fm.ascent(), fm.horizontalAdvance(text.mid(c.first, c.second - c.first)),
            fm.ascent() + fm.descent()));
    }
    return boxes;
}

// The outline of `s` for the shadow and the trim mask. Emoji clusters are left out: colour
// glyphs have no outline, and asking Qt for the outline of text that falls back to a colour
// font changes the advances its metrics report for that text afterwards.
QPainterPath outlineOf(const LineContext& ctx, const QString& s, double x, double y, bool bulletAtStart)
{
    const auto clusters = findEmojiClusters(s);
    if (clusters.empty())
        return piecePath(ctx, s, x, y, bulletAtStart);
    return glyphPathWithoutEmoji(ctx, s, clusters, x, y, bulletAtStart);
}

void paintSegmentWithEmoji(QPainter& painter, const LineContext& ctx, const QString& text,
    const std::vector<EmojiCluster>& clusters, double x, double y, const SegmentState& st, bool wholeLine)
{
    const QPainterPath glyphs = glyphPathWithoutEmoji(ctx, text, clusters, x, y, wholeLine);
    const QPainterPath bounds = glyphs + emojiBoxes(ctx, text, clusters, x, y);
    const Transformed t = transformPiece(bounds, glyphs, st, y, ctx.lineAdvance, ctx.contentCentre);
    const double a = clampedOpacity(st);
    strokeAndFill(painter, offsetPath(t.path, st.offsetY), ctx.strokeVisible, ctx.strokePx,
        withOpacity(ctx.strokeColor, a), withOpacity(st.hasColor ? st.color : ctx.fillColor, a));

    const double dy = std::isfinite(st.offsetY) ? st.offsetY : 0.0;
    painter.save();
    if (t.hasReveal)
        painter.setClipRect(t.revealRect.translated(0.0, dy), Qt::IntersectClip);
    painter.setOpacity(painter.opacity() * a);
    QTransform moved = t.transform;
    moved = moved * QTransform::fromTranslate(0.0, dy);
    painter.setTransform(moved, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QFontMetrics fmMain(ctx.font);
    const QFontMetrics fmEmoji(ctx.emojiFont);
    const int h = fmMain.height();
    const int q = h / 4;
    const int ascent = fmMain.ascent();
    for (const EmojiCluster& c : clusters) {
        const QString cluster = text.mid(c.first, c.second - c.first);
        const int advance = fmEmoji.horizontalAdvance(cluster);
        QImage glyph(2 * q + advance + 4, 2 * q + h + 4, QImage::Format_ARGB32_Premultiplied);
        if (glyph.isNull())
            continue;
        glyph.fill(Qt::transparent);
        {
            QPainter gp(&glyph);
            gp.setRenderHint(QPainter::TextAntialiasing, true);
            gp.setFont(ctx.emojiFont);
            gp.setPen(QColor::fromRgba(st.hasColor ? st.color : ctx.fillColor));
            gp.drawText(QPointF(q + 2, ascent + q + 2), cluster);
        }
        const double gx = x + QFontMetrics(ctx.font).horizontalAdvance(text.left(c.first)) - (q + 2);
        painter.drawImage(QPointF(gx, y - (q + 2) - ascent), glyph);
    }
    painter.restore();
}

// ---- chunked fill ----

struct SubPath {
    QPainterPath path;
    double left = 0.0;
    double right = 0.0;
};

std::vector<SubPath> splitSubpaths(const QPainterPath& path)
{
    std::vector<SubPath> out;
    QPainterPath current;
    bool open = false;
    QPointF first;
    QPointF last;
    auto flush = [&]() {
        if (!open)
            return;
        if (first == last)
            current.closeSubpath();
        const QRectF r = current.controlPointRect();
        out.push_back({ current, r.left(), r.right() });
        current = QPainterPath();
        open = false;
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            flush();
            current.moveTo(e.x, e.y);
            first = last = QPointF(e.x, e.y);
            open = true;
        } else if (e.isLineTo()) {
            current.lineTo(e.x, e.y);
            last = QPointF(e.x, e.y);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            current.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
            last = QPointF(end.x, end.y);
            i += 2;
        }
    }
    flush();
    return out;
}

QThreadPool& fillPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        const int ideal = QThread::idealThreadCount();
        p->setMaxThreadCount(ideal < 3 ? 2 : ideal);
        return p;
    }();
    return *pool;
}

bool parallelFill(QPainter& painter, const std::vector<QPainterPath>& groups)
{
    if (groups.size() < 2 || QThread::idealThreadCount() <= 1)
        return false;
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (!painter.transform().isIdentity() || painter.hasClipping() || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    const bool penDraws = pen.style() != Qt::NoPen;
    if (penDraws && (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern))
        return false;
    if (brush.style() != Qt::NoBrush && brush.style() != Qt::SolidPattern)
        return false;
    const double grow
        = penDraws ? pen.widthF() * (pen.joinStyle() == Qt::MiterJoin ? std::max(pen.miterLimit(), 1.0) : 1.0) : 0.0;
    const QRect bounds = image->rect();
    std::vector<QRect> tiles(groups.size());
    std::vector<QImage> images(groups.size());
    const QPainter::RenderHints hints = painter.renderHints();
    QSemaphore done;
    int started = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const QRectF r = groups[i].controlPointRect().adjusted(-(grow + 2), -(grow + 2), grow + 2, grow + 2);
        const QRect tile = QRect(QPoint(static_cast<int>(std::floor(r.left())), static_cast<int>(std::floor(r.top()))),
            QPoint(static_cast<int>(std::ceil(r.right())) - 1, static_cast<int>(std::ceil(r.bottom())) - 1))
                               .intersected(bounds);
        tiles[i] = tile;
        if (tile.isEmpty())
            continue;
        ++started;
        const QPainterPath* groupPath = &groups[i];
        QImage* target = &images[i];
        fillPool().start([groupPath, target, tile, hints, pen, brush, &done]() {
            QImage img(tile.size(), QImage::Format_ARGB32_Premultiplied);
            if (!img.isNull()) {
                img.fill(Qt::transparent);
                QPainter p(&img);
                p.setRenderHints(hints);
                p.setPen(pen);
                p.setBrush(brush);
                p.translate(-tile.left(), -tile.top());
                p.drawPath(*groupPath);
            }
            *target = std::move(img);
            done.release();
        });
    }
    done.acquire(started);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!tiles[i].isEmpty() && !images[i].isNull())
            painter.drawImage(tiles[i].topLeft(), images[i]);
    }
    return true;
}

} // namespace

SegmentState SegmentState::fromRun(const StyledTextRun& r)
{
    return { r.opacity, r.scale, r.offsetY, r.reveal, r.hasColor, r.color, r.centre };
}

QString colorEmojiFamily()
{
    return QStringLiteral("Noto Color Emoji");
}

QString applyTextCase(const QString& line, int textCase)
{
    if (textCase < 1 || textCase > 3)
        return line;
    QString out = line;
    bool armed = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (textCase == 1) {
            out[i] = c.toUpper();
        } else if (textCase == 2) {
            out[i] = c.toLower();
        } else if (c == QLatin1Char(' ')) {
            armed = true;
        } else if (armed) {
            out[i] = c.toUpper();
            armed = false;
        } else {
            out[i] = c.toLower();
        }
    }
    return out;
}

std::vector<std::vector<std::int64_t>> buildLineUnitMaps(
    const QString& displayText, int textCase, const QFont& font, int wrapWidth)
{
    // UTF-8 offset of the code point every UTF-16 unit belongs to, plus the total length.
    std::vector<std::int64_t> offsets(static_cast<std::size_t>(displayText.size()) + 1, 0);
    std::int64_t byte = 0;
    for (int i = 0; i < displayText.size();) {
        const CodePoint cp = codePointAt(displayText, i);
        for (int k = cp.start; k < cp.end; ++k)
            offsets[static_cast<std::size_t>(k)] = byte;
        byte += cp.value < 0x80 ? 1 : cp.value < 0x800 ? 2 : cp.value < 0x10000 ? 3 : 4;
        i = cp.end;
    }
    offsets.back() = byte;

    // Case change per unit, across the whole text (title case is re-armed by newlines too, as
    // every line starts armed in the drawn text).
    std::vector<TextUnit> units;
    units.reserve(static_cast<std::size_t>(displayText.size()));
    const QStringList paragraphs = displayText.split(QLatin1Char('\n'));
    int index = 0;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            units.push_back({ u'\n', index++ });
        const QString cased = applyTextCase(paragraphs[p], textCase);
        for (qsizetype k = 0; k < cased.size(); ++k)
            units.push_back({ cased.at(k).unicode(), index++ });
    }
    std::vector<std::vector<std::int64_t>> maps;
    for (const auto& line : wrapUnits(units, font, wrapWidth)) {
        std::vector<std::int64_t> map;
        map.reserve(line.size());
        for (const TextUnit& u : line)
            map.push_back(u.index < 0 ? -1 : offsets[static_cast<std::size_t>(u.index)]);
        maps.push_back(std::move(map));
    }
    return maps;
}

std::vector<TextSegment> lineSegments(int row, const QString& line, int prefixLen, const SegmentSources& src)
{
    const int length = static_cast<int>(line.size());
    if (src.animationEnabled) {
        TextSegment s { 0, length, {} };
        if (src.lineStates && row >= 0 && row < static_cast<int>(src.lineStates->size()))
            s.state = SegmentState::fromRun((*src.lineStates)[static_cast<std::size_t>(row)]);
        return { s };
    }
    if (src.runs && !src.runs->empty() && src.unitMaps && row >= 0 && row < static_cast<int>(src.unitMaps->size())) {
        if (length == 0)
            return { TextSegment { 0, 0, {} } };
        const auto& map = (*src.unitMaps)[static_cast<std::size_t>(row)];
        const auto& runs = *src.runs;
        auto runOf = [&](int i) -> int {
            const int m = i - prefixLen;
            if (m < 0 || m >= static_cast<int>(map.size()))
                return -1;
            const std::int64_t off = map[static_cast<std::size_t>(m)];
            if (off < 0)
                return -1;
            for (int r = static_cast<int>(runs.size()) - 1; r >= 0; --r) {
                const StyledTextRun& run = runs[static_cast<std::size_t>(r)];
                if (static_cast<std::uint64_t>(off) >= run.byteStart && static_cast<std::uint64_t>(off) < run.byteEnd)
                    return r;
            }
            return -1;
        };
        std::vector<TextSegment> out;
        int start = 0;
        int current = runOf(0);
        for (int i = 1; i <= length; ++i) {
            const int r = i < length ? runOf(i) : -2;
            if (r != current) {
                TextSegment s { start, i, {} };
                if (current >= 0)
                    s.state = SegmentState::fromRun(runs[static_cast<std::size_t>(current)]);
                out.push_back(s);
                start = i;
                current = r;
            }
        }
        return out;
    }
    return { TextSegment { 0, length, {} } };
}

void addSlantedText(QPainterPath& path, const QFont& font, const QString& text, double x, double y, bool slanted)
{
    if (text.isEmpty())
        return;
    if (!slanted) {
        path.addText(QPointF(x, y), font, text);
        return;
    }
    QPainterPath tmp;
    tmp.addText(QPointF(x, y), font, text);
    QTransform t;
    t.translate(x, y);
    t.shear(kSlant, 0.0);
    t.translate(-x, -y);
    path.addPath(t.map(tmp));
}

std::vector<EmojiCluster> findEmojiClusters(const QString& text)
{
    std::vector<EmojiCluster> out;
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n) {
        const CodePoint cp = codePointAt(text, i);
        const bool hasNext = cp.end < n;
        const CodePoint next = hasNext ? codePointAt(text, cp.end) : CodePoint {};
        const bool vs16 = hasNext && next.value == 0xFE0F;
        const bool vs15 = hasNext && next.value == 0xFE0E;
        const bool keycap = isKeycapBase(cp.value);
        const bool emoji = isEmojiCodePoint(cp.value);
        if (!vs15 && (emoji || (vs16 && cp.value > 0xA8)) && !keycap) {
            int end = cp.end;
            bool secondRegional = false;
            while (end < n) {
                const CodePoint p = codePointAt(text, end);
                if (p.value == 0xFE0F || (p.value >= 0x1F3FB && p.value <= 0x1F3FF)
                    || (p.value >= 0xE0020 && p.value <= 0xE007F)) {
                    end = p.end;
                    continue;
                }
                if (isRegionalIndicator(cp.value) && isRegionalIndicator(p.value) && !secondRegional) {
                    secondRegional = true;
                    end = p.end;
                    continue;
                }
                if (p.value == 0x200D && p.end < n) {
                    const CodePoint q = codePointAt(text, p.end);
                    if (isEmojiCodePoint(q.value) || (q.value >= 0x2190 && q.value <= 0x2BFF)) {
                        end = q.end;
                        continue;
                    }
                }
                break;
            }
            out.emplace_back(cp.start, end);
            i = end;
            continue;
        }
        if (!keycap && !vs15) {
            i = cp.end;
            continue;
        }
        int j = cp.end;
        if (j < n && codePointAt(text, j).value == 0xFE0F)
            j = codePointAt(text, j).end;
        if (j < n) {
            const CodePoint k = codePointAt(text, j);
            if (k.value == 0x20E3) {
                out.emplace_back(cp.start, k.end);
                i = k.end;
                continue;
            }
        }
        i = cp.end;
    }
    return out;
}

void paintLineMain(QPainter& painter, const LineContext& ctx, const QString& line, double x, double y,
    const std::vector<TextSegment>& segments)
{
    const QFontMetrics fm(ctx.font);
    if (segments.size() > 1) {
        for (const TextSegment& seg : segments) {
            if (seg.start >= seg.end)
                continue;
            const QString s = line.mid(seg.start, seg.end - seg.start);
            const double sx = x + fm.horizontalAdvance(line.left(seg.start));
            const auto clusters = findEmojiClusters(s);
            if (!clusters.empty()) {
                paintSegmentWithEmoji(painter, ctx, s, clusters, sx, y, seg.state, false);
                continue;
            }
            const bool bullet = seg.start == 0 && !ctx.bulletPrefix.isEmpty() && s == ctx.bulletPrefix;
            if (drawsAsPlainText(ctx, seg.state)) {
                paintPlainText(painter, ctx, s, bullet ? x : sx, y, seg.state, bullet);
                continue;
            }
            QPainterPath path;
            if (bullet)
                path.addText(QPointF(x, y), ctx.upright, ctx.bulletPrefix);
            else
                addSlantedText(path, ctx.font, s, sx, y, ctx.syntheticItalic);
            paintPathPiece(painter, ctx, path, seg.state, y);
        }
        return;
    }
    const SegmentState st = segments.empty() ? SegmentState {} : segments.front().state;
    const auto clusters = findEmojiClusters(line);
    if (!clusters.empty()) {
        paintSegmentWithEmoji(painter, ctx, line, clusters, x, y, st, true);
        return;
    }
    if (drawsAsPlainText(ctx, st)) {
        paintPlainText(painter, ctx, line, x, y, st, true);
        return;
    }
    paintPathPiece(painter, ctx, piecePath(ctx, line, x, y, true), st, y);
}

void paintLineSilhouette(QPainter& painter, const LineContext& ctx, const QString& line, double x, double y,
    const std::vector<TextSegment>& segments, QPointF centreShift)
{
    const QFontMetrics fm(ctx.font);
    auto paintPiece = [&](const QPainterPath& raw, const SegmentState& st) {
        const int alpha = static_cast<int>(std::lround(clampedOpacity(st) * 255.0));
        if (alpha <= 0)
            return;
        const Transformed t = transformPiece(raw, raw, st, y, ctx.lineAdvance, ctx.contentCentre + centreShift);
        const QColor black(0, 0, 0, alpha);
        strokeAndFill(painter, offsetPath(t.path, st.offsetY), ctx.strokeVisible, ctx.strokePx, black, black);
    };
    if (segments.size() > 1) {
        for (const TextSegment& seg : segments) {
            if (seg.start >= seg.end)
                continue;
            const QString s = line.mid(seg.start, seg.end - seg.start);
            QPainterPath path;
            if (seg.start == 0 && !ctx.bulletPrefix.isEmpty() && s == ctx.bulletPrefix)
                path.addText(QPointF(x, y), ctx.upright, ctx.bulletPrefix);
            else
                path = outlineOf(ctx, s, x + fm.horizontalAdvance(line.left(seg.start)), y, false);
            paintPiece(path, seg.state);
        }
        return;
    }
    const SegmentState whole = segments.empty() ? SegmentState {} : segments.front().state;
    if (drawsAsPlainText(ctx, whole) && findEmojiClusters(line).empty()) {
        const int alpha = static_cast<int>(std::lround(clampedOpacity(whole) * 255.0));
        if (alpha > 0) {
            const QColor black(0, 0, 0, alpha);
            paintPlainText(painter, ctx, line, x, y, whole, true, black, black);
        }
        return;
    }
    paintPiece(outlineOf(ctx, line, x, y, true), segments.empty() ? SegmentState {} : segments.front().state);
}

void fillPathChunked(QPainter& painter, const QPainterPath& path)
{
    fillPathChunked(painter, path, true);
}

void fillPathChunked(QPainter& painter, const QPainterPath& path, bool allowParallel)
{
    if (path.isEmpty())
        return;
    if (path.controlPointRect().width() <= kChunkWidth) {
        painter.drawPath(path);
        return;
    }
    std::vector<SubPath> subs = splitSubpaths(path);
    if (subs.size() <= 1) {
        painter.drawPath(path);
        return;
    }
    std::stable_sort(subs.begin(), subs.end(), [](const SubPath& a, const SubPath& b) { return a.left < b.left; });
    const double p = painter.pen().style() != Qt::NoPen ? painter.pen().widthF() : 0.0;
    std::vector<QPainterPath> groups;
    QPainterPath group;
    group.setFillRule(path.fillRule());
    double l = subs.front().left;
    double r = subs.front().right;
    bool any = false;
    for (const SubPath& s : subs) {
        if (any && s.left > r + p + 2.0 && r - l >= kGroupMinWidth) {
            groups.push_back(group);
            group = QPainterPath();
            group.setFillRule(path.fillRule());
            l = s.left;
            r = s.right;
        } else {
            r = std::max(r, s.right);
        }
        group.addPath(s.path);
        any = true;
    }
    groups.push_back(group);
    if (allowParallel && parallelFill(painter, groups))
        return;
    for (const QPainterPath& g : groups)
        painter.drawPath(g);
}

} // namespace kx::text_detail

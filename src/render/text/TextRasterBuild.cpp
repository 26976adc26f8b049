#include "render/text/TextRasterBuild.h"

#include "render/text/TextDecorations.h"
#include "render/text/TextRasterizer.h"
#include "render/text/TextSegments.h"
#include "render/text/TextWrap.h"

#include "utils/i18n/I18nManager.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kx::text_detail {

namespace {

constexpr double kBubbleTextWidth = 9.666666666666666; // 174 / 18
constexpr double kBubbleWidth = 10.222222222222221; // 184 / 18
constexpr double kBubbleHeight = 2.2222222222222223; // 40 / 18
constexpr double kMaxMagnitude = 1.0e6;
// Sizes and box geometry beyond these cannot give a useful raster within the side cap.
constexpr double kMaxFontPx = 4096.0;
constexpr double kMaxBoxGeometry = 4096.0;

double finiteOr(double v, double fallback)
{
    if (!std::isfinite(v))
        return fallback;
    return std::clamp(v, -kMaxMagnitude, kMaxMagnitude);
}

int roundInt(double v)
{
    return static_cast<int>(std::lround(finiteOr(v, 0.0)));
}

int ceilInt(double v)
{
    return static_cast<int>(std::ceil(finiteOr(v, 0.0)));
}

// Non-finite and absurd sizes are brought back to values the layout can work with; the cache
// key is taken from the caller's spec, not from this copy.
TextRasterSpec sanitized(const TextRasterSpec& in)
{
    TextRasterSpec s = in;
    s.fontPx = std::isfinite(s.fontPx) ? std::clamp(s.fontPx, -kMaxMagnitude, kMaxFontPx) : 1.0;
    s.strokeWidth = finiteOr(s.strokeWidth, 0.0);
    s.shadowOffsetX = finiteOr(s.shadowOffsetX, 0.0);
    s.shadowOffsetY = finiteOr(s.shadowOffsetY, 0.0);
    for (double* v : { &s.backgroundPaddingX, &s.backgroundPaddingY, &s.backgroundOffsetX, &s.backgroundOffsetY })
        *v = std::clamp(finiteOr(*v, 0.0), -kMaxBoxGeometry, kMaxBoxGeometry);
    s.strokeWidth = std::clamp(s.strokeWidth, -1000.0, 1000.0);
    s.shadowOffsetX = std::clamp(s.shadowOffsetX, -1000.0, 1000.0);
    s.shadowOffsetY = std::clamp(s.shadowOffsetY, -1000.0, 1000.0);
    s.extraLineSpacing = std::clamp(s.extraLineSpacing, -kMaxBoxGeometry, kMaxBoxGeometry);
    s.extraLineSpacing = finiteOr(s.extraLineSpacing, 0.0);
    s.designScale = std::isfinite(s.designScale) ? std::clamp(s.designScale, 0.0, 1000.0) : 1.0;
    return s;
}

struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;
    bool any() const { return left >= 0; }
};

Ink findInk(const QImage& img)
{
    Ink ink;
    const int w = img.width();
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // Premultiplied: a pixel without alpha is all zero, so an empty row ORs to zero.
        QRgb any = 0;
        for (int x = 0; x < w; ++x)
            any |= row[x];
        if (any == 0)
            continue;
        int first = -1;
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) != 0) {
                first = x;
                break;
            }
        }
        if (first < 0)
            continue;
        int last = first;
        for (int x = w - 1; x > first; --x) {
            if (qAlpha(row[x]) != 0) {
                last = x;
                break;
            }
        }
        if (ink.top < 0)
            ink.top = y;
        ink.bottom = y;
        ink.left = ink.left < 0 ? first : std::min(ink.left, first);
        ink.right = std::max(ink.right, last);
    }
    return ink;
}

// Longest prefix of `line` whose advance fits `width` (at least one unit).
QString cutToWidth(const QString& line, const QFontMetrics& fm, int width)
{
    const qsizetype n = line.size();
    qsizetype lo = 0;
    qsizetype hi = 1;
    while (hi <= n && fm.horizontalAdvance(line.left(hi)) <= width) {
        lo = hi;
        hi *= 2;
    }
    hi = std::min(hi, n);
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(line.left(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return line.left(std::max<qsizetype>(lo, 1));
}

std::vector<int> caretStops(const QString& line, const QFont& font, const QFontMetrics& fm, int x)
{
    std::vector<int> stops;
    stops.reserve(static_cast<std::size_t>(line.size()));
    if (line.size() <= 2000) {
        for (qsizetype k = 1; k <= line.size(); ++k)
            stops.push_back(x + fm.horizontalAdvance(line.left(k)));
        return stops;
    }
    // Very long lines: one layout pass instead of a measurement per prefix.
    QTextLayout layout(line, font);
    layout.beginLayout();
    QTextLine tl = layout.createLine();
    if (tl.isValid())
        tl.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();
    for (qsizetype k = 1; k <= line.size(); ++k)
        stops.push_back(x + (tl.isValid() ? static_cast<int>(std::lround(tl.cursorToX(static_cast<int>(k)))) : 0));
    return stops;
}

} // namespace

int fontWeightForName(const QString& styleName)
{
    const QString s = styleName.toLower();
    struct Row {
        std::initializer_list<const char*> words;
        int weight;
    };
    static const Row rows[] = {
        { { "thin", "hairline" }, 100 },
        { { "extralight", "ultralight" }, 200 },
        { { "semilight", "demilight" }, 350 },
        { { "light" }, 300 },
        { { "medium" }, 500 },
        { { "semibold", "demibold" }, 600 },
        { { "extrabold", "ultrabold" }, 800 },
        { { "black", "heavy" }, 900 },
        { { "bold" }, 700 },
    };
    for (const Row& row : rows) {
        for (const char* w : row.words) {
            if (s.contains(QLatin1String(w)))
                return row.weight;
        }
    }
    return 400;
}

RasterFont makeRasterFont(const TextRasterSpec& spec)
{
    RasterFont out;
    QFont& font = out.font;
    if (!spec.fontFamily.empty())
        font.setFamily(QString::fromStdString(spec.fontFamily));
    const int weight
        = !spec.fontStyle.empty() ? fontWeightForName(QString::fromStdString(spec.fontStyle)) : (spec.bold ? 700 : 400);
    font.setWeight(static_cast<QFont::Weight>(weight));
    const double px = std::isfinite(spec.fontPx) ? std::clamp(spec.fontPx, 1.0, kMaxFontPx) : 1.0;
    font.setPixelSize(std::max(static_cast<int>(std::lround(px)), 1));
    if (spec.italic && weight != 400)
        out.syntheticItalic = !QFontInfo(font).italic();
    if (spec.italic && !out.syntheticItalic)
        font.setStyle(QFont::StyleItalic);
    font.setUnderline(spec.underline);
    if (spec.letterSpacing != 0) {
        const double scale = std::isfinite(spec.designScale) ? spec.designScale : 1.0;
        font.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing * scale);
    }
    return out;
}

void boxBlurPremultiplied(QImage& image, int radius)
{
    if (radius <= 0 || image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    // Exact integer quotients by multiplication: floor(n x m / 2^40) = floor(n / d) for
    // m = floor(2^40 / d) + 1 whenever n <= 255 d and d <= 401 (window sizes up to radius 200).
    constexpr int kShift = 40;
    std::vector<std::uint64_t> inverse(static_cast<std::size_t>(2 * radius + 2));
    for (std::size_t d = 1; d < inverse.size(); ++d)
        inverse[d] = (std::uint64_t(1) << kShift) / d + 1;
    auto divide = [&](std::uint32_t n, int d) {
        return static_cast<int>((n * inverse[static_cast<std::size_t>(d)]) >> kShift);
    };

    std::vector<QRgb> temp(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(w) * 4);
    const qsizetype stride = image.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<QRgb*>(image.bits());

    for (int pass = 0; pass < 3; ++pass) {
        // Rows: a sliding window over the clipped range [x - r, x + r].
        for (int y = 0; y < h; ++y) {
            const QRgb* row = bits + y * stride;
            QRgb* out = temp.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            std::uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
            const int first = std::min(w - 1, radius);
            for (int x = 0; x <= first; ++x) {
                sa += qAlpha(row[x]);
                sr += qRed(row[x]);
                sg += qGreen(row[x]);
                sb += qBlue(row[x]);
            }
            for (int x = 0; x < w; ++x) {
                const int count = std::min(w - 1, x + radius) - std::max(0, x - radius) + 1;
                out[x] = qRgba(divide(sr, count), divide(sg, count), divide(sb, count), divide(sa, count));
                const int enter = x + radius + 1;
                const int leave = x - radius;
                if (enter < w) {
                    sa += qAlpha(row[enter]);
                    sr += qRed(row[enter]);
                    sg += qGreen(row[enter]);
                    sb += qBlue(row[enter]);
                }
                if (leave >= 0) {
                    sa -= qAlpha(row[leave]);
                    sr -= qRed(row[leave]);
                    sg -= qGreen(row[leave]);
                    sb -= qBlue(row[leave]);
                }
            }
        }
        // Columns, all at once row by row, back into the image.
        std::fill(sums.begin(), sums.end(), 0u);
        auto addRow = [&](int y, bool add) {
            const QRgb* row = temp.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            std::uint32_t* sum = sums.data();
            for (int x = 0; x < w; ++x, sum += 4) {
                const QRgb p = row[x];
                if (add) {
                    sum[0] += qAlpha(p);
                    sum[1] += qRed(p);
                    sum[2] += qGreen(p);
                    sum[3] += qBlue(p);
                } else {
                    sum[0] -= qAlpha(p);
                    sum[1] -= qRed(p);
                    sum[2] -= qGreen(p);
                    sum[3] -= qBlue(p);
                }
            }
        };
        for (int y = 0; y <= std::min(h - 1, radius); ++y)
            addRow(y, true);
        for (int y = 0; y < h; ++y) {
            const int count = std::min(h - 1, y + radius) - std::max(0, y - radius) + 1;
            QRgb* out = bits + y * stride;
            const std::uint32_t* sum = sums.data();
            for (int x = 0; x < w; ++x, sum += 4)
                out[x]
                    = qRgba(divide(sum[1], count), divide(sum[2], count), divide(sum[3], count), divide(sum[0], count));
            if (y + radius + 1 < h)
                addRow(y + radius + 1, true);
            if (y - radius >= 0)
                addRow(y - radius, false);
        }
    }
}

int trimSymmetric(const QImage& reference, QImage& target, int reserve)
{
    if (reference.width() <= 1 || reference.height() <= 0)
        return 0;
    const Ink ink = findInk(reference);
    if (!ink.any())
        return 0;
    const int width = reference.width();
    const int trim = std::min(width - ink.right - 1, ink.left) - std::max(reserve, 0);
    if (trim <= 0 || target.size() != reference.size())
        return 0;
    target = target.copy(trim, 0, width - 2 * trim, target.height());
    return trim;
}

bool buildRaster(std::string_view text, const TextRasterSpec& callerSpec, RasterizedText& out, TextRasterizer* caller,
    const std::vector<StyledTextRun>* runs, const TextLineAnimation* animation, bool measureOnly)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        spdlog::error("TextRasterizer: no QGuiApplication, cannot rasterise");
        return false;
    }
    if (runs && runs->empty())
        runs = nullptr;
    TextRasterSpec spec = sanitized(callerSpec);
    const double em = std::max(spec.fontPx, 1.0);
    if (spec.titleType == 22 || spec.titleType == 23) {
        spec.wrapWidth = ceilInt(spec.fontPx * kBubbleTextWidth);
        spec.maxLines = 1;
    }

    // Text and lines.
    const QString utf8Text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QString display = text.empty()
        ? I18nManager::instance().tr(QStringLiteral("message.input_title"), QStringLiteral("Input Title"))
        : utf8Text;
    const RasterFont rf = makeRasterFont(spec);
    const QFont& font = rf.font;
    const QFontMetrics fm(font);
    QStringList lines = display.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = applyTextCase(line, spec.textCase);
    if (spec.wrapWidth > 0)
        lines = wrapTextLines(lines.join(QLatin1Char('\n')), font, spec.wrapWidth);
    bool truncated = false;
    if (spec.maxLines > 0 && spec.maxLines < lines.size()) {
        lines = lines.mid(0, spec.maxLines);
        truncated = true;
    }
    const int lineCount = static_cast<int>(lines.size());
    std::vector<std::vector<std::int64_t>> unitMaps;
    if (runs && !text.empty()) {
        unitMaps = buildLineUnitMaps(display, spec.textCase, font, spec.wrapWidth);
        if (static_cast<int>(unitMaps.size()) > lineCount)
            unitMaps.resize(static_cast<std::size_t>(lineCount));
    }

    // List prefixes.
    std::vector<int> prefixLen(static_cast<std::size_t>(lineCount), 0);
    QStringList drawn = lines;
    const QString bullet = QStringLiteral("\u2022  ");
    for (int j = 0; j < lineCount; ++j) {
        QString prefix;
        if (spec.listStyle == 1)
            prefix = bullet;
        else if (spec.listStyle == 2)
            prefix = QString::number(j + 1) + QStringLiteral(". ");
        prefixLen[static_cast<std::size_t>(j)] = static_cast<int>(prefix.size());
        drawn[j] = prefix + lines[j];
    }

    const int lineAdvance = std::max(1,
        static_cast<int>(
            std::lround(finiteOr((spec.lineHeight + 100.0) * fm.height() / 100.0 + spec.extraLineSpacing, 1.0))));

    std::vector<StyledTextRun> lineStates;
    const bool animationOn = animation && animation->enabled;
    if (animationOn) {
        lineStates = lineAnimationStates(*animation, lineCount);
        for (StyledTextRun& s : lineStates)
            s.offsetY *= -lineAdvance;
    }

    // Measure lines.
    auto measureLines = [&](int& maxAdvance, int& overhangLeft, int& overhangRight) {
        maxAdvance = 0;
        overhangLeft = 0;
        overhangRight = 0;
        for (const QString& line : drawn) {
            const int a = fm.horizontalAdvance(line);
            maxAdvance = std::max(maxAdvance, a);
            if (line.isEmpty())
                continue;
            const QRect r = fm.tightBoundingRect(line);
            overhangLeft = std::max(overhangLeft, -r.left());
            overhangRight = std::max(overhangRight, r.right() + 1 - a);
        }
        if (rf.syntheticItalic) {
            overhangLeft += static_cast<int>(std::ceil(fm.descent() * 0.21));
            overhangRight += static_cast<int>(std::ceil(fm.ascent() * 0.21));
        }
    };
    int maxAdvance = 0;
    int overhangLeft = 0;
    int overhangRight = 0;
    measureLines(maxAdvance, overhangLeft, overhangRight);

    // Stroke, shadow, margins.
    const double strokePx = std::max(spec.strokeWidth, 0.0) / 100.0 * em;
    const bool strokeVisible = spec.strokeEnabled && spec.strokeWidth > 0 && qAlpha(spec.strokeColor) != 0;
    const double shadowDx = spec.shadowOffsetX * em / 10.0;
    const double shadowDy = spec.shadowOffsetY * em / 10.0;
    const int blurPx
        = std::clamp(static_cast<int>(std::lround(std::clamp(spec.shadowBlur, 0, 100) / 100.0 * em / 18.0)), 0, 200);
    const bool boxReserved = spec.backgroundEnabled && spec.titleType != 19 && spec.titleType != 20;
    const int boxReachX = boxReserved
        ? std::abs(roundInt(spec.backgroundOffsetX)) + ceilInt(std::max(spec.backgroundPaddingX, 0.0))
        : 0;
    const int boxReachY = boxReserved
        ? std::abs(roundInt(spec.backgroundOffsetY)) + ceilInt(std::max(spec.backgroundPaddingY, 0.0))
        : 0;

    auto computeMargin = [&]() {
        const int base = std::max(ceilInt(strokePx) + 2, 2);
        int left = base + overhangLeft;
        int right = base + overhangRight;
        int top = base;
        int bottom = base;
        if (spec.shadowEnabled) {
            const int reach = (strokeVisible ? ceilInt(strokePx * 0.5) : 0) + 3 * blurPx;
            const int dx = roundInt(shadowDx);
            const int dy = roundInt(shadowDy);
            top = std::max(top, reach + std::max(0, -dy));
            bottom = std::max(bottom, reach + std::max(0, dy));
            left = std::max(left, reach + std::max(0, -dx));
            right = std::max(right, reach + std::max(0, dx));
        }
        left = std::max(left, boxReachX);
        right = std::max(right, boxReachX);
        top = std::max(top, boxReachY);
        bottom = std::max(bottom, boxReachY);
        if (spec.titleType == 6) {
            left = std::max(left, ceilInt(16.0 * spec.designScale));
        } else if (spec.titleType == 8) {
            left = std::max(left, ceilInt(0.6 * em));
            right = std::max(right, ceilInt(0.6 * em));
            top = std::max(top, ceilInt(0.85 * em));
            bottom = std::max(bottom, ceilInt(0.85 * em));
        } else if (spec.titleType == 22 || spec.titleType == 23) {
            left = std::max(left, ceilInt(em * kBubbleWidth * 0.5));
            right = std::max(right, ceilInt(em * kBubbleWidth * 0.5));
            top = std::max(top, ceilInt(em * kBubbleHeight * 0.5));
            bottom = std::max(bottom, ceilInt(em * kBubbleHeight * 0.5));
        }
        return std::max({ left, right, top, bottom });
    };
    const int margin = computeMargin();

    double maxScale = 1.0;
    if (runs) {
        for (const StyledTextRun& r : *runs)
            maxScale = std::max(maxScale, r.scale);
    }
    for (const StyledTextRun& s : lineStates)
        maxScale = std::max(maxScale, s.scale);
    int marginH = margin;
    int marginV = margin;
    int reserve = 0;
    auto computeReserve = [&]() {
        marginH = margin;
        marginV = margin;
        reserve = 0;
        if (std::isfinite(maxScale) && maxScale > 1.0) {
            const double f = std::min(maxScale, 4.0) - 1.0;
            reserve = static_cast<int>(std::ceil(maxAdvance * f * 0.5));
            marginH = margin + reserve;
            marginV = margin + static_cast<int>(std::ceil(lineAdvance * f * 0.5));
        }
    };
    computeReserve();
    auto contentWidthOf
        = [&]() { return spec.wrapWidth > 0 && spec.wrapWidth > maxAdvance ? spec.wrapWidth : maxAdvance; };
    int contentWidth = contentWidthOf();

    // Width cap: lines that would need a wider raster are cut at the cap.
    if (2LL * marginH + contentWidth > kMaxRasterSide) {
        const int available = std::max(1, kMaxRasterSide - 2 * marginH);
        spdlog::warn("TextRasterizer: a {}px wide raster would be needed; cutting lines at {}px (cap {}px)",
            2LL * marginH + contentWidth, available, kMaxRasterSide);
        truncated = true;
        if (spec.wrapWidth > available)
            spec.wrapWidth = available;
        for (int j = 0; j < lineCount; ++j) {
            if (fm.horizontalAdvance(drawn[j]) > available) {
                drawn[j] = cutToWidth(drawn[j], fm, available);
                const int keep
                    = std::max(0, static_cast<int>(drawn[j].size()) - prefixLen[static_cast<std::size_t>(j)]);
                lines[j] = lines[j].left(keep);
            }
        }
        measureLines(maxAdvance, overhangLeft, overhangRight);
        computeReserve();
        contentWidth = contentWidthOf();
    }
    const int linesHeight = static_cast<int>(
        std::min<long long>(static_cast<long long>(lineAdvance) * lineCount, std::numeric_limits<int>::max() / 4));
    const int width = static_cast<int>(std::clamp<long long>(2LL * marginH + contentWidth, 1, kMaxRasterSide));
    long long heightWanted = std::max<long long>(1, 2LL * marginV + linesHeight);

    // Height cap: rebuild with the lines that fit.
    if (heightWanted > kMaxRasterSide) {
        const int fit = std::max(1, (kMaxRasterSide - 2 * marginV) / lineAdvance);
        if (fit < lineCount) {
            TextRasterSpec capped = callerSpec;
            capped.maxLines = capped.maxLines < 1 ? fit : std::min(fit, capped.maxLines);
            spdlog::warn("TextRasterizer: {} lines would need a {}px tall raster; keeping the first {} (cap {}px)",
                lineCount, heightWanted, capped.maxLines, kMaxRasterSide);
            if (!buildRaster(text, capped, out, caller, runs, animation, measureOnly))
                return false;
            out.truncated = true;
            return true;
        }
        spdlog::warn("TextRasterizer: a {}px tall raster would be needed; cut at {}px", heightWanted, kMaxRasterSide);
        truncated = true;
        heightWanted = kMaxRasterSide;
    }
    const int height = static_cast<int>(heightWanted);

    QImage raster(width, height, QImage::Format_ARGB32_Premultiplied);
    if (raster.isNull()) {
        spdlog::error("TextRasterizer: cannot allocate a {}x{} raster", width, height);
        return false;
    }
    raster.fill(Qt::transparent);

    LineContext ctx;
    ctx.font = font;
    ctx.upright = font;
    ctx.upright.setStyle(QFont::StyleNormal);
    ctx.emojiFont = font;
    ctx.emojiFont.setFamilies(QStringList { colorEmojiFamily() } + font.families()
        + (font.families().contains(font.family()) ? QStringList {} : QStringList { font.family() }));
    if (spec.listStyle == 1) {
        ctx.bulletPrefix = bullet;
        ctx.bulletAdvance = QFontMetrics(ctx.upright).horizontalAdvance(bullet);
    }
    ctx.syntheticItalic = rf.syntheticItalic;
    ctx.lineAdvance = lineAdvance;
    ctx.contentCentre = QPointF(contentWidth / 2.0 + marginH, linesHeight / 2.0 + marginV);
    ctx.strokeVisible = strokeVisible;
    ctx.strokePx = strokePx;
    ctx.strokeColor = spec.strokeColor;
    ctx.fillColor = spec.fillColor;

    SegmentSources sources;
    sources.runs = runs;
    sources.unitMaps = unitMaps.empty() ? nullptr : &unitMaps;
    sources.lineStates = &lineStates;
    sources.animationEnabled = animationOn;
    const SegmentSources wholeLines;

    auto alignedX = [&](int j) {
        const int advance = fm.horizontalAdvance(drawn[j]);
        if (spec.alignment == 0)
            return marginH;
        if (spec.alignment == 2)
            return marginH + contentWidth - advance;
        return marginH + (contentWidth - advance) / 2;
    };
    const int ascent = fm.ascent();
    auto baselineY = [&](int j) { return marginV + ascent + j * lineAdvance; };

    // The blurred black silhouette of the lines, shifted by the shadow offset.
    auto shadowLayer = [&](const SegmentSources& src) {
        QImage layer(width, height, QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull())
            return layer;
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(font);
        const int dx = roundInt(shadowDx);
        const int dy = roundInt(shadowDy);
        for (int j = 0; j < lineCount; ++j) {
            paintLineSilhouette(p, ctx, drawn[j], alignedX(j) + dx, baselineY(j) + dy,
                lineSegments(j, drawn[j], prefixLen[static_cast<std::size_t>(j)], src), QPointF(dx, dy));
        }
        p.end();
        if (blurPx > 0)
            boxBlurPremultiplied(layer, blurPx);
        return layer;
    };

    {
        QPainter painter(&raster);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(font);

        // Label box.
        if (spec.backgroundEnabled && spec.titleType != 18 && spec.titleType != 19 && spec.titleType != 20) {
            double inkL = marginH;
            double inkR = marginH + maxAdvance - 1;
            double inkT = marginV;
            double inkB = marginV + linesHeight - 1;
            if (caller) {
                TextRasterSpec m = callerSpec;
                m.fillColor |= 0xFF000000u;
                m.strokeWidth = 0;
                m.strokeColor = 0;
                m.shadowColor = 0;
                m.shadowBlur = 0;
                m.shadowOffsetX = 0;
                m.shadowOffsetY = 0;
                m.backgroundEnabled = false;
                m.strokeEnabled = false;
                const RasterizedText* mr = caller->measure(text, m);
                if (mr && mr->width > 0 && mr->height > 0 && mr->inkBottom >= mr->inkTop) {
                    const double halfW = (mr->inkRight - mr->inkLeft + 1) / 2.0;
                    const double cx = (mr->inkRight + mr->inkLeft) / 2.0 - mr->width / 2.0 + width / 2.0;
                    inkL = cx - halfW;
                    inkR = cx + halfW - 1;
                    const double halfH = (mr->inkBottom - mr->inkTop + 1) / 2.0;
                    const double cy = (mr->inkBottom + mr->inkTop) / 2.0 - mr->height / 2.0 + height / 2.0;
                    inkT = cy - halfH;
                    inkB = cy + halfH - 1;
                }
            }
            const double padX = std::max(spec.backgroundPaddingX, 0.0);
            const double padY = std::max(spec.backgroundPaddingY, 0.0);
            double left = inkL;
            double extent = inkR + 1 - inkL;
            if (!(spec.wrapWidth < 1 || spec.backgroundHugsText)) {
                left = marginH;
                extent = contentWidth;
            }
            const QRectF box(left - padX + spec.backgroundOffsetX, inkT - padY + spec.backgroundOffsetY,
                extent + 2 * padX, inkB - inkT + 1 + 2 * padY);
            bool bubbleDrawn = false;
            if (spec.titleType == 22 || spec.titleType == 23) {
                const double bw = em * kBubbleWidth;
                const double bh = em * kBubbleHeight;
                const QPointF c(
                    (inkR + inkL + 1) / 2.0 + spec.backgroundOffsetX, (inkB + inkT + 1) / 2.0 + spec.backgroundOffsetY);
                bubbleDrawn = drawBubble(
                    painter, spec.titleType, QRectF(c.x() - bw / 2, c.y() - bh / 2, bw, bh), spec.backgroundColor);
            }
            if (!bubbleDrawn && box.width() > 0 && box.height() > 0) {
                const double radius = std::min(box.width(), box.height())
                    * std::min(0.5, std::clamp(spec.backgroundRadius, 0, 100) / 100.0);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromRgba(spec.backgroundColor));
                painter.drawRoundedRect(box, radius, radius, Qt::AbsoluteSize);
            }
        }

        // Shadow.
        if (spec.shadowEnabled) {
            const QImage blurred = shadowLayer(sources);
            QImage tinted(width, height, QImage::Format_ARGB32_Premultiplied);
            if (!blurred.isNull() && !tinted.isNull()) {
                tinted.fill(QColor::fromRgba(spec.shadowColor));
                QPainter tp(&tinted);
                tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                tp.drawImage(0, 0, blurred);
                tp.end();
                painter.drawImage(0, 0, tinted);
            }
        }

        // Text.
        for (int j = 0; j < lineCount; ++j) {
            paintLineMain(painter, ctx, drawn[j], alignedX(j), baselineY(j),
                lineSegments(j, drawn[j], prefixLen[static_cast<std::size_t>(j)], sources));
        }

        // Decorations.
        drawPresetDecorations(painter, spec.titleType, QRectF(marginH, marginV, maxAdvance, linesHeight), em, spec);
    }

    // Caret stops.
    std::vector<RasterizedTextLine> caretLines;
    if (spec.collectCaretStops) {
        caretLines.reserve(static_cast<std::size_t>(lineCount));
        for (int j = 0; j < lineCount; ++j) {
            RasterizedTextLine l;
            l.top = j * lineAdvance + marginV;
            l.bottom = marginV + (j + 1) * lineAdvance;
            l.caretX = caretStops(drawn[j], font, fm, alignedX(j));
            caretLines.push_back(std::move(l));
        }
    }

    // Trim and output.
    RasterizedText result;
    int trim = 0;
    Ink ink;
    int outWidth = width;
    if (measureOnly) {
        ink = findInk(raster);
        if (ink.any() && width >= 2)
            trim = std::max(0, std::min(ink.left, width - 1 - ink.right));
        outWidth = width - 2 * trim;
        if (ink.any()) {
            ink.left -= trim;
            ink.right -= trim;
        }
    } else {
        int columnOffset = 0;
        if (runs) {
            QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
            if (!mask.isNull()) {
                mask.fill(Qt::transparent);
                QPainter mp(&mask);
                mp.setRenderHint(QPainter::Antialiasing, true);
                if (spec.shadowEnabled)
                    mp.drawImage(0, 0, shadowLayer(wholeLines));
                for (int j = 0; j < lineCount; ++j) {
                    paintLineSilhouette(mp, ctx, drawn[j], alignedX(j), baselineY(j),
                        lineSegments(j, drawn[j], 0, wholeLines), QPointF());
                }
                mp.end();
                trim = trimSymmetric(mask, raster, reserve);
            }
            ink = findInk(raster);
        } else {
            // The raster is its own reference: its ink gives the trim and the result's bounds.
            ink = findInk(raster);
            if (ink.any() && width > 1) {
                const int t = std::min(width - ink.right - 1, ink.left);
                if (t > 0) {
                    // Cropped while copying the pixels out below.
                    trim = t;
                    columnOffset = t;
                    ink.left -= t;
                    ink.right -= t;
                }
            }
        }
        outWidth = raster.width() - 2 * columnOffset;
        raster.convertTo(QImage::Format_RGBA8888_Premultiplied);
        if (raster.isNull() || raster.format() != QImage::Format_RGBA8888_Premultiplied) {
            spdlog::error("TextRasterizer: cannot allocate a {}x{} raster", outWidth, height);
            return false;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(outWidth) * 4;
        result.pixels.resize(rowBytes * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(result.pixels.data() + rowBytes * static_cast<std::size_t>(y),
                raster.constScanLine(y) + static_cast<std::size_t>(columnOffset) * 4, rowBytes);
    }
    for (RasterizedTextLine& l : caretLines) {
        for (int& x : l.caretX)
            x -= trim;
    }

    result.width = outWidth;
    result.height = height;
    if (ink.any()) {
        if (lineCount > 0 && lines.front().isEmpty())
            ink.top = std::min(ink.top, marginV);
        if (lineCount > 0 && lines.back().isEmpty())
            ink.bottom = std::max(ink.bottom, std::min(marginV + linesHeight, height) - 1);
    }
    if (ink.any() && ink.bottom >= ink.top && ink.right >= ink.left) {
        result.inkTop = ink.top;
        result.inkBottom = ink.bottom;
        result.inkLeft = ink.left;
        result.inkRight = ink.right;
    } else {
        result.inkTop = 0;
        result.inkBottom = height - 1;
        result.inkLeft = 0;
        result.inkRight = outWidth - 1;
    }
    result.baseline = ascent + marginV;
    result.textWidth = maxAdvance;
    result.boxWidth = std::min(contentWidth + 2 * boxReachX, outWidth);
    result.boxHeight = std::min(linesHeight + 2 * boxReachY, height);
    result.lineCount = lineCount;
    result.truncated = truncated;
    result.text = lines.join(QLatin1Char('\n')).toStdString();
    result.lines = std::move(caretLines);
    out = std::move(result);
    return true;
}

} // namespace kx::text_detail

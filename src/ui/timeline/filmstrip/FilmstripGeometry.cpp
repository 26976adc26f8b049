#include "ui/timeline/filmstrip/FilmstripGeometry.h"

#include <algorithm>
#include <cmath>

namespace kx::filmstrip {

CellMetrics cellMetrics(const StripParams& p)
{
    CellMetrics m;
    const double d = p.dpr > 0.0 ? p.dpr : 1.0;
    m.cellW = p.cellSize > 0.0 ? p.cellSize : kDefaultCell;
    m.cellH = p.cellHeight > 0.0 ? p.cellHeight : m.cellW;
    m.gap = p.cellGap >= 0.0 ? p.cellGap : 1.0;
    m.pitch = m.cellW + m.gap;
    const double gapDevice = std::max(1.0, std::floor(m.gap * d + 0.5));
    m.usable = std::max(0.0, std::floor(p.width * d + 0.5) - gapDevice) / d;
    m.cellCount = std::max(1, static_cast<int>(std::floor(m.usable / m.pitch)));
    m.top = std::floor((p.height - m.cellH) / 2.0 * d) / d;
    m.bottom = std::floor(((p.height - m.cellH) / 2.0 + m.cellH) * d) / d;
    return m;
}

CellWindow visibleCellWindow(const StripParams& p, const CellMetrics& m)
{
    CellWindow w;
    if (p.mediaEndUs - p.mediaBeginUs < 1 || m.usable <= 0.0 || p.viewportWidthPx <= 0.0)
        return w;
    const double lo = std::max(p.viewportLeftPx - m.pitch, 0.0);
    const double hi = std::min(p.viewportLeftPx + p.viewportWidthPx + m.pitch, m.cellCount * m.pitch);
    if (lo >= hi)
        return w;
    w.first = std::clamp(static_cast<int>(std::floor(lo / m.pitch)), 0, m.cellCount - 1);
    w.end = std::clamp(static_cast<int>(std::ceil(hi / m.pitch)), w.first + 1, m.cellCount);
    w.end = std::min(w.end, w.first + kMaxQuads);
    w.valid = true;
    return w;
}

std::vector<Quad> buildQuads(const StripParams& p, const CellMetrics& m, std::int64_t intervalUs)
{
    std::vector<Quad> quads;
    const std::int64_t span = p.mediaEndUs - p.mediaBeginUs;
    const double interval = static_cast<double>(intervalUs > 0 ? intervalUs : kDefaultIntervalUs);
    const bool windowed = p.viewportWidthPx > 0.0;
    int first = 0;
    int end = 0;
    int divisor = 0; // N for a window, C for the whole strip
    bool reachesEnd = false;
    if (windowed) {
        const CellWindow w = visibleCellWindow(p, m);
        if (!w.valid)
            return quads;
        first = w.first;
        end = w.end;
        divisor = m.cellCount;
        reachesEnd = end == m.cellCount;
    } else {
        if (span <= 0 || m.usable <= 0.0)
            return quads;
        const int whole = std::max(1, static_cast<int>(std::floor(m.usable / m.pitch)));
        end = std::min(kMaxQuads, whole);
        divisor = end;
        reachesEnd = end == whole;
    }
    const auto spanD = static_cast<double>(span);
    quads.reserve(static_cast<std::size_t>(end - first + 1));
    for (int i = first; i < end; ++i) {
        double t = (i + 0.5) / divisor;
        if (p.isReverse)
            t = 1.0 - t;
        Quad q;
        q.sourceUs = p.mediaBeginUs + static_cast<std::int64_t>(spanD * t);
        q.slot = static_cast<std::int32_t>(std::llround(static_cast<double>(q.sourceUs) / interval));
        q.x = i * m.pitch;
        q.width = m.cellW;
        quads.push_back(q);
    }
    if (!windowed || reachesEnd) {
        const double remainder = m.usable - divisor * m.pitch;
        if (remainder > m.pitch - m.cellW && remainder < m.pitch) {
            const double v = std::min(remainder, m.cellW);
            Quad q;
            q.fraction = v / m.cellW;
            q.x = divisor * m.pitch;
            q.width = v;
            double f = (v / m.pitch * 0.5 + divisor) / (v / m.pitch + divisor);
            if (p.isReverse)
                f = 1.0 - f;
            q.sourceUs = p.mediaBeginUs + std::llround(spanD * f);
            q.slot = static_cast<std::int32_t>(std::llround(static_cast<double>(q.sourceUs) / interval));
            quads.push_back(q);
        }
        if (reachesEnd && !quads.empty()) {
            Quad& last = quads.back();
            last.tail = true;
            const double room = m.usable - last.x;
            if (room > 0.0 && room < m.cellW) {
                last.width = room;
                last.fraction = room / m.cellW;
            }
        }
    }
    return quads;
}

std::int32_t resolveSlot(
    const Quad& q, bool sparse, const std::vector<std::int64_t>& sampleTimes, std::int32_t slotCount)
{
    std::int32_t slot = q.slot;
    if (sparse && !sampleTimes.empty()) {
        const auto it = std::lower_bound(sampleTimes.begin(), sampleTimes.end(), q.sourceUs);
        if (it == sampleTimes.begin()) {
            slot = 0;
        } else if (it == sampleTimes.end()) {
            slot = static_cast<std::int32_t>(sampleTimes.size() - 1);
        } else {
            const auto before = std::prev(it);
            slot = static_cast<std::int32_t>(
                (q.sourceUs - *before <= *it - q.sourceUs ? before : it) - sampleTimes.begin());
        }
    }
    return std::clamp<std::int32_t>(slot, 0, std::max(0, slotCount - 1));
}

TexRect slotTexRect(std::int32_t slot, int cols, int rows, double atlasCellW, double atlasCellH, double stripCellW,
    double stripCellH, double fraction)
{
    TexRect r;
    if (cols <= 0 || rows <= 0 || atlasCellW <= 0.0 || atlasCellH <= 0.0)
        return r;
    if (slot < 0 || slot >= cols * rows)
        slot = 0;
    double s0 = static_cast<double>(slot % cols) / cols;
    double t0 = static_cast<double>(slot / cols) / rows;
    double s1 = static_cast<double>(slot % cols + 1) / cols;
    double t1 = static_cast<double>(slot / cols + 1) / rows;
    const double a = atlasCellW / atlasCellH;
    const double b = stripCellH > 0.0 ? stripCellW / stripCellH : a;
    if (a > b) {
        const double cut = (1.0 - b / a) * (s1 - s0) / 2.0;
        s0 += cut;
        s1 -= cut;
    } else if (a < b) {
        const double cut = (1.0 - a / b) * (t1 - t0) / 2.0;
        t0 += cut;
        t1 -= cut;
    }
    if (fraction > 0.0 && fraction < 1.0)
        s1 = s0 + (s1 - s0) * fraction;
    r.s0 = static_cast<float>(s0);
    r.t0 = static_cast<float>(t0);
    r.s1 = static_cast<float>(s1);
    r.t1 = static_cast<float>(t1);
    return r;
}

QuadRect quadRect(const Quad& q, const CellMetrics& m, double dpr)
{
    const double d = dpr > 0.0 ? dpr : 1.0;
    QuadRect r;
    r.left = std::round(q.x * d) / d;
    if (q.fraction >= 0.999999) {
        const double gapDevice = std::max(1.0, std::floor((m.pitch - m.cellW) * d + 0.5));
        r.right = std::max((std::round((q.x + m.pitch) * d) - gapDevice) / d, r.left + 1.0 / d);
    } else {
        r.right = std::round((q.x + q.width) * d) / d;
    }
    if (q.tail)
        r.right = std::max(r.right, std::round(m.usable * d) / d);
    return r;
}

} // namespace kx::filmstrip

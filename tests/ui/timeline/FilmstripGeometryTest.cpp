// The filmstrip's arithmetic: cells, the partial tail cell, reversed sampling, sparse slots, the
// cover crop, the visible window, and the quad count the item reports for viewport windows.
#include "ui/timeline/filmstrip/FilmstripGeometry.h"
#include "ui/timeline/filmstrip/TimelineThumbStrip.h"

#include "core/atlas/ThumbnailAtlasRegistry.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kx::filmstrip {
namespace {

StripParams strip(double width, std::int64_t endUs = 10000000)
{
    StripParams p;
    p.width = width;
    p.height = 50;
    p.mediaEndUs = endUs;
    return p;
}

TEST(FilmstripGeometry, DefaultsGiveNineCellsAndAPartialTail)
{
    const StripParams p = strip(400);
    const CellMetrics m = cellMetrics(p);
    EXPECT_DOUBLE_EQ(m.pitch, 41.0);
    EXPECT_DOUBLE_EQ(m.usable, 399.0);
    EXPECT_EQ(m.cellCount, 9);
    const std::vector<Quad> q = buildQuads(p, m, 0);
    ASSERT_EQ(q.size(), 10u);
    EXPECT_DOUBLE_EQ(q.back().x, 369.0);
    EXPECT_DOUBLE_EQ(q.back().width, 30.0);
    EXPECT_DOUBLE_EQ(q.back().fraction, 0.75);
    EXPECT_TRUE(q.back().tail);
    EXPECT_FALSE(q[8].tail);
    // The tail's right edge reaches the usable width.
    EXPECT_DOUBLE_EQ(quadRect(q.back(), m, 1.0).right, 399.0);
    // Vertically centred 40 px cells in a 50 px strip.
    EXPECT_DOUBLE_EQ(m.top, 5.0);
    EXPECT_DOUBLE_EQ(m.bottom, 45.0);
}

TEST(FilmstripGeometry, NoPartialCellWhenTheRemainderIsAtMostOneGap)
{
    // 4 cells of 41 px plus one gap: remainder 0; the last whole cell is the tail.
    const StripParams p = strip(165);
    const CellMetrics m = cellMetrics(p);
    const std::vector<Quad> q = buildQuads(p, m, 0);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_TRUE(q.back().tail);
    EXPECT_DOUBLE_EQ(q.back().fraction, 1.0);
    EXPECT_DOUBLE_EQ(quadRect(q.back(), m, 1.0).right, m.usable);
}

TEST(FilmstripGeometry, ReversedStripSamplesBackwards)
{
    StripParams p = strip(165, 4000000);
    const CellMetrics m = cellMetrics(p);
    const std::vector<Quad> forward = buildQuads(p, m, 1000000);
    p.isReverse = true;
    const std::vector<Quad> backward = buildQuads(p, m, 1000000);
    ASSERT_EQ(forward.size(), backward.size());
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_EQ(backward[i].sourceUs, forward[forward.size() - 1 - i].sourceUs);
        EXPECT_DOUBLE_EQ(backward[i].x, forward[i].x); // cells keep their places on screen
    }
    EXPECT_EQ(forward.front().sourceUs, 500000);
}

TEST(FilmstripGeometry, SparseSlotsTakeTheNearestSample)
{
    const std::vector<std::int64_t> samples = { 0, 1000, 3000 };
    struct Case {
        std::int64_t t;
        std::int32_t slot;
    };
    for (const Case c : { Case { -5, 0 }, Case { 400, 0 }, Case { 500, 0 }, Case { 600, 1 }, Case { 2000, 1 },
             Case { 2001, 2 }, Case { 9000, 2 } }) {
        Quad q;
        q.sourceUs = c.t;
        EXPECT_EQ(resolveSlot(q, true, samples, 3), c.slot) << c.t;
    }
    Quad dense;
    dense.slot = 99;
    EXPECT_EQ(resolveSlot(dense, false, samples, 3), 2);
}

TEST(FilmstripGeometry, WideThumbnailsAreCroppedEquallyLeftAndRight)
{
    // 16:9 cells into square cells: s shrinks by (1 - 9/16) / 2 of the cell on each side.
    const TexRect r = slotTexRect(1, 2, 1, 160, 90, 40, 40, 1.0);
    const double cut = (1.0 - 90.0 / 160.0) * 0.5 / 2.0;
    EXPECT_NEAR(r.s0, 0.5 + cut, 1e-6);
    EXPECT_NEAR(r.s1, 1.0 - cut, 1e-6);
    EXPECT_NEAR(r.t0, 0.0, 1e-6);
    EXPECT_NEAR(r.t1, 1.0, 1e-6);
    // A partial cell shows the left part of its thumbnail.
    const TexRect half = slotTexRect(0, 1, 1, 40, 40, 40, 40, 0.5);
    EXPECT_NEAR(half.s1, 0.5, 1e-6);
    // Degenerate grids give nothing.
    const TexRect none = slotTexRect(0, 0, 1, 40, 40, 40, 40, 1.0);
    EXPECT_EQ(none.s1, 0.0f);
}

TEST(FilmstripGeometry, NothingForAnEmptySourceRange)
{
    const StripParams p = strip(400, 0);
    EXPECT_TRUE(buildQuads(p, cellMetrics(p), 0).empty());
    StripParams windowed = p;
    windowed.viewportWidthPx = 100;
    EXPECT_TRUE(buildQuads(windowed, cellMetrics(windowed), 0).empty());
}

TEST(TimelineThumbStrip, QuadCountForViewportWindows)
{
    TimelineThumbStrip item;
    item.setMediaEndUs(600 * 1000000LL);
    item.setWidth(41.0 * 1000 + 1); // 1000 whole cells
    item.setHeight(40);
    struct Case {
        double left;
        double width;
        int quads;
    };
    const std::vector<Case> cases = {
        { 0, -1, 200 }, // the whole strip, capped at 200 cells
        { 0, 410, 11 }, // cells 0..10: one pitch of margin on the right
        { 4100, 410, 12 }, // one pitch of margin on both sides
        { 41000 - 200, 400, 6 }, // the end of the strip: its last cells only (no partial cell)
        { 50000, 400, 0 }, // beyond the strip
        { 0, 100000, 200 }, // a window wider than the cap
    };
    for (const Case& c : cases) {
        item.setViewportLeftPx(c.left);
        item.setViewportWidthPx(c.width);
        EXPECT_EQ(item.computedQuadCount(), c.quads) << c.left << " " << c.width;
    }
}

TEST(TimelineThumbStrip, ScrollingWithinTheSameCellsDoesNotRepaint)
{
    TimelineThumbStrip item;
    item.setMediaEndUs(60 * 1000000LL);
    item.setWidth(41.0 * 100 + 1);
    item.setHeight(40);
    item.setViewportWidthPx(400);
    item.setViewportLeftPx(0);
    const int before = item.repaintRequests();
    item.setViewportLeftPx(1); // same first and end cells
    EXPECT_EQ(item.repaintRequests(), before);
    item.setViewportLeftPx(500); // other cells
    EXPECT_EQ(item.repaintRequests(), before + 1);
}

TEST(TimelineThumbStrip, SlotArrivalsRepaintAtMostEvery100Ms)
{
    ThumbnailAtlasRegistry registry;
    TimelineThumbStrip item;
    item.setAtlasId("0123456789abcdef");
    item.setRegistry(&registry);
    // The throttle starts with the item; let a first slot through, then count a burst.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 120) { }
    const int before = item.repaintRequests();
    for (quint32 slot = 0; slot < 10; ++slot)
        emit registry.atlasSlotReady("0123456789abcdef", slot);
    EXPECT_EQ(item.repaintRequests(), before + 1);
    emit registry.atlasSlotReady("another-asset-hash", 0); // other assets are ignored
    EXPECT_EQ(item.repaintRequests(), before + 1);
    emit registry.atlasReady("0123456789abcdef"); // the final signal repaints what was skipped
    EXPECT_EQ(item.repaintRequests(), before + 2);
}

} // namespace
} // namespace kx::filmstrip

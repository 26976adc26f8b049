// Snap threshold, candidate collection and the snap searches of the drag controller.
#include "session/TimelineSnapping.h"
#include "support/ProjectBuilder.h"

#include "project/model/PageState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kx {
namespace {

TEST(Snapping, ThresholdFromRadiusAndZoom)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double radius;
        double pxPerMs;
        std::int64_t expected;
    };
    const Case cases[] = {
        { 6, 0.1, 60000 },
        { 10, 0.1, 100000 },
        { 6, 1.0, 6000 },
        { 6, 7.0, 857 }, // truncated, not rounded
        { 6, 0.001, 500000 }, // capped at half a second
        { 6, 0.0, 0 },
        { 0, 0.1, 0 },
        { -6, 0.1, 0 },
        { 6, -1.0, 0 },
        { 6, std::nan(""), 0 },
        { inf, 0.1, 0 },
        { 6, 1e-300, 500000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " px at " << c.pxPerMs);
        EXPECT_EQ(snapThresholdUs(c.radius, c.pxPerMs), c.expected);
    }
}

TEST(Snapping, EdgeSearches)
{
    const std::vector<std::int64_t> cands { 0, 1000, 2000, 5000 };
    struct Case {
        const char* name;
        std::int64_t edge;
        std::int64_t preferred;
        std::int64_t threshold;
        bool snapped;
        std::int64_t position;
    };
    const Case nearest[] = {
        { "nearest within", 1100, -1, 200, true, 1000 },
        { "tie goes to the smaller", 1500, -1, 500, true, 1000 },
        { "out of reach", 3500, -1, 1000, false, kNoSnapUs },
        { "distance equal to the threshold snaps", 2300, -1, 300, true, 2000 },
        { "preferred target wins over a nearer candidate", 1050, 1190, 200, true, 1190 },
        { "preferred target out of reach falls back", 1050, 1400, 200, true, 1000 },
        { "zero threshold", 1000, -1, 0, false, kNoSnapUs },
    };
    for (const Case& c : nearest) {
        SCOPED_TRACE(c.name);
        const SnapResult r = snapEdgeToTargetOrNearest(c.edge, c.preferred, cands, c.threshold);
        EXPECT_EQ(r.snapped, c.snapped);
        EXPECT_EQ(r.positionUs, c.position);
        EXPECT_EQ(r.deltaUs, c.snapped ? c.position - c.edge : 0);
    }

    struct DirCase {
        const char* name;
        std::int64_t edge;
        bool forward;
        std::int64_t threshold;
        std::int64_t position; // kNoSnapUs: not snapped
    };
    const DirCase directional[] = {
        { "forward skips a nearer earlier candidate", 1050, true, 1000, 2000 },
        { "backward takes the earlier", 1950, false, 1000, 1000 },
        { "forward at the edge itself", 2000, true, 10, 2000 },
        { "forward beyond reach", 2100, true, 500, kNoSnapUs },
    };
    for (const DirCase& c : directional) {
        SCOPED_TRACE(c.name);
        const SnapResult r = snapEdgeDirectional(c.edge, c.forward, cands, c.threshold);
        EXPECT_EQ(r.snapped, c.position != kNoSnapUs);
        EXPECT_EQ(r.positionUs, c.position);
    }
    EXPECT_FALSE(snapEdgeDirectional(0, true, {}, 100).snapped);
}

TEST(Snapping, MoveSnapsTheLeadingEdgeFirst)
{
    // Item 1000 long from 10000; candidates near both edges after a +1000 offset.
    const std::vector<std::int64_t> cands { 10950, 12080 };
    const MoveSnapResult right = snapMoveEdges(10000, 1000, 1000, true, -1, cands, 100);
    EXPECT_TRUE(right.snapped);
    EXPECT_EQ(right.guideUs, 12080);
    EXPECT_EQ(right.dxUs, 1080);
    const MoveSnapResult left = snapMoveEdges(10000, 1000, 1000, false, -1, cands, 100);
    EXPECT_EQ(left.guideUs, 10950);
    EXPECT_EQ(left.dxUs, 950);
    const MoveSnapResult none = snapMoveEdges(10000, 1000, 3000, true, -1, cands, 100);
    EXPECT_FALSE(none.snapped);
    EXPECT_EQ(none.dxUs, 3000);
    EXPECT_EQ(none.guideUs, kNoSnapUs);
    EXPECT_FALSE(snapMoveEdges(10000, 1000, 1000, true, -1, cands, 0).snapped);
}

TEST(Snapping, CandidatesOfAPage)
{
    using test::kSecond;
    PageState page;
    page.videoTracks.resize(2);
    page.audioTracks.resize(1);
    page.subtitleTracks.resize(1);
    auto slice = [](const char* id, std::int64_t start, std::int64_t len) {
        VideoSlice s;
        s.uuid = id;
        s.startTimeUs = start;
        s.displayDurationUs = len;
        return s;
    };
    page.videoTracks[0].items = { slice("m0", 0, 2 * kSecond), slice("m1", 2 * kSecond, kSecond) };
    page.videoTracks[1].items = { slice("ov", 500000, kSecond), slice("ov2", -200000, 100000) };
    MusicItem m;
    m.uuid = "a";
    m.startTimeUs = 4 * kSecond;
    m.sliceDurationUs = kSecond;
    page.audioTracks[0].items = { m };
    SubtitleItem t;
    t.uuid = "t";
    t.startTimeUs = 700000;
    t.endTimeUs = 900000;
    page.subtitleTracks[0].items = { t };
    const BeatMap beats { { "a", { 4250000, -5, 4750000 } } };

    EXPECT_EQ(collectMoveSnapCandidates(page, "ov", &beats),
        (std::vector<std::int64_t> {
            0, 700000, 900000, 2 * kSecond, 3 * kSecond, 4 * kSecond, 4250000, 4750000, 5 * kSecond }))
        << "the dragged overlay, negative edges and beats are left out; main edges stay";
    EXPECT_EQ(collectMoveSnapCandidates(page, "a", nullptr),
        (std::vector<std::int64_t> { 0, 500000, 700000, 900000, 1500000, 2 * kSecond, 3 * kSecond }));
    EXPECT_EQ(collectMainTrimSnapCandidates(page, false, &beats),
        (std::vector<std::int64_t> { 900000, 1500000, 4 * kSecond, 4250000, 4750000, 5 * kSecond }));
    EXPECT_EQ(collectMainTrimSnapCandidates(page, true, nullptr),
        (std::vector<std::int64_t> { 1500000, 4 * kSecond, 5 * kSecond }));
}

} // namespace
} // namespace kx

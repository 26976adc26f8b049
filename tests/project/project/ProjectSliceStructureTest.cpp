// Adding, removing, restoring, splitting, moving and reordering video slices.
#include "ProjectFixture.h"

namespace kx::test {
namespace {

using SliceStructureTest = ProjectEditTest;

TEST_F(SliceStructureTest, AddVideoSliceGoesOntoLaneZeroBehindEarlierStarts)
{
    setPage(pageWithMain({ 2 * kSec, 2 * kSec }));
    VideoSlice s = videoSlice("new", 2 * kSec, kSec); // starts where m1 starts
    s.laneIndex = 3;
    const std::int64_t rev = project.revision();
    project.addVideoSlice(s);
    expectOneChange(rev);
    EXPECT_TRUE(log.contains("addVideoSlice: main video laneIndex 3 -> 0 (uuid new)", spdlog::level::warn));
    EXPECT_EQ(uuids(mainTrack()), (std::vector<std::string> { "m0", "m1", "new" }));
    EXPECT_EQ(slice("new").laneIndex, 0);
}

TEST_F(SliceStructureTest, AddToTrackInsertsInStartOrderOrRefusesUnknownTrack)
{
    PageState p = pageWithMain({ kSec });
    p.videoTracks[1].items = { overlaySlice("o1", 0, kSec, 0), overlaySlice("o3", 6 * kSec, kSec, 0) };
    setPage(p);
    ASSERT_TRUE(project.addVideoSliceToTrack("ov1", overlaySlice("o2", 3 * kSec, 2 * kSec, 0)));
    EXPECT_EQ(uuids(page().videoTracks[1]), (std::vector<std::string> { "o1", "o2", "o3" }));
    EXPECT_EQ(page().mDurationMs, 7000);
    ASSERT_TRUE(project.addPhotoSliceToTrack("", photoSlice("p", kSec, kSec)));
    EXPECT_EQ(uuids(mainTrack()), (std::vector<std::string> { "m0", "p" }));
    EXPECT_EQ(changes.count(), 2);

    const PageState before = page();
    const std::int64_t rev = project.revision();
    changes.clear();
    EXPECT_FALSE(project.addVideoSliceToTrack("nope", videoSlice("x", 0, kSec)));
    EXPECT_TRUE(log.contains("addVideoSliceToTrack: track uuid 'nope' not found", spdlog::level::warn));
    EXPECT_FALSE(project.addPhotoSliceToTrack("nope", photoSlice("x", 0, kSec)));
    expectNoChange(rev, before);
}

// Three pinned overlay slices stacked on lanes 0, 1 and 2 over the same time.
PageState stackedOverlays()
{
    PageState p = pageWithMain({ 4 * kSec });
    p.videoTracks[1].items = { overlaySlice("o0", 0, 2 * kSec, 0), overlaySlice("o1", 0, 2 * kSec, 1),
        overlaySlice("o2", 0, 2 * kSec, 2) };
    return p;
}

TEST_F(SliceStructureTest, RemovingClosesLaneHolesAndRestoringReopensThem)
{
    setPage(stackedOverlays());
    const PageState original = page();
    const VideoSlice removed = slice("o1");

    const std::int64_t rev = project.revision();
    ASSERT_TRUE(project.removeVideoSlice("o1"));
    expectOneChange(rev);
    EXPECT_EQ(slice("o0").laneIndex, 0);
    EXPECT_EQ(slice("o2").laneIndex, 1);
    EXPECT_EQ(page().videoTracks.size(), 2u);

    ASSERT_TRUE(project.restoreVideoSliceAt("ov1", removed, 1));
    EXPECT_EQ(page(), original);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SliceStructureTest, RemoveKeepsTracksAndIgnoresUnknownUuids)
{
    setPage(pageWithMain({ kSec, 2 * kSec }));
    const PageState before = page();
    const std::int64_t rev = project.revision();
    EXPECT_FALSE(project.removeVideoSlice("nope"));
    EXPECT_FALSE(project.removeVideoSlice(""));
    EXPECT_FALSE(project.removePhotoSlice("m0")); // m0 is a video
    expectNoChange(rev, before);

    ASSERT_TRUE(project.removeVideoSlice("m0"));
    ASSERT_TRUE(project.removeVideoSlice("m1"));
    EXPECT_EQ(page().videoTracks.size(), 2u);
    EXPECT_TRUE(mainTrack().items.empty());
    EXPECT_EQ(page().mDurationMs, 0);
}

struct RestoreRefusal {
    const char* name;
    std::string track;
    int row;
    std::string message;
};

class RestoreRefusalTest : public ProjectEditTest, public ::testing::WithParamInterface<RestoreRefusal> { };

TEST_P(RestoreRefusalTest, RefusesAndSaysWhy)
{
    setPage(pageWithMain({ kSec, kSec }));
    const PageState before = page();
    const std::int64_t rev = project.revision();
    EXPECT_FALSE(project.restoreVideoSliceAt(GetParam().track, videoSlice("x", 0, kSec), GetParam().row));
    EXPECT_TRUE(log.contains(GetParam().message, spdlog::level::warn)) << log.dump();
    expectNoChange(rev, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreRefusalTest,
    ::testing::Values(RestoreRefusal { "UnknownTrack", "nope", 0, "restoreVideoSliceAt: track uuid 'nope' not found" },
        RestoreRefusal {
            "RowPastEnd", "main", 3, "restoreVideoSliceAt: row 3 out of range (size=2, trackUuid='main')" },
        RestoreRefusal { "NegativeRow", "", -1, "restoreVideoSliceAt: row -1 out of range (size=2, trackUuid='')" }),
    [](const auto& info) { return std::string(info.param.name); });

// Main track: m0 [0, 4 s), m1 [4 s, 8 s) with a transition into m1.
PageState pageWithCross(TransitionType type, std::int64_t intervalUs)
{
    PageState p = pageWithMain({ 4 * kSec, 4 * kSec });
    p.videoTracks[0].items[1].transition.type = type;
    p.videoTracks[0].items[1].transition.intervalUs = intervalUs;
    return p;
}

std::pair<VideoSlice, VideoSlice> pieces(const VideoSlice& whole, std::int64_t cutUs)
{
    VideoSlice left = whole;
    VideoSlice right = whole;
    left.uuid = whole.uuid + "L";
    right.uuid = whole.uuid + "R";
    left.displayDurationUs = cutUs;
    left.durationUsWithSpeed = cutUs;
    left.endUs = whole.beginUs + cutUs;
    right.startTimeUs = whole.startTimeUs + cutUs;
    right.beginUs = left.endUs;
    right.displayDurationUs = whole.displayDurationUs - cutUs;
    right.durationUsWithSpeed = right.displayDurationUs;
    right.transition = TransitionModel {};
    return { left, right };
}

struct SplitCase {
    const char* name;
    TransitionType type;
    std::int64_t intervalUs;
    std::int64_t cutUs;
    TransitionType expectedType;
    std::int64_t expectedIntervalUs;
    const char* trace; // expected trace line, "" for none
};

class SplitRevalidationTest : public ProjectEditTest, public ::testing::WithParamInterface<SplitCase> { };

TEST_P(SplitRevalidationTest, FitsTheCrossIntoTheShorterPiece)
{
    const SplitCase& c = GetParam();
    setPage(pageWithCross(c.type, c.intervalUs));
    const PageState original = page();
    const VideoSlice whole = slice("m1");
    const auto [left, right] = pieces(whole, c.cutUs);
    const std::int64_t rev = project.revision();

    ASSERT_TRUE(project.splitSlice("m1", left, right));
    expectOneChange(rev);
    EXPECT_EQ(uuids(mainTrack()), (std::vector<std::string> { "m0", "m1L", "m1R" }));
    EXPECT_EQ(slice("m1L").transition.type, c.expectedType);
    EXPECT_EQ(slice("m1L").transition.intervalUs, c.expectedIntervalUs);
    if (*c.trace != '\0') {
        EXPECT_TRUE(log.contains(c.trace, spdlog::level::trace)) << log.dump();
    }

    ASSERT_TRUE(project.unsplitSlice("m1L", "m1R", whole));
    EXPECT_EQ(page(), original);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitRevalidationTest,
    ::testing::Values(SplitCase { "FitsUnchanged", TransitionType(1), 500000, 2 * kSec, TransitionType(1), 500000, "" },
        SplitCase { "Clamped", TransitionType(1), 1500000, kSec, TransitionType(1), kSec,
            "Transition revalidate: slice m1L interval 1500000us > cap 1000000us; clamped (type kept)" },
        // Dissolve takes half of each neighbour: 0.3 s gives at most 0.15 s, below the shortest cross.
        SplitCase { "ZeroedBelowMinimum", TransitionType(3), 1500000, 300000, TransitionType::None, 0,
            "Transition revalidate: slice m1L cap below min; zeroed" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SliceStructureTest, SplitAndUnsplitRefuseWhatTheyCannotFind)
{
    setPage(pageWithMain({ kSec, kSec, kSec }));
    const PageState before = page();
    const std::int64_t rev = project.revision();
    EXPECT_FALSE(project.splitSlice("nope", videoSlice("a", 0, 1), videoSlice("b", 1, 1)));
    EXPECT_TRUE(log.contains("splitSlice: original uuid 'nope' not found"));
    EXPECT_FALSE(project.unsplitSlice("nope", "m1", videoSlice("w", 0, 2)));
    EXPECT_TRUE(log.contains("unsplitSlice: left uuid 'nope' not found"));
    EXPECT_FALSE(project.unsplitSlice("m0", "m2", videoSlice("w", 0, 2)));
    EXPECT_TRUE(log.contains("unsplitSlice: pair ('m0', 'm2') not found as adjacent rows"));
    EXPECT_FALSE(project.unsplitSlice("", "m1", videoSlice("w", 0, 2)));
    expectNoChange(rev, before);
}

TEST_F(SliceStructureTest, MoveLaysTheTrackOutBackToBack)
{
    PageState p = pageWithMain({ kSec, 2 * kSec, 3 * kSec });
    for (VideoSlice& s : p.videoTracks[0].items) {
        s.startTimeUs += 500000; // the track starts at 0.5 s
    }
    setPage(p);
    ASSERT_TRUE(project.moveVideoSlice("", 0, 2));
    EXPECT_EQ(uuids(mainTrack()), (std::vector<std::string> { "m1", "m2", "m0" }));
    EXPECT_EQ(starts(mainTrack()), (std::vector<std::int64_t> { 500000, 2500000, 5500000 }));
    EXPECT_EQ(changes.count(), 1);

    const PageState before = page();
    const std::int64_t rev = project.revision();
    changes.clear();
    EXPECT_TRUE(project.moveVideoSlice("main", 1, 1));
    EXPECT_FALSE(project.moveVideoSlice("main", 0, 3));
    EXPECT_TRUE(log.contains("moveVideoSlice: row out of range (from=0, to=3, size=3)"));
    EXPECT_FALSE(project.moveVideoSlice("nope", 0, 1));
    EXPECT_TRUE(log.contains("moveVideoSlice: track uuid 'nope' not found"));
    expectNoChange(rev, before);
}

struct ReorderCase {
    const char* name;
    std::vector<int> rows;
    const char* message;
};

class ReorderRefusalTest : public ProjectEditTest, public ::testing::WithParamInterface<ReorderCase> { };

TEST_P(ReorderRefusalTest, NeedsAPermutation)
{
    setPage(pageWithMain({ kSec, 2 * kSec, 3 * kSec }));
    const PageState before = page();
    const std::int64_t rev = project.revision();
    EXPECT_FALSE(project.reorderVideoTrackByRows("", GetParam().rows));
    EXPECT_TRUE(log.contains(GetParam().message)) << log.dump();
    expectNoChange(rev, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReorderRefusalTest,
    ::testing::Values(
        ReorderCase { "TooShort", { 0, 1 }, "reorderVideoTrackByRows: order size mismatch (order=2, size=3)" },
        ReorderCase { "Repeated", { 0, 1, 1 }, "reorderVideoTrackByRows: invalid row order" },
        ReorderCase { "OutOfRange", { 0, 1, 3 }, "reorderVideoTrackByRows: invalid row order" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SliceStructureTest, ReorderRebuildsInListedOrder)
{
    PageState p = pageWithMain({ kSec });
    p.videoTracks[1].items = { overlaySlice("a", kSec, kSec, 0), overlaySlice("b", 5 * kSec, 2 * kSec, 0) };
    setPage(p);
    ASSERT_TRUE(project.reorderVideoTrackByRows("ov1", { 1, 0 }));
    EXPECT_EQ(uuids(page().videoTracks[1]), (std::vector<std::string> { "b", "a" }));
    // Gaps of an overlay track collapse: b now starts where a started.
    EXPECT_EQ(starts(page().videoTracks[1]), (std::vector<std::int64_t> { kSec, 3 * kSec }));
    EXPECT_TRUE(log.contains("gaps are collapsed", spdlog::level::warn));
    EXPECT_FALSE(project.reorderVideoTrackByRows("nope", {}));
    EXPECT_TRUE(log.contains("reorderVideoTrackByRows: track uuid 'nope' not found"));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SliceStructureTest, LaneRules)
{
    PageState p = pageWithMain({ kSec });
    p.videoTracks[1].items = { overlaySlice("o", 0, kSec, 0, false) };
    setPage(p);
    const std::int64_t rev = project.revision();

    EXPECT_FALSE(project.setVideoSliceLane("m0", 2));
    EXPECT_TRUE(log.contains("setVideoSliceLane: refusing lane 2 on main-track slice m0", spdlog::level::warn));
    EXPECT_FALSE(project.setVideoSliceLane("nope", 1));
    EXPECT_TRUE(log.contains("setVideoSliceLane: uuid 'nope' not found"));
    EXPECT_EQ(changes.count(), 0);

    EXPECT_TRUE(project.setVideoSliceLane("m0", -4)); // below 0 counts as 0, allowed on the main track
    EXPECT_EQ(slice("m0").laneIndex, 0);
    EXPECT_TRUE(slice("m0").lanePinned);
    EXPECT_TRUE(project.setVideoSliceLane("o", 3));
    EXPECT_EQ(slice("o").laneIndex, 3);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(project.setVideoSliceLane("o", 3)); // already there and pinned: nothing to do
    EXPECT_TRUE(project.setVideoSliceLanePinned("o", true));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(project.setVideoSliceLanePinned("o", false));
    EXPECT_FALSE(slice("o").lanePinned);
    EXPECT_EQ(project.revision(), rev + 3);
}

TEST_F(SliceStructureTest, ReplaceSliceMediaTakesTheNewSource)
{
    PageState p = pageWithMain({ 2 * kSec, kSec });
    p.videoTracks[0].items[0].voiceChangeParams = VoiceChangeParams { "v", "/a.wav", 0, kSec, "Voice" };
    setPage(p);
    SliceMediaReplacement media;
    media.mediaInfo.type = media_type::Video;
    media.mediaInfo.imagePath = "/media/other.mp4";
    media.mediaInfo.durationUs = 10 * kSec;
    media.beginUs = kSec;
    media.endUs = 4 * kSec;
    media.durationUs = 3 * kSec;
    media.rotation = 1;
    ASSERT_TRUE(project.replaceSliceMedia("m0", media));
    const VideoSlice& s = slice("m0");
    EXPECT_EQ(s.mediaInfo.imagePath, "/media/other.mp4");
    EXPECT_EQ(s.beginUs, kSec);
    EXPECT_EQ(s.endUs, 4 * kSec);
    EXPECT_EQ(s.displayDurationUs, 3 * kSec);
    EXPECT_EQ(s.durationUsWithSpeed, 3 * kSec);
    EXPECT_EQ(s.rotation, 1);
    EXPECT_FALSE(s.voiceChangeParams.has_value());
    EXPECT_EQ(page().mDurationMs, 3000); // m1 was not moved: duration is the latest end
    EXPECT_EQ(changes.count(), 1);

    EXPECT_FALSE(project.replaceSliceMedia("nope", media));
    EXPECT_TRUE(log.contains("replaceSliceMedia: uuid 'nope' not found"));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SliceStructureTest, ReverseInfoAndMediaIdentifier)
{
    setPage(pageWithMain({ kSec }));
    ReverseInfo info;
    info.valid = true;
    info.mediaInfo.imagePath = "/rev.mp4";
    info.durationUs = kSec;
    EXPECT_TRUE(project.setSliceReverseInfo("m0", info));
    EXPECT_TRUE(log.contains("Project::setSliceReverseInfo: uuid='m0' valid=true ok=true", spdlog::level::debug));
    EXPECT_EQ(slice("m0").reverseInfo, info);
    EXPECT_FALSE(project.setSliceReverseInfo("nope", info));
    EXPECT_TRUE(log.contains("Project::setSliceReverseInfo: uuid='nope' valid=true ok=false"));
    EXPECT_TRUE(project.setSliceMediaIdentifier("m0", "id-1"));
    EXPECT_EQ(slice("m0").mediaInfo.mediaIdentifier, "id-1");
    EXPECT_FALSE(project.setSliceMediaIdentifier("", "id-2"));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SliceStructureTest, ShiftTrackSlicesIsSilent)
{
    setPage(pageWithMain({ kSec, kSec }));
    project.shiftTrackSlicesFrom("", kSec, 500000);
    EXPECT_EQ(starts(mainTrack()), (std::vector<std::int64_t> { 0, 1500000 }));
    EXPECT_EQ(changes.count(), 0);
}

} // namespace
} // namespace kx::test

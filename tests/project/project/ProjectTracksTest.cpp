// Adding and removing tracks.
#include "ProjectFixture.h"

namespace kx::test {
namespace {

using TrackTest = ProjectEditTest;

TEST_F(TrackTest, AddingTracksFillsEmptyListsAndNumbersTheNewTrack)
{
    setPage(PageState {});
    const std::string video = project.addVideoTrack();
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(page().videoTracks.size(), 2u); // the default main track came first
    ASSERT_EQ(page().audioTracks.size(), 1u);
    ASSERT_EQ(page().subtitleTracks.size(), 1u);
    EXPECT_EQ(page().videoTracks[1].uuid, video);
    EXPECT_EQ(video.size(), 36u);
    EXPECT_EQ(video.find('{'), std::string::npos);
    EXPECT_EQ(page().videoTracks[0].zOrder, 0);
    EXPECT_EQ(page().videoTracks[1].zOrder, 1);

    page().audioTracks[0].zOrder = 7;
    const std::string audio = project.addAudioTrack();
    EXPECT_EQ(page().audioTracks.back().uuid, audio);
    EXPECT_EQ(page().audioTracks.back().zOrder, 8);
    const std::string text = project.addSubtitleTrack();
    EXPECT_EQ(page().subtitleTracks.back().uuid, text);
    EXPECT_EQ(page().subtitleTracks.back().zOrder, 1);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_NE(video, audio);
}

struct InsertCase {
    const char* name;
    std::string ref;
    bool above;
    std::vector<std::string> expectedOrder; // "new" marks the inserted track
    bool warns;
};

class InsertTrackTest : public ProjectEditTest, public ::testing::WithParamInterface<InsertCase> { };

TEST_P(InsertTrackTest, PlacesTheTrackNextToItsReference)
{
    const InsertCase& c = GetParam();
    PageState p = pageWithMain({ kSec });
    p.videoTracks.push_back(VideoTrack { "ov2", 2, false, false, {} });
    setPage(p);
    const std::string made = project.insertVideoTrackAdjacent(c.ref, c.above);
    std::vector<std::string> order;
    for (std::size_t i = 0; i < page().videoTracks.size(); ++i) {
        const VideoTrack& t = page().videoTracks[i];
        order.push_back(t.uuid == made ? "new" : t.uuid);
        EXPECT_EQ(t.zOrder, static_cast<int>(i));
    }
    EXPECT_EQ(order, c.expectedOrder);
    EXPECT_EQ(log.contains("insertVideoTrackAdjacent: unknown ref 'nope', falling back to append"), c.warns);
    EXPECT_EQ(changes.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Refs, InsertTrackTest,
    ::testing::Values(InsertCase { "EmptyRefAppends", "", true, { "main", "ov1", "ov2", "new" }, false },
        InsertCase { "UnknownRefAppends", "nope", false, { "main", "ov1", "ov2", "new" }, true },
        InsertCase { "MainRefGoesFirstOverlay", "main", false, { "main", "new", "ov1", "ov2" }, false },
        InsertCase { "AboveOverlay", "ov1", true, { "main", "ov1", "new", "ov2" }, false },
        InsertCase { "BelowOverlay", "ov2", false, { "main", "ov1", "new", "ov2" }, false },
        InsertCase { "AboveTopOverlay", "ov2", true, { "main", "ov1", "ov2", "new" }, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackTest, FirstTrackOfEachKindIsNeverRemoved)
{
    PageState p = pageWithMain({ kSec });
    p.videoTracks[1].items.push_back(overlaySlice("o", 0, 9 * kSec, 0));
    p.audioTracks.push_back(AudioTrack { "a2", 1, false, false, { musicItem("mu", 0, kSec) } });
    p.subtitleTracks.push_back(SubtitleTrack { "s2", 1, false, false, {} });
    setPage(p);
    const PageState before = page();
    const std::int64_t rev = project.revision();

    EXPECT_FALSE(project.removeVideoTrack("main"));
    EXPECT_TRUE(log.contains("removeVideoTrack: refusing to remove main track 'main'", spdlog::level::warn));
    EXPECT_FALSE(project.removeAudioTrack("a1"));
    EXPECT_TRUE(log.contains("removeAudioTrack: refusing to remove main track 'a1'"));
    EXPECT_FALSE(project.removeSubtitleTrack("s1"));
    EXPECT_TRUE(log.contains("removeSubtitleTrack: refusing to remove main track 's1'"));
    EXPECT_FALSE(project.removeVideoTrack("unknown"));
    expectNoChange(rev, before);

    EXPECT_EQ(page().mDurationMs, 9000); // the overlay runs past the main track
    EXPECT_TRUE(project.removeVideoTrack("ov1"));
    EXPECT_EQ(page().videoTracks.size(), 1u);
    EXPECT_EQ(page().mDurationMs, 1000);
    EXPECT_TRUE(project.removeAudioTrack("a2"));
    EXPECT_TRUE(project.removeSubtitleTrack("s2"));
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(TrackTest, RemovingAVideoTrackRenumbersTheOthers)
{
    PageState p = pageWithMain({ kSec });
    p.videoTracks.push_back(VideoTrack { "ov2", 2, false, false, {} });
    setPage(p);
    ASSERT_TRUE(project.removeVideoTrack("ov1"));
    ASSERT_EQ(page().videoTracks.size(), 2u);
    EXPECT_EQ(page().videoTracks[1].uuid, "ov2");
    EXPECT_EQ(page().videoTracks[1].zOrder, 1);
}

} // namespace
} // namespace kx::test

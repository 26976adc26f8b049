// Items of the audio tracks.
#include "ProjectFixture.h"

namespace kx::test {
namespace {

using MusicTest = ProjectEditTest;

PageState musicPage()
{
    PageState p = pageWithMain({ 10 * kSec });
    MusicItem a = musicItem("mA", 0, 4 * kSec);
    MusicItem b = musicItem("mB", 2 * kSec, 4 * kSec);
    b.laneIndex = 2;
    b.lanePinned = true;
    MusicItem c = musicItem("mC", 0, 2 * kSec);
    c.laneIndex = 4;
    c.lanePinned = true;
    p.audioTracks[0].items = { a, b, c };
    p.audioTracks.push_back(AudioTrack { "a2", 1, false, false, {} });
    return p;
}

TEST_F(MusicTest, AddGoesToTheFirstOrNamedTrack)
{
    setPage(PageState {});
    project.addMusicItem(musicItem("x", 2 * kSec, 3 * kSec));
    ASSERT_EQ(page().audioTracks.size(), 1u); // default tracks were made
    EXPECT_EQ(page().audioTracks[0].items[0].uuid, "x");
    EXPECT_EQ(page().mDurationMs, 5000); // nothing on the main track: the music decides
    EXPECT_TRUE(project.addMusicItemToTrack("", musicItem("y", 0, kSec)));
    EXPECT_EQ(page().audioTracks[0].items.size(), 2u);
    EXPECT_EQ(changes.count(), 2);

    setPage(musicPage());
    MusicItem z = musicItem("z", 0, kSec);
    z.laneIndex = 3;
    EXPECT_TRUE(project.addMusicItemToTrack("a2", z));
    EXPECT_EQ(page().audioTracks[1].items[0].laneIndex, 3); // lane kept
    const PageState before = page();
    const std::int64_t rev = project.revision();
    changes.clear();
    EXPECT_FALSE(project.addMusicItemToTrack("nope", z));
    EXPECT_TRUE(log.contains("addMusicItemToTrack: track uuid 'nope' not found", spdlog::level::warn));
    expectNoChange(rev, before);
}

TEST_F(MusicTest, RemoveCompactsPinnedLanesAndRestoreRefusesBadPlaces)
{
    setPage(musicPage());
    const MusicItem b = *project.findMusicItem("mB");
    const std::int64_t rev = project.revision();
    ASSERT_TRUE(project.removeMusicItem("mB"));
    expectOneChange(rev);
    EXPECT_EQ(project.findMusicItem("mC")->laneIndex, 0); // lanes 4 -> 0 (2 is gone)
    EXPECT_EQ(project.findMusicItem("mA")->laneIndex, 0); // not pinned: untouched
    EXPECT_FALSE(project.removeMusicItem("mB"));
    EXPECT_EQ(changes.count(), 1);

    EXPECT_FALSE(project.restoreMusicItemAt("nope", b, 0));
    EXPECT_TRUE(log.contains("restoreMusicItemAt: track uuid 'nope' not found"));
    EXPECT_FALSE(project.restoreMusicItemAt("a1", b, 5));
    EXPECT_TRUE(log.contains("restoreMusicItemAt: row 5 out of range (size=2)"));
    EXPECT_EQ(changes.count(), 1);
    ASSERT_TRUE(project.restoreMusicItemAt("a1", b, 1));
    EXPECT_EQ(page().audioTracks[0].items[1].uuid, "mB");
}

TEST_F(MusicTest, SplitAndUnsplitRoundTrip)
{
    setPage(musicPage());
    const PageState original = page();
    const MusicItem whole = *project.findMusicItem("mA");
    MusicItem left = whole;
    MusicItem right = whole;
    left.uuid = "L";
    left.sliceDurationUs = kSec;
    right.uuid = "R";
    right.startTimeUs = kSec;
    right.beginUs = kSec;
    right.sliceDurationUs = 3 * kSec;
    ASSERT_TRUE(project.splitMusicItem("mA", left, right));
    EXPECT_EQ(page().audioTracks[0].items[0].uuid, "L");
    EXPECT_EQ(page().audioTracks[0].items[1].uuid, "R");
    ASSERT_TRUE(project.unsplitMusicItem("L", "R", whole));
    EXPECT_EQ(page(), original);
    EXPECT_EQ(changes.count(), 2);

    EXPECT_FALSE(project.splitMusicItem("nope", left, right));
    EXPECT_TRUE(log.contains("splitMusicItem: original uuid 'nope' not found"));
    EXPECT_FALSE(project.unsplitMusicItem("nope", "mB", whole));
    EXPECT_TRUE(log.contains("unsplitMusicItem: left uuid 'nope' not found"));
    EXPECT_FALSE(project.unsplitMusicItem("mA", "mC", whole));
    EXPECT_TRUE(log.contains("unsplitMusicItem: pair ('mA', 'mC') not found as adjacent rows"));
    EXPECT_EQ(page(), original);
}

TEST_F(MusicTest, WritersAndFades)
{
    setPage(musicPage());
    EXPECT_TRUE(project.trimMusicItem("mA", kSec, 500000, 20 * kSec));
    const MusicItem& a = *project.findMusicItem("mA");
    EXPECT_EQ(a.startTimeUs, kSec);
    EXPECT_EQ(a.beginUs, 500000);
    EXPECT_EQ(a.sliceDurationUs, 20 * kSec);
    EXPECT_EQ(page().mDurationMs, 21000);
    EXPECT_TRUE(project.setMusicVolume("mA", 0.3));
    EXPECT_TRUE(project.setMusicMuted("mA", true));
    EXPECT_TRUE(project.setMusicDenoise("mA", true, 2));
    EXPECT_TRUE(project.setMusicVoiceEffect("mA", 9));
    EXPECT_EQ(a.volume, 0.3);
    EXPECT_TRUE(a.isMuted);
    EXPECT_TRUE(a.denoiseEnabled);
    EXPECT_EQ(a.denoiseLevel, 2);
    EXPECT_EQ(a.voiceEffect, 9);
    EXPECT_EQ(changes.count(), 5);

    // A fade of 50 ms or less is off; live edits (notify false) are not changes.
    EXPECT_TRUE(project.setMusicFade("mA", 50000, -3, false));
    EXPECT_FALSE(a.hasFadeIn);
    EXPECT_FALSE(a.hasFadeOut);
    EXPECT_EQ(a.fadeOutDurationUs, 0);
    EXPECT_EQ(changes.count(), 5);
    EXPECT_TRUE(project.setMusicFade("mA", 50001, 900000, true));
    EXPECT_TRUE(a.hasFadeIn);
    EXPECT_TRUE(a.hasFadeOut);
    EXPECT_EQ(changes.count(), 6);

    for (const bool ok : { project.trimMusicItem("nope", 0, 0, 1), project.setMusicVolume("nope", 1),
             project.setMusicMuted("", true), project.setMusicFade("nope", 1, 1, true) }) {
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(changes.count(), 6);
}

TEST_F(MusicTest, LaneWritersChangeOnlyWhatDiffers)
{
    setPage(musicPage());
    EXPECT_TRUE(project.setMusicItemLane("mA", -2)); // 0, now pinned
    EXPECT_TRUE(project.findMusicItem("mA")->lanePinned);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(project.setMusicItemLane("mA", 0));
    EXPECT_TRUE(project.setMusicItemLanePinned("mA", true));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(project.setMusicItemLane("mA", 5));
    EXPECT_EQ(project.findMusicItem("mA")->laneIndex, 5);
    EXPECT_TRUE(project.setMusicItemLanePinned("mA", false));
    EXPECT_EQ(changes.count(), 3);
    EXPECT_FALSE(project.setMusicItemLane("nope", 1));
}

} // namespace
} // namespace kx::test

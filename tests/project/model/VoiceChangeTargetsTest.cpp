// The clips that can carry a voice change, and the trim test that finds a voiced clip taken off
// its converted range.
#include "project/model/VoiceChangeTargets.h"
#include "project/model/PageState.h"

#include "support/ProjectBuilder.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(VoiceChangeTargets, VideoWithAudioThenMusicSkippingLockedAndUnusable)
{
    PageState page;
    page.videoTracks.resize(2);
    page.videoTracks[0].uuid = "main";
    page.videoTracks[1].uuid = "ov";
    page.audioTracks.resize(2);
    page.audioTracks[0].uuid = "a1";
    page.audioTracks[1].uuid = "a2";

    page.videoTracks[0].items.push_back(makeVideoSlice("v", 0, 2 * kSecond));
    VideoSlice openEnd = makeVideoSlice("open", 0, kSecond);
    openEnd.beginUs = 10 * kSecond;
    openEnd.endUs = 0; // reads up to the media end
    page.videoTracks[0].items.push_back(openEnd);
    VideoSlice mute = makeVideoSlice("mute", 0, kSecond);
    mute.mediaInfo.hasAudio = false;
    page.videoTracks[0].items.push_back(mute);
    page.videoTracks[0].items.push_back(makePhotoSlice("photo", 0, kSecond));
    VideoSlice locked = makeVideoSlice("locked", 0, kSecond);
    locked.lockedInEditor = true;
    page.videoTracks[0].items.push_back(locked);
    VideoSlice past = makeVideoSlice("past", 0, kSecond);
    past.beginUs = 60 * kSecond;
    past.endUs = 0; // no range left in the source
    page.videoTracks[0].items.push_back(past);
    page.videoTracks[1].locked = true;
    page.videoTracks[1].items.push_back(makeVideoSlice("onLockedTrack", 0, kSecond));

    MusicItem m = makeMusicItem("m", 0, 3 * kSecond);
    m.beginUs = kSecond;
    m.voiceChangeParams = VoiceChangeParams { "robot", "/v.wav", 0, 10 * kSecond, "Robot" };
    page.audioTracks[1].items.push_back(m);
    MusicItem noPath = makeMusicItem("noPath", 0, kSecond);
    noPath.path.clear();
    page.audioTracks[1].items.push_back(noPath);
    MusicItem lockedMusic = makeMusicItem("lockedMusic", 0, kSecond);
    lockedMusic.locked = true;
    page.audioTracks[0].items.push_back(lockedMusic);

    const std::vector<VoiceChangeTarget> targets = collectVoiceChangeTargets(page);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].uuid, "v");
    EXPECT_EQ(targets[0].trackUuid, "main");
    EXPECT_EQ(targets[0].sourcePath, "/media/v.mp4");
    EXPECT_EQ(targets[0].sourceDurationUs, 2 * kSecond);
    EXPECT_FALSE(targets[0].current.has_value());
    EXPECT_EQ(targets[1].uuid, "open");
    EXPECT_EQ(targets[1].sourceStartUs, 10 * kSecond);
    EXPECT_EQ(targets[1].sourceDurationUs, 50 * kSecond);
    EXPECT_EQ(targets[2].uuid, "m");
    EXPECT_EQ(targets[2].trackUuid, "a2");
    EXPECT_EQ(targets[2].sourceStartUs, kSecond);
    EXPECT_EQ(targets[2].sourceDurationUs, 3 * kSecond);
    ASSERT_TRUE(targets[2].current.has_value());
    EXPECT_EQ(targets[2].current->voiceId, "robot");
}

TEST(VoiceChangeTargets, LostCoverage)
{
    const VoiceChangeParams robot { "robot", "/v.wav", 2 * kSecond, 4 * kSecond, "Robot" };
    const VoiceChangeTarget base { "c", "/src.mp4", "t", 3 * kSecond, 2 * kSecond, robot };
    auto with = [&](auto change) {
        VoiceChangeTarget t = base;
        change(t);
        return t;
    };
    struct Case {
        const char* name;
        VoiceChangeTarget baseline;
        VoiceChangeTarget present;
        bool lost;
    };
    const Case cases[] = {
        { "trimmed inside the converted range", base,
            with([](VoiceChangeTarget& t) { t.sourceDurationUs = 3 * kSecond; }), false },
        { "end past the converted range", base,
            with([](VoiceChangeTarget& t) { t.sourceDurationUs = 3 * kSecond + 1; }), true },
        { "start before the converted range", base,
            with([](VoiceChangeTarget& t) { t.sourceStartUs = 2 * kSecond - 1; }), true },
        { "another clip", base, with([](VoiceChangeTarget& t) {
             t.uuid = "d";
             t.sourceStartUs = 0;
         }),
            false },
        { "media replaced", base, with([](VoiceChangeTarget& t) {
             t.sourcePath = "/other.mp4";
             t.sourceStartUs = 0;
         }),
            false },
        { "voice removed", base, with([](VoiceChangeTarget& t) {
             t.current.reset();
             t.sourceStartUs = 0;
         }),
            false },
        { "another voice", base, with([](VoiceChangeTarget& t) {
             t.current->voiceId = "choir";
             t.sourceStartUs = 0;
         }),
            false },
        { "baseline already uncovered", with([](VoiceChangeTarget& t) { t.sourceStartUs = 0; }),
            with([](VoiceChangeTarget& t) { t.sourceStartUs = 0; }), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(voiceChangeLostCoverage(c.baseline, c.present), c.lost);
    }
}

} // namespace
} // namespace kx::test

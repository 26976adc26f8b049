// Audio extraction and restore over a real session: the sound-effect item, the mute, one undo
// step, and the refusals.
#include "../core/SessionFixture.h"

#include "project/storage/PageStateJson.h"
#include "session/ClipEditController.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"

#include <nlohmann/json.hpp>

namespace kx::test {
namespace {

class ExtractAudioTest : public SessionTest {
protected:
    ClipEditController& edit() { return *session->clipEditController(); }
    CommandStack& stack() { return *session->commandStack(); }
    nlohmann::json pageJson() { return nlohmann::json(page()); }

    // Main track: "v" a 1 s video with sound at [2 s, 3 s) showing its source from 0.25 s.
    void openVideo(const std::function<void(VideoSlice&)>& tweak = {})
    {
        ClipSpec spec;
        spec.durationSec = 1.5;
        const std::string media = makeClip(spec).string();
        open([&](ProjectBuilder& b) {
            b.main({ 2 * kSecond });
            VideoSlice v = makeVideoSlice("v", 2 * kSecond, kSecond);
            v.mediaInfo.imagePath = media;
            v.mediaInfo.originalFileName = "clip.mp4";
            v.mediaInfo.durationUs = 1500000;
            v.beginUs = 250000;
            v.volume = 0.7;
            v.fadeInIntervalUs = 50000;
            v.fadeOutIntervalUs = 50001;
            v.denoiseEnabled = true;
            v.denoiseLevel = 2;
            if (tweak)
                tweak(v);
            b.mainSlice(v);
        });
    }
};

TEST_F(ExtractAudioTest, ExtractionAddsASoundEffectAndMutesInOneStep)
{
    openVideo();
    const nlohmann::json original = pageJson();
    ASSERT_TRUE(edit().extractAudio("v"));
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Extract Audio");
    const VideoSlice* v = session->findSlice("v");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->audioMuted);
    EXPECT_DOUBLE_EQ(v->volume, 0.7);
    const std::string musicUuid = v->extractedAudioUuid;
    const MusicItem* m = session->findMusicItem(musicUuid);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->path, v->mediaInfo.imagePath);
    EXPECT_EQ(m->name, "clip.mp4");
    EXPECT_EQ(m->mType, 1);
    EXPECT_EQ(m->subtype, 1);
    EXPECT_EQ(m->startTimeUs, 2 * kSecond);
    EXPECT_EQ(m->beginUs, 250000);
    EXPECT_EQ(m->sliceDurationUs, kSecond);
    EXPECT_EQ(m->durationUs, 1500000);
    EXPECT_DOUBLE_EQ(m->volume, 1.0);
    EXPECT_FALSE(m->hasFadeIn); // 50 000 us is not above the threshold
    EXPECT_TRUE(m->hasFadeOut);
    EXPECT_EQ(m->fadeInDurationUs, 50000);
    EXPECT_EQ(m->fadeOutDurationUs, 50001);
    EXPECT_TRUE(m->denoiseEnabled);
    EXPECT_EQ(m->denoiseLevel, 2);
    EXPECT_EQ(session->selectedClipId().toStdString(), musicUuid);

    stack().undo();
    EXPECT_EQ(pageJson(), original);
    stack().redo();
    EXPECT_EQ(session->findSlice("v")->extractedAudioUuid, musicUuid); // the same item again
    ASSERT_NE(session->findMusicItem(musicUuid), nullptr);

    // Restore unmutes the video and keeps the extracted item; the slice-audio command's unmute
    // drops the slice's link to it.
    ASSERT_TRUE(edit().restoreAudio("v"));
    EXPECT_FALSE(session->findSlice("v")->audioMuted);
    EXPECT_NE(session->findMusicItem(musicUuid), nullptr);
    EXPECT_TRUE(session->findSlice("v")->extractedAudioUuid.empty());
    // A second restore has nothing to do.
    const std::size_t steps = stack().undoCount();
    EXPECT_FALSE(edit().restoreAudio("v"));
    EXPECT_EQ(stack().undoCount(), steps);
    stack().undo();
    EXPECT_TRUE(session->findSlice("v")->audioMuted);
}

TEST_F(ExtractAudioTest, ExtractionPausesPlayback)
{
    openVideo();
    session->setPlaying(true);
    ASSERT_TRUE(edit().extractAudio("v"));
    EXPECT_FALSE(session->isPlaying());
}

TEST_F(ExtractAudioTest, RefusalsChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void(VideoSlice&)> tweak;
        const char* log;
        bool speedSignal;
    };
    const Case cases[] = {
        { "speed 2", [](VideoSlice& v) { v.mSpeed = 2.0; }, "has non-default speed (mSpeed=2, curve=false)", true },
        { "speed curve", [](VideoSlice& v) { v.speedPoints.push_back({}); }, "curve=true); reset required", true },
        { "no audio", [](VideoSlice& v) { v.mediaInfo.hasAudio = false; }, "has no audio stream", false },
        { "photo", [](VideoSlice& v) { v.mediaInfo.type = media_type::Photo; }, "has no audio stream", false },
        { "reversed", [](VideoSlice& v) { v.isReverse = true; }, "is reversed; no forward-time audio", false },
        { "locked", [](VideoSlice& v) { v.lockedInEditor = true; }, "source video 'v' is locked", false },
        { "muted", [](VideoSlice& v) { v.audioMuted = true; }, "source video 'v' is already muted", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openVideo(c.tweak);
        const nlohmann::json original = pageJson();
        QSignalSpy blocked(session.get(), &EditorSession::extractAudioBlockedBySpeed);
        LogCapture log;
        EXPECT_FALSE(edit().extractAudio("v"));
        EXPECT_TRUE(log.contains(c.log));
        EXPECT_EQ(blocked.count(), c.speedSignal ? 1 : 0);
        EXPECT_EQ(pageJson(), original);
        EXPECT_EQ(stack().undoCount(), 0u);
        session = std::make_unique<EditorSession>(nullptr);
    }
    openVideo();
    page().audioTracks.clear();
    LogCapture log;
    EXPECT_FALSE(edit().extractAudio("v"));
    EXPECT_TRUE(log.contains("extractAudio: project has no audio track"));
    EXPECT_FALSE(edit().extractAudio("nope"));
    EXPECT_TRUE(log.contains("extractAudio: video uuid 'nope' not found"));
    EXPECT_FALSE(edit().restoreAudio("nope"));
    EXPECT_TRUE(log.contains("restoreAudio: video uuid 'nope' not found"));
}

} // namespace
} // namespace kx::test

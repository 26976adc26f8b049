// The apply functions the undoable audio edits run, over a real session: each writes the open
// project and announces the item's row once; nothing is written or announced without a project
// or item.
#include "session/core/SessionFixture.h"

#include "core/audio/AudioMixer.h"
#include "core/audio/voicefx/VoiceEffectCatalog.h"
#include "core/audio/voicefx/VoiceFxCache.h"
#include "session/PlaybackController.h"

#include <QSignalSpy>

#include <functional>

namespace kx::test {
namespace {

// Each apply function under one signature: (session, uuid) -> its result.
struct ApplyCase {
    const char* name;
    const char* uuid;
    const char* track;
    int row;
    std::function<bool(EditorSession&, const std::string&)> apply;
    std::function<void(EditorSession&, const std::string&)> expectWritten;
};

const std::vector<ApplyCase>& applyCases()
{
    static const std::vector<ApplyCase> cases {
        { "slice audio", "m0", "main", 0,
            [](EditorSession& s, const std::string& id) { return s.makeSliceAudioApplyFn()(id, true, 0.25); },
            [](EditorSession& s, const std::string& id) {
                EXPECT_TRUE(s.findSlice(id)->audioMuted);
                EXPECT_DOUBLE_EQ(s.findSlice(id)->volume, 0.25);
            } },
        { "slice denoise", "m0", "main", 0,
            [](EditorSession& s, const std::string& id) { return s.makeSliceDenoiseApplyFn()(id, true, 3); },
            [](EditorSession& s, const std::string& id) {
                EXPECT_TRUE(s.findSlice(id)->denoiseEnabled);
                EXPECT_EQ(s.findSlice(id)->denoiseLevel, 3);
            } },
        { "music denoise", "a", "a1", 1,
            [](EditorSession& s, const std::string& id) { return s.makeMusicDenoiseApplyFn()(id, true, 2); },
            [](EditorSession& s, const std::string& id) {
                EXPECT_TRUE(s.findMusicItem(id)->denoiseEnabled);
                EXPECT_EQ(s.findMusicItem(id)->denoiseLevel, 2);
            } },
        { "slice voice effect", "m1", "main", 1,
            [](EditorSession& s, const std::string& id) { return s.makeSliceVoiceEffectApplyFn()(id, 7); },
            [](EditorSession& s, const std::string& id) { EXPECT_EQ(s.findSlice(id)->voiceEffect, 7); } },
        { "music voice effect", "a", "a1", 1,
            [](EditorSession& s, const std::string& id) { return s.makeMusicVoiceEffectApplyFn()(id, 7); },
            [](EditorSession& s, const std::string& id) { EXPECT_EQ(s.findMusicItem(id)->voiceEffect, 7); } },
    };
    return cases;
}

class AudioApplyFnsTest : public SessionTest {
protected:
    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ kSecond, kSecond });
            b.music("b", 0, kSecond);
            b.music("a", kSecond, kSecond);
        });
    }
};

TEST_F(AudioApplyFnsTest, EachWritesTheProjectAndAnnouncesTheRowOnce)
{
    for (const ApplyCase& c : applyCases()) {
        SCOPED_TRACE(c.name);
        QSignalSpy rows(session.get(), &EditorSession::clipChanged);
        ASSERT_TRUE(c.apply(*session, c.uuid));
        c.expectWritten(*session, c.uuid);
        EXPECT_TRUE(project().isDirty());
        ASSERT_EQ(rows.count(), 1);
        EXPECT_EQ(rows.at(0).at(0).toString(), session->currentPageId());
        EXPECT_EQ(rows.at(0).at(1).toInt(), c.row);
        EXPECT_EQ(rows.at(0).at(2).toInt(), -1);
        EXPECT_EQ(rows.at(0).at(3).toString().toStdString(), c.track);
    }
}

TEST_F(AudioApplyFnsTest, NothingHappensWithoutTheItemOrWithoutAProject)
{
    EditorSession bare(nullptr);
    for (const ApplyCase& c : applyCases()) {
        SCOPED_TRACE(c.name);
        QSignalSpy rows(session.get(), &EditorSession::clipChanged);
        EXPECT_FALSE(c.apply(*session, "missing"));
        QSignalSpy bareRows(&bare, &EditorSession::clipChanged);
        EXPECT_FALSE(c.apply(bare, c.uuid));
        EXPECT_EQ(rows.count(), 0);
        EXPECT_EQ(bareRows.count(), 0);
    }
    // A slice write never lands on a music item of the same uuid and the other way round.
    EXPECT_FALSE(session->makeSliceDenoiseApplyFn()("a", true, 2));
    EXPECT_FALSE(session->makeMusicDenoiseApplyFn()("m0", true, 2));
}

TEST_F(AudioApplyFnsTest, AnApplyFunctionOutlivingItsSessionRefuses)
{
    auto apply = session->makeSliceAudioApplyFn();
    session.reset();
    EXPECT_FALSE(apply("m0", true, 1.0));
}

TEST_F(AudioApplyFnsTest, UnmutingDropsTheExtractedAudioLink)
{
    VideoSlice& slice = *session->findSlice("m0");
    slice.audioMuted = true;
    slice.extractedAudioUuid = "a";
    ASSERT_TRUE(session->makeSliceAudioApplyFn()("m0", true, 0.5));
    EXPECT_EQ(slice.extractedAudioUuid, "a");
    ASSERT_TRUE(session->makeSliceAudioApplyFn()("m0", false, 0.5));
    EXPECT_TRUE(slice.extractedAudioUuid.empty());
}

TEST_F(AudioApplyFnsTest, AKnownVoiceEffectIsPrewarmedInThePlaybackMixer)
{
    const VoiceEffectCatalog& catalog = session->voiceEffectCatalog();
    ASSERT_TRUE(catalog.loaded());
    // An effect with parameters (an entry without them has no processor to prepare).
    std::int32_t known = 0;
    for (const VoiceEffectEntry& e : catalog.entries())
        if (known == 0 && e.itemId > 0 && !VoiceEffectCatalog::paramsFor(e).empty())
            known = e.itemId;
    ASSERT_GT(known, 0);

    AudioMixer mixer;
    PlaybackController& playback = *session->playbackController();
    playback.setAudioMixer(&mixer);
    struct Restore {
        PlaybackController& playback;
        ~Restore() { playback.setAudioMixer(nullptr); }
    } restore { playback };

    ASSERT_TRUE(session->makeSliceVoiceEffectApplyFn()("m0", known));
    EXPECT_NE(mixer.voiceFxCache().lookup("m0", known, 0), nullptr);
    ASSERT_TRUE(session->makeMusicVoiceEffectApplyFn()("a", known));
    EXPECT_NE(mixer.voiceFxCache().lookup("a", known, 0), nullptr);
    // Switching the effect off or to an id the catalogue does not know prepares nothing.
    ASSERT_TRUE(session->makeSliceVoiceEffectApplyFn()("m1", 0));
    ASSERT_TRUE(session->makeSliceVoiceEffectApplyFn()("m1", 987654));
    EXPECT_EQ(session->findSlice("m1")->voiceEffect, 987654);
    EXPECT_EQ(mixer.voiceFxCache().size(), 2u);
}

} // namespace
} // namespace kx::test

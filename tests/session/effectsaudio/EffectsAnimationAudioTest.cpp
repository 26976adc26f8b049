// Slice animations and the volume, mute and voice effect writers and getters.
#include "session/core/SessionFixture.h"

#include "session/EffectsController.h"

#include <limits>

namespace kx::test {
namespace {

class EffectsAnimationAudioTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }
    MusicItem& music(const std::string& uuid) { return *session->findMusicItem(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 3 * kSecond, 150'000 });
            b.music("a", 0, 4 * kSecond);
            b.mainSlice(makePhotoSlice("p", 3'150'000, kSecond));
        });
    }

    static Keyframe volumeKeyframe(std::int64_t timeUs, float volume, std::int32_t type)
    {
        Keyframe k;
        k.type = type;
        k.timeOffsetUs = timeUs;
        k.volume = volume;
        return k;
    }
};

TEST_F(EffectsAnimationAudioTest, AnimationIntervalsFollowTheRule)
{
    struct Case {
        const char* name;
        const char* uuid;
        int position;
        int type;
        double request;
        double expected;
    };
    const Case cases[] = {
        { "in, above half the slice", "m0", 0, 7, 5.0, 1.5 },
        { "in, below the minimum", "m0", 0, 7, 0.05, 0.1 },
        { "in, a first preset's 0", "m0", 0, 8, 0.0, 0.6 },
        { "out, not a number", "m0", 1, 3, std::numeric_limits<double>::quiet_NaN(), 0.6 },
        { "loop", "m0", 2, 4, 1.2, 1.2 },
        { "type 0 clears the length", "m0", 2, 0, 1.2, 0.0 },
        { "in on a 0.15 s slice", "m1", 0, 5, 1.0, 0.0 },
        { "out on a 0.15 s slice", "m1", 1, 5, 1.0, 0.0 },
        { "loop on a 0.15 s slice", "m1", 2, 5, 1.0, 0.1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fx().setSliceAnimation(c.uuid, c.position, c.type, c.request));
        const AnimatorItem& item = slice(c.uuid).animatorParameters->item(c.position);
        EXPECT_EQ(item.type, c.type);
        EXPECT_DOUBLE_EQ(item.interval, c.expected);
    }
}

TEST_F(EffectsAnimationAudioTest, AnimationStepsUndoAndRefusals)
{
    const QVariantMap empty = fx().sliceAnimation("m0");
    EXPECT_EQ(empty.value("inType").toInt(), 0);
    EXPECT_DOUBLE_EQ(empty.value("maxIntervalSec").toDouble(), 1.5);
    EXPECT_EQ(empty.value("endMs").toLongLong(), 3000);
    EXPECT_FALSE(empty.value("belowMinClipLen").toBool());
    EXPECT_TRUE(fx().sliceAnimation("m1").value("belowMinClipLen").toBool());
    EXPECT_DOUBLE_EQ(fx().sliceAnimation("nope").value("maxIntervalSec").toDouble(), 0.1);

    QSignalSpy rows(session.get(), &EditorSession::clipChanged);
    ASSERT_TRUE(fx().setSliceAnimation("m0", 0, 7, 1.0));
    ASSERT_TRUE(fx().setSliceAnimation("m0", 1, 9, 0.8));
    EXPECT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.at(0).at(2).toInt(), -3);
    const std::size_t steps = stack().undoCount();
    ASSERT_TRUE(fx().setSliceAnimation("m0", 1, 9, 0.8)); // unchanged: nothing recorded
    EXPECT_EQ(stack().undoCount(), steps);

    const QVariantMap map = fx().sliceAnimation("m0");
    EXPECT_EQ(map.value("inType").toInt(), 7);
    EXPECT_DOUBLE_EQ(map.value("outIntervalSec").toDouble(), 0.8);

    EXPECT_FALSE(fx().setSliceAnimation("m0", 3, 7, 1.0));
    slice("m1").manualLocked = true;
    EXPECT_FALSE(fx().setSliceAnimation("m1", 0, 7, 1.0));
    EXPECT_FALSE(fx().setSliceAnimation("nope", 0, 7, 1.0));
    EXPECT_EQ(stack().undoCount(), steps);

    while (stack().canUndo())
        session->undo();
    EXPECT_EQ(fx().sliceAnimation("m0").value("inType").toInt(), 0);
    EXPECT_EQ(fx().sliceAnimation("m0").value("outType").toInt(), 0);
}

TEST_F(EffectsAnimationAudioTest, VolumeAndMuteOfASlice)
{
    ASSERT_TRUE(fx().setSliceVolume("m0", 12.0));
    EXPECT_DOUBLE_EQ(slice("m0").volume, 10.0);
    ASSERT_TRUE(fx().setSliceVolume("m0", -1.0));
    EXPECT_DOUBLE_EQ(slice("m0").volume, 0.0);
    EXPECT_FALSE(fx().setSliceVolume("m0", std::numeric_limits<double>::infinity()));
    EXPECT_EQ(stack().undoCount(), 1u); // the volume drag is one step
    EXPECT_EQ(stack().undoText(), "Set Slice Audio");

    slice("m0").extractedAudioUuid = "x";
    slice("m0").audioMuted = true;
    ASSERT_TRUE(fx().setSliceAudioMuted("m0", false));
    EXPECT_FALSE(slice("m0").audioMuted);
    EXPECT_TRUE(slice("m0").extractedAudioUuid.empty());
    const QVariantMap map = fx().sliceAudio("m0");
    EXPECT_FALSE(map.value("audioMuted").toBool());
    EXPECT_DOUBLE_EQ(map.value("volume").toDouble(), 0.0);

    while (stack().canUndo())
        session->undo();
    EXPECT_DOUBLE_EQ(slice("m0").volume, 1.0);

    slice("m1").manualLocked = true;
    EXPECT_FALSE(fx().setSliceVolume("m1", 0.5));
    EXPECT_FALSE(fx().setSliceAudioMuted("nope", true));
    EXPECT_DOUBLE_EQ(fx().sliceAudio("nope").value("volume").toDouble(), 1.0);
}

TEST_F(EffectsAnimationAudioTest, KeyframedVolumeLandsAtThePlayhead)
{
    slice("m0").keyframeContext.keyframeArray
        = { volumeKeyframe(0, 1.0f, keyframe_kind::Visual), volumeKeyframe(2 * kSecond, 1.0f, keyframe_kind::Visual) };
    music("a").keyframeContext.keyframeArray = { volumeKeyframe(0, 1.0f, keyframe_kind::Audio) };
    session->setPlayheadUs(kSecond);
    ASSERT_TRUE(fx().setSliceVolume("m0", 2.0));
    EXPECT_DOUBLE_EQ(slice("m0").volume, 1.0); // the slice's own volume is untouched
    const auto& keys = slice("m0").keyframeContext.keyframeArray;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].timeOffsetUs, kSecond);
    EXPECT_FLOAT_EQ(keys[1].volume, 2.0f);
    EXPECT_EQ(stack().undoText(), "Set Keyframe Volume");
    EXPECT_NEAR(fx().sliceAudio("m0").value("volume").toDouble(), 2.0, 1e-6);

    ASSERT_TRUE(fx().setMusicVolume("a", 0.5));
    ASSERT_EQ(music("a").keyframeContext.keyframeArray.size(), 2u);
    EXPECT_EQ(music("a").keyframeContext.keyframeArray[1].type, keyframe_kind::Audio);
    EXPECT_NEAR(fx().musicAudio("a").value("volume").toDouble(), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(music("a").volume, 1.0);

    // Outside the item the keyframed write is refused.
    session->setPlayheadUs(9 * kSecond);
    EXPECT_FALSE(fx().setSliceVolume("m0", 3.0));
    EXPECT_FALSE(fx().setMusicVolume("a", 3.0));

    session->undo();
    session->undo();
    EXPECT_EQ(slice("m0").keyframeContext.keyframeArray.size(), 2u);
    EXPECT_EQ(music("a").keyframeContext.keyframeArray.size(), 1u);
}

TEST_F(EffectsAnimationAudioTest, MusicVolumeMuteAndGetters)
{
    ASSERT_TRUE(fx().setMusicVolume("a", 0.25));
    EXPECT_DOUBLE_EQ(music("a").volume, 0.25);
    EXPECT_EQ(stack().undoText(), "Set Music Volume");

    // The music mute writes directly: no step, but the project is changed and the row announced.
    QSignalSpy rows(session.get(), &EditorSession::musicChanged);
    const auto revision = project().revision();
    ASSERT_TRUE(fx().setMusicMuted("a", true));
    EXPECT_TRUE(music("a").isMuted);
    EXPECT_GT(project().revision(), revision);
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(stack().undoCount(), 1u);

    const QVariantMap audio = fx().musicAudio("a");
    EXPECT_DOUBLE_EQ(audio.value("volume").toDouble(), 0.25);
    EXPECT_TRUE(audio.value("isMuted").toBool());
    EXPECT_EQ(fx().musicDenoise("a").value("level").toInt(), 1);
    EXPECT_FALSE(fx().musicDenoise("").value("enabled").toBool());

    music("a").locked = true;
    EXPECT_FALSE(fx().setMusicVolume("a", 1.0));
    EXPECT_FALSE(fx().setMusicMuted("a", false));
    EXPECT_FALSE(fx().setMusicMuted("nope", false));
    EXPECT_TRUE(music("a").isMuted);
}

TEST_F(EffectsAnimationAudioTest, VoiceEffectOfSlicesAndMusic)
{
    ASSERT_TRUE(fx().setSliceVoiceEffect("m0", 12));
    EXPECT_EQ(slice("m0").voiceEffect, 12);
    EXPECT_EQ(fx().sliceVoiceEffect("m0").value("effectId").toInt(), 12);
    // A photo has no audio stream.
    EXPECT_FALSE(fx().setSliceVoiceEffect("p", 12));
    // A music uuid given to the slice setter goes to the music item.
    ASSERT_TRUE(fx().setSliceVoiceEffect("a", 5));
    EXPECT_EQ(music("a").voiceEffect, 5);
    EXPECT_EQ(fx().sliceVoiceEffect("a").value("effectId").toInt(), 5);
    EXPECT_EQ(fx().musicVoiceEffect("a").value("effectId").toInt(), 5);
    EXPECT_EQ(stack().undoCount(), 2u);
    ASSERT_TRUE(fx().setMusicVoiceEffect("a", 5)); // unchanged
    EXPECT_EQ(stack().undoCount(), 2u);
    session->undo();
    EXPECT_EQ(music("a").voiceEffect, 0);
    session->undo();
    EXPECT_EQ(slice("m0").voiceEffect, 0);
}

} // namespace
} // namespace kx::test

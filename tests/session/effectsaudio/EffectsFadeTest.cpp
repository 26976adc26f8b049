// The fade length rule and the fade setters, previews and getters of slices and music items.
#include "session/core/SessionFixture.h"

#include "session/EffectsController.h"
#include "session/EffectsFadeRule.h"

#include <limits>

namespace kx::test {
namespace {

TEST(FadeRule, RoundsDownToStepsAndStaysWithinHalfTheItem)
{
    struct Case {
        std::int64_t itemUs;
        std::int64_t requestUs;
        std::int64_t expected;
    };
    const Case cases[] = {
        { 5'000'000, 3'070'000, 2'400'000 }, // limited by half of (5 s - 10 ms)
        { 5'000'000, 1'250'000, 1'200'000 }, // rounded down to 100 ms
        { 5'000'000, 40'000, 0 }, // below one step
        { 5'000'000, -1, 0 },
        { 200'000, 5'000'000, 0 }, // shorter than 210 ms: no fade
        { 210'000, 5'000'000, 100'000 },
        { 10'000, 100'000, 0 },
        { 20'010'000, 30'000'000, 10'000'000 }, // the 10 s ceiling
        { 20'009'999, 30'000'000, 9'900'000 },
        { 60'000'000, 10'000'000, 10'000'000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.itemUs << " / " << c.requestUs);
        EXPECT_EQ(clampFadeDurationUs(c.itemUs, c.requestUs), c.expected);
        // A fade-in and a fade-out under the rule never overlap.
        EXPECT_LE(2 * clampFadeDurationUs(c.itemUs, c.requestUs), std::max<std::int64_t>(c.itemUs - 10'000, 0));
    }
    EXPECT_EQ(maxFadeDurationUs(5'000'000), 2'400'000);
    EXPECT_EQ(maxFadeDurationUs(0), 0);
    EXPECT_EQ(maxFadeDurationUs(std::numeric_limits<std::int64_t>::max()), 10'000'000);
}

TEST(FadeRule, SecondsConversionRoundsHalfUpAndRejectsNonsense)
{
    EXPECT_EQ(fadeSecondsToUs(1.2500005), 1'250'001);
    EXPECT_EQ(fadeSecondsToUs(0.0), 0);
    EXPECT_EQ(fadeSecondsToUs(-3.0), 0);
    EXPECT_EQ(fadeSecondsToUs(std::numeric_limits<double>::quiet_NaN()), 0);
    // Huge requests saturate and the rule brings them to the ceiling.
    EXPECT_EQ(clampFadeDurationUs(60'000'000, fadeSecondsToUs(std::numeric_limits<double>::infinity())), 10'000'000);
    EXPECT_EQ(clampFadeDurationUs(60'000'000, fadeSecondsToUs(1e300)), 10'000'000);
}

class EffectsFadeTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }
    MusicItem& music(const std::string& uuid) { return *session->findMusicItem(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 5 * kSecond, 200'000, 3 * kSecond });
            b.music("a", 1'500'000, 5 * kSecond);
        });
    }
};

TEST_F(EffectsFadeTest, SliceSettersApplyTheRuleAndKeepTheOtherFade)
{
    ASSERT_TRUE(fx().setSliceFade("m0", 3.07, 1.25));
    EXPECT_EQ(slice("m0").fadeInIntervalUs, 2'400'000);
    EXPECT_EQ(slice("m0").fadeOutIntervalUs, 1'200'000);
    EXPECT_EQ(stack().undoText(), "Set Slice Fade");

    // A stored fade-out longer than the rule now allows stays as it is under a fade-in edit.
    slice("m2").fadeOutIntervalUs = 2'000'000;
    ASSERT_TRUE(fx().setSliceFadeIn("m2", 0.5));
    EXPECT_EQ(slice("m2").fadeInIntervalUs, 500'000);
    EXPECT_EQ(slice("m2").fadeOutIntervalUs, 2'000'000);
    ASSERT_TRUE(fx().setSliceFadeOut("m2", 9.0));
    EXPECT_EQ(slice("m2").fadeInIntervalUs, 500'000);
    EXPECT_EQ(slice("m2").fadeOutIntervalUs, 1'400'000);

    // A 200 ms slice takes no fade.
    ASSERT_TRUE(fx().setSliceFade("m1", 1.0, 1.0));
    EXPECT_EQ(slice("m1").fadeInIntervalUs, 0);
    EXPECT_EQ(slice("m1").fadeOutIntervalUs, 0);

    // Undo walks back to the plain slice; redo gives the stored values again.
    const std::size_t steps = stack().undoCount();
    ASSERT_TRUE(fx().setSliceFade("m0", 2.4, 1.2)); // the same values: nothing recorded
    EXPECT_EQ(stack().undoCount(), steps);
    while (stack().canUndo())
        session->undo();
    EXPECT_EQ(slice("m0").fadeInIntervalUs, 0);
    EXPECT_EQ(slice("m2").fadeOutIntervalUs, 2'000'000);
    session->redo();
    EXPECT_EQ(slice("m0").fadeInIntervalUs, 2'400'000);
}

TEST_F(EffectsFadeTest, SetterGuardsRefuseWithoutAStep)
{
    slice("m0").manualLocked = true;
    music("a").locked = true;
    EXPECT_FALSE(fx().setSliceFade("m0", 1.0, 1.0));
    EXPECT_FALSE(fx().setMusicFadeIn("a", 1.0));
    EXPECT_FALSE(fx().setSliceFadeOut("nope", 1.0));
    EXPECT_FALSE(fx().setMusicFade("nope", 1.0, 1.0));
    EXPECT_FALSE(fx().previewSliceFade("m0", 1.0, 1.0));
    EXPECT_FALSE(fx().previewMusicFade("a", 1.0, 1.0));
    EXPECT_EQ(slice("m0").fadeInIntervalUs, 0);
    EXPECT_FALSE(stack().canUndo());
}

TEST_F(EffectsFadeTest, MusicSettersUseTheEffectiveFadesAndSetTheFlags)
{
    // A stale fade-out length without its flag counts as no fade-out.
    music("a").fadeOutDurationUs = 3'000'000;
    music("a").hasFadeOut = false;
    QSignalSpy rows(session.get(), &EditorSession::musicChanged);
    ASSERT_TRUE(fx().setMusicFadeIn("a", 1.0));
    EXPECT_EQ(music("a").fadeInDurationUs, 1'000'000);
    EXPECT_TRUE(music("a").hasFadeIn);
    EXPECT_EQ(music("a").fadeOutDurationUs, 0);
    EXPECT_FALSE(music("a").hasFadeOut);
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(stack().undoText(), "Set Music Fade");

    ASSERT_TRUE(fx().setMusicFadeOut("a", 30.0));
    EXPECT_EQ(music("a").fadeOutDurationUs, 2'400'000);
    EXPECT_TRUE(music("a").hasFadeOut);

    const QVariantMap map = fx().musicFade("a");
    EXPECT_DOUBLE_EQ(map.value("fadeInSec").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(map.value("fadeOutSec").toDouble(), 2.4);
    EXPECT_DOUBLE_EQ(map.value("maxFadeSec").toDouble(), 2.4);
    EXPECT_EQ(map.value("startMs").toLongLong(), 1500);
    EXPECT_EQ(map.value("endMs").toLongLong(), 6500);
    EXPECT_EQ(map.value("mediaDurationUs").toLongLong(), 5'000'000);
    EXPECT_EQ(map.value("assetPath").toString(), "/media/a.mp3");

    session->undo();
    session->undo();
    EXPECT_FALSE(music("a").hasFadeIn);
    EXPECT_FALSE(music("a").hasFadeOut);
    EXPECT_EQ(fx().musicFade("nope").value("maxFadeSec").toDouble(), 0.0);
}

TEST_F(EffectsFadeTest, PreviewChangesTheValuesAndTheSnapshotButRecordsNothing)
{
    session->rebuildCompositionSnapshot();
    const bool dirtyBefore = project().isDirty();
    const auto revisionBefore = project().revision();
    ASSERT_TRUE(fx().previewSliceFade("m0", 1.0, 9.0));
    ASSERT_TRUE(fx().previewMusicFade("a", 0.5, 0.0));
    EXPECT_EQ(project().isDirty(), dirtyBefore);
    EXPECT_EQ(project().revision(), revisionBefore);
    EXPECT_FALSE(stack().canUndo());
    EXPECT_DOUBLE_EQ(fx().sliceFade("m0").value("fadeOutSec").toDouble(), 2.4);
    EXPECT_EQ(music("a").fadeInDurationUs, 500'000);

    bool sawSlice = false;
    bool sawMusic = false;
    for (const CompositionLayer& l : *session->compositionLayersSnapshot()) {
        if (l.uuid == "m0" && l.kind == layer_kind::Video) {
            sawSlice = true;
            EXPECT_EQ(l.fadeInUs, 1'000'000);
            EXPECT_EQ(l.fadeOutUs, 2'400'000);
        }
        if (l.uuid == "a" && l.kind == layer_kind::Audio) {
            sawMusic = true;
            EXPECT_EQ(l.fadeInUs, 500'000);
        }
    }
    EXPECT_TRUE(sawSlice);
    EXPECT_TRUE(sawMusic);

    // The panel puts the opening values back, then commits once: one step.
    ASSERT_TRUE(fx().previewSliceFade("m0", 0.0, 0.0));
    ASSERT_TRUE(fx().setSliceFade("m0", 1.0, 2.0));
    EXPECT_EQ(stack().undoCount(), 1u);
    session->undo();
    EXPECT_EQ(slice("m0").fadeInIntervalUs, 0);
}

TEST_F(EffectsFadeTest, SliceFadeReportsTheSliceWindow)
{
    slice("m2").beginUs = 1'000'000;
    slice("m2").endUs = 0; // an open window runs to the end of the source
    const QVariantMap map = fx().sliceFade("m2");
    EXPECT_DOUBLE_EQ(map.value("durationSec").toDouble(), 3.0);
    EXPECT_DOUBLE_EQ(map.value("maxFadeSec").toDouble(), 1.4);
    EXPECT_EQ(map.value("startMs").toLongLong(), 5200);
    EXPECT_EQ(map.value("endMs").toLongLong(), 8200);
    EXPECT_EQ(map.value("mediaBeginUs").toLongLong(), 1'000'000);
    EXPECT_EQ(map.value("mediaDurationUs").toLongLong(), 59'000'000);
    EXPECT_EQ(map.value("assetPath").toString(), "/media/m2.mp4");
    EXPECT_DOUBLE_EQ(fx().sliceFade("nope").value("maxFadeSec").toDouble(), 0.0);
}

} // namespace
} // namespace kx::test

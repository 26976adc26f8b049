// What a trim gesture sets off besides the trim itself: keyframes moved with a trimmed head, the
// cutout matte checked against the new range, speed curves mapped through their time map, and the
// regeneration of a changed voice that the trim took beyond its converted range.
#include "../core/SessionFixture.h"

#include "project/catalog/SpeedCurveMap.h"
#include "session/TimelineDragController.h"
#include "session/VoiceSwitchController.h"
#include "support/LogCapture.h"

#include <fstream>

namespace kx::test {
namespace {

class TrimFollowUpTest : public SessionTest {
protected:
    TimelineDragController& drag() { return *session->dragController(); }
    VoiceSwitchController& voices() { return *session->voiceSwitchController(); }
    CommandStack& stack() { return *session->commandStack(); }

    void trim(const char* id, bool left, std::int64_t dxMs)
    {
        drag().beginTrim(id);
        ASSERT_TRUE(drag().isTrimActive());
        if (left)
            drag().trimSliceLeft(dxMs, 0.0);
        else
            drag().trimSliceRight(dxMs, 0.0);
        drag().endTrim(false, left);
    }

    std::vector<std::int64_t> keyframeTimes(const char* id)
    {
        std::vector<std::int64_t> out;
        for (const Keyframe& k : session->findSlice(id)->keyframeContext.keyframeArray)
            out.push_back(k.timeOffsetUs);
        return out;
    }

    // A small non-empty file standing in for converted audio or a finished matte.
    std::string touch(const std::string& name)
    {
        const std::filesystem::path p = dir.path() / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "data";
        return p.string();
    }
};

TEST_F(TrimFollowUpTest, KeyframesFollowATrimmedHeadInsideTheTrimStep)
{
    open([](ProjectBuilder& b) {
        b.main({ 10 * kSecond });
        b.overlay("ov", kSecond, 2 * kSecond);
        for (std::int64_t t : { 0LL, 500000LL, 1500000LL }) {
            Keyframe k;
            k.timeOffsetUs = t;
            b.page().videoTracks[1].items.back().keyframeContext.keyframeArray.push_back(k);
        }
    });
    const PageState before = page();
    trim("ov", true, 500);
    EXPECT_EQ(session->findSlice("ov")->startTimeUs, 1500000);
    EXPECT_EQ(keyframeTimes("ov"), (std::vector<std::int64_t> { -500000, 0, 1000000 }))
        << "each keyframe stays on the frame it was set on";
    ASSERT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Trim Slice");
    stack().undo();
    EXPECT_EQ(page(), before);

    // The tail: keyframes stay where they are, and the step is still one entry.
    trim("ov", false, -1000);
    EXPECT_EQ(session->findSlice("ov")->displayDurationUs, kSecond);
    EXPECT_EQ(keyframeTimes("ov"), (std::vector<std::int64_t> { 0, 500000, 1500000 }));
    ASSERT_EQ(stack().undoCount(), 1u);
    stack().undo();
    EXPECT_EQ(page(), before);
}

TEST_F(TrimFollowUpTest, KeyframesFollowAHeadTrimOnTheRipplingMainTrack)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond, 4 * kSecond });
        Keyframe k;
        k.timeOffsetUs = 2 * kSecond;
        b.page().videoTracks[0].items[1].keyframeContext.keyframeArray.push_back(k);
    });
    const PageState before = page();
    trim("m1", true, 1000);
    const VideoSlice* s = session->findSlice("m1");
    EXPECT_EQ(s->startTimeUs, 4 * kSecond) << "the main track closes up behind the head";
    EXPECT_EQ(s->beginUs, kSecond);
    EXPECT_EQ(keyframeTimes("m1"), (std::vector<std::int64_t> { kSecond }))
        << "the keyframe stays on the source frame 2 s in, now 1 s after the start";
    ASSERT_EQ(stack().undoCount(), 1u);
    stack().undo();
    EXPECT_EQ(page(), before);
}

TEST_F(TrimFollowUpTest, ACutoutIsCheckedAgainstTheTrimmedRange)
{
    const std::string mattes = (dir.path() / "mattes").string();
    touch("mattes/ov_0_2000000.mp4");
    touch("mattes/ov_0_9000000.txt"); // not a matte
    open([&](ProjectBuilder& b) {
        b.main({ 10 * kSecond });
        b.overlay("ov", 0, 2 * kSecond);
        b.overlay("plain", 5 * kSecond, kSecond);
        b.page().videoTracks[1].items.front().videoCutoutInfo = CutoutState { mattes, {}, 0.0, 0.0 };
    });
    LogCapture log(spdlog::level::trace);
    EXPECT_TRUE(session->ensureCutoutMatteForSlice("ov"));
    EXPECT_TRUE(session->ensureCutoutMatteForSlice("plain")) << "no cutout, nothing needed";
    EXPECT_TRUE(session->ensureCutoutMatteForSlice("missing"));
    trim("ov", false, -500);
    EXPECT_EQ(log.count(spdlog::level::info, "ensureCutoutMatteForSlice: no finished matte"), 0)
        << "a shorter range stays covered";
    trim("ov", false, 1000);
    EXPECT_EQ(log.count(spdlog::level::info, "ensureCutoutMatteForSlice: no finished matte covers slice ov"), 1);
    EXPECT_FALSE(session->ensureCutoutMatteForSlice("ov"));
}

TEST_F(TrimFollowUpTest, CurvedSlicesTrimAlongTheirTimeMap)
{
    const std::vector<SpeedPoint> curve { { 0.0, -1.0 }, { 0.5, 1.0 }, { 1.0, 0.0 } };
    const std::int64_t length = 4 * kSecond;
    const std::int64_t display = SpeedCurveMap::build(curve, length).displayLengthUs();
    ASSERT_NE(display, length) << "the curve must change the length for this test to tell";
    auto fill = [&](ProjectBuilder& b) {
        b.main({ 20 * kSecond });
        b.overlay("cv", kSecond, display);
        VideoSlice& s = b.page().videoTracks[1].items.back();
        s.beginUs = 2 * kSecond;
        s.endUs = 2 * kSecond + length;
        s.speedPoints = curve;
        b.overlay("next", kSecond + display + 3 * kSecond, kSecond);
    };
    struct Case {
        const char* name;
        bool left;
        std::int64_t dxMs;
        std::int64_t expBegin;
        std::int64_t expEnd;
        std::int64_t expDisplay;
    };
    const std::int64_t room = 3 * kSecond + display;
    const Case cases[] = {
        { "tail grows by source", false, 1000, 2 * kSecond, 7 * kSecond,
            SpeedCurveMap::build(curve, 5 * kSecond).displayLengthUs() },
        { "tail shrinks by source", false, -1500, 2 * kSecond, 4500000,
            SpeedCurveMap::build(curve, 2500000).displayLengthUs() },
        { "tail stops at the next slice: the source follows the room", false, 20000, 2 * kSecond,
            2 * kSecond + SpeedCurveMap::findDisplayDurationFor(curve, room), room },
        { "head grows by source", true, -300, 1700000, 6 * kSecond,
            SpeedCurveMap::build(curve, 4300000).displayLengthUs() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<EditorSession>(nullptr);
        TempDir caseDir { "kx-curve" };
        ASSERT_TRUE(createOpenProject(project(), caseDir.path()));
        ProjectBuilder b(project());
        fill(b);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        const PageState before = page();
        trim("cv", c.left, c.dxMs);
        const VideoSlice* s = session->findSlice("cv");
        EXPECT_EQ(s->beginUs, c.expBegin);
        EXPECT_EQ(s->endUs, c.expEnd);
        EXPECT_EQ(s->displayDurationUs, c.expDisplay);
        const std::int64_t expStart = c.left ? kSecond + display - c.expDisplay : kSecond;
        EXPECT_EQ(s->startTimeUs, expStart) << "a head trim keeps the tail in place";
        ASSERT_EQ(stack().undoCount(), 1u);
        stack().undo();
        EXPECT_EQ(page(), before);
        session.reset();
    }
}

class VoiceTrimTest : public TrimFollowUpTest {
protected:
    // An overlay clip whose voice was converted over its source range 0..3 s, used 0..2 s.
    void openVoiced(bool audioOnDisk = true)
    {
        const std::string audio = audioOnDisk ? touch("voices/robot.wav") : (dir.path() / "gone.wav").string();
        open([&](ProjectBuilder& b) {
            b.main({ 10 * kSecond });
            b.overlay("ov", 0, 2 * kSecond);
            b.page().videoTracks[1].items.back().voiceChangeParams
                = VoiceChangeParams { "robot", audio, 0, 3 * kSecond, "Robot" };
        });
    }
};

TEST_F(VoiceTrimTest, TrimInsideTheConvertedRangeNeedsNothing)
{
    openVoiced();
    QSignalSpy requested(&voices(), &VoiceSwitchController::trimRegenerationRequested);
    trim("ov", false, 900);
    EXPECT_EQ(session->findSlice("ov")->endUs, 2900000);
    EXPECT_EQ(requested.count(), 0);
    EXPECT_FALSE(voices().isTrimRegenerationPending());
    EXPECT_FALSE(session->isInMacro());
    EXPECT_EQ(stack().undoText(), "Trim Clip");
}

TEST_F(VoiceTrimTest, TrimPastTheConvertedRangeAsksForARegenerationInOneStep)
{
    for (const bool accept : { true, false }) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        session = std::make_unique<EditorSession>(nullptr);
        openVoiced();
        const PageState before = page();
        QSignalSpy requested(&voices(), &VoiceSwitchController::trimRegenerationRequested);
        QSignalSpy finished(&voices(), &VoiceSwitchController::trimRegenerationFinished);
        trim("ov", false, 1500);
        EXPECT_EQ(requested.count(), 1);
        ASSERT_EQ(voices().trimPending().size(), 1u);
        EXPECT_EQ(voices().trimPending()[0].uuid, "ov");
        EXPECT_EQ(voices().trimPending()[0].sourceDurationUs, 3500000);
        EXPECT_TRUE(session->isInMacro()) << "the trim waits in the regeneration's macro";
        EXPECT_EQ(stack().undoCount(), 0u);

        // A second trim while one is pending starts nothing new.
        voices().captureTrimBaseline();
        EXPECT_TRUE(voices().trimBaseline().empty());

        voices().finishTrimRegeneration(accept);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(session->isInMacro());
        EXPECT_FALSE(voices().isTrimRegenerationPending());
        if (accept) {
            ASSERT_EQ(stack().undoCount(), 1u);
            EXPECT_EQ(stack().undoText(), "Trim Voice");
            EXPECT_EQ(session->findSlice("ov")->endUs, 3500000);
            stack().undo();
        } else {
            EXPECT_EQ(stack().undoCount(), 0u) << "cancelling rolls the trim back too";
        }
        EXPECT_EQ(page(), before);
        voices().finishTrimRegeneration(true);
        EXPECT_EQ(finished.count(), 1) << "nothing pending: nothing emitted";
    }
}

TEST_F(VoiceTrimTest, WithoutAnAnswerTheTrimIsKept)
{
    openVoiced();
    QSignalSpy finished(&voices(), &VoiceSwitchController::trimRegenerationFinished);
    LogCapture log(spdlog::level::trace);
    trim("ov", true, -0); // touches nothing
    trim("ov", false, 2000);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "no voice-switch view answers"), 1);
    EXPECT_FALSE(session->isInMacro()) << "no macro is left open";
    ASSERT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Trim Voice");
}

TEST_F(VoiceTrimTest, BaselineSkipsMissingAudioAndOpenMacros)
{
    openVoiced(false);
    voices().captureTrimBaseline();
    EXPECT_TRUE(voices().trimBaseline().empty()) << "converted audio missing on disk";

    session.reset();
    session = std::make_unique<EditorSession>(nullptr);
    TempDir other { "kx-voice" };
    ASSERT_TRUE(createOpenProject(project(), other.path()));
    {
        ProjectBuilder b(project());
        b.main({ 10 * kSecond });
        b.overlay("ov", 0, 2 * kSecond);
        b.page().videoTracks[1].items.back().voiceChangeParams
            = VoiceChangeParams { "robot", touch("voices/robot.wav"), 0, 3 * kSecond, "Robot" };
        b.apply();
        session->rebuildUuidIndex();
    }
    voices().captureTrimBaseline();
    EXPECT_EQ(voices().trimBaseline().size(), 1u);
    // A drag trim that begins inside a caller's macro leaves the watch to that caller.
    session->beginMacro("Outer");
    drag().beginTrim("ov");
    EXPECT_EQ(voices().trimBaseline().size(), 1u) << "untouched, not refilled";
    drag().trimSliceRight(2000, 0.0);
    drag().endTrim(false, false);
    EXPECT_FALSE(voices().isTrimRegenerationPending()) << "inside a foreign macro the drag does not detect";
    session->endMacro();

    // The panel's way: detection with its own macro held.
    EXPECT_TRUE(voices().detectTrimRegeneration(true));
    EXPECT_FALSE(session->isInMacro()) << "a held macro is the caller's; none is opened";
    QSignalSpy finished(&voices(), &VoiceSwitchController::trimRegenerationFinished);
    // Opening another project drops the pending regeneration.
    TempDir third { "kx-voice3" };
    const QString firstDir = session->projectDirPath();
    session->newProject(QString::fromStdString(third.path().string()));
    ASSERT_NE(session->projectDirPath(), firstDir);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(voices().isTrimRegenerationPending());
}

} // namespace
} // namespace kx::test

// Splitting over a real session: each kind of item split at the playhead as one undo step, the
// refusals, and the piece rules (source ranges, speed curves, reversed media, effect windows).
#include "../core/SessionFixture.h"

#include "project/storage/PageStateJson.h"
#include "session/ClipEditController.h"
#include "session/ClipSplitPieces.h"
#include "support/LogCapture.h"

#include <nlohmann/json.hpp>

namespace kx::test {
namespace {

class ClipSplitTest : public SessionTest {
protected:
    ClipEditController& edit() { return *session->clipEditController(); }
    CommandStack& stack() { return *session->commandStack(); }
    nlohmann::json pageJson() { return nlohmann::json(page()); }

    void openStandard()
    {
        open([](ProjectBuilder& b) {
            b.main({ 2 * kSecond }).gap("g0", kSecond).main({ 2 * kSecond });
            VideoSlice photo = makePhotoSlice("ph", 0, kSecond);
            b.page().videoTracks[1].items.push_back(photo);
            b.overlay("ov", 2 * kSecond, 2 * kSecond);
            b.music("a", 0, 4 * kSecond).text("t", kSecond, 3 * kSecond);
            VideoSlice& m0 = b.page().videoTracks[0].items[0];
            m0.fadeInIntervalUs = 300000;
            m0.fadeOutIntervalUs = 400000;
            Keyframe k0, k1;
            k0.timeOffsetUs = 0;
            k0.alpha = 1.0;
            k1.timeOffsetUs = 2 * kSecond;
            k1.alpha = 0.0;
            k1.interpolateType = 1;
            k1.interpolation = 1;
            m0.keyframeContext.keyframeArray = { k0, k1 };
        });
    }
};

struct SplitCase {
    const char* name;
    const char* select; // "" = nothing selected
    std::int64_t playheadUs;
    const char* splitUuid; // the item that must disappear
    int kind; // 0 slice, 1 music, 2 subtitle
};

TEST_F(ClipSplitTest, SplitAtPlayheadIsOneUndoStep)
{
    const SplitCase cases[] = {
        { "main video from the playhead", "", 500000, "m0", 0 },
        { "selected overlay video", "ov", 3 * kSecond, "ov", 0 },
        { "selected music", "a", kSecond + 1, "a", 1 },
        { "selected caption", "t", 2 * kSecond, "t", 2 },
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        openStandard();
        const nlohmann::json original = pageJson();
        session->setSelectedClipId(c.select);
        session->setPlayheadUs(c.playheadUs);
        QSignalSpy inserted(session.get(),
            c.kind == 0 ? &EditorSession::clipInserted
                        : (c.kind == 1 ? &EditorSession::musicInserted : &EditorSession::subtitleInserted));
        QSignalSpy duration(session.get(), &EditorSession::projectDurationMsChanged);

        ASSERT_TRUE(edit().splitAtPlayhead());
        EXPECT_EQ(stack().undoCount(), 1u);
        EXPECT_EQ(stack().undoText(), "Split Clip");
        EXPECT_EQ(inserted.count(), 2);
        EXPECT_GE(duration.count(), 1);
        EXPECT_EQ(session->kindOfClip(c.splitUuid), 0);
        const std::string left = session->selectedClipId().toStdString();
        EXPECT_NE(left, c.splitUuid);
        EXPECT_NE(session->kindOfClip(QString::fromStdString(left)), 0);
        const nlohmann::json split = pageJson();
        EXPECT_NE(split, original);

        stack().undo();
        EXPECT_TRUE(pageJson() == original);
        EXPECT_NE(session->kindOfClip(c.splitUuid), 0);
        EXPECT_EQ(session->selectedClipId().toStdString(), c.select[0] ? std::string(c.select) : c.splitUuid);
        stack().redo();
        EXPECT_TRUE(pageJson() == split);
        EXPECT_EQ(session->selectedClipId().toStdString(), left);
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(ClipSplitTest, MainSliceSplitDividesFadesAndKeyframes)
{
    openStandard();
    session->setPlayheadUs(800000);
    ASSERT_TRUE(edit().splitAtPlayhead());
    const auto& main = page().videoTracks[0].items;
    ASSERT_GE(main.size(), 2u);
    const VideoSlice& l = main[0];
    const VideoSlice& r = main[1];
    EXPECT_EQ(l.displayDurationUs, 800000);
    EXPECT_EQ(r.startTimeUs, 800000);
    EXPECT_EQ(r.displayDurationUs, 1200000);
    EXPECT_EQ(l.endUs, 800000);
    EXPECT_EQ(r.beginUs, 800000);
    EXPECT_EQ(l.fadeInIntervalUs, 300000);
    EXPECT_EQ(l.fadeOutIntervalUs, 0);
    EXPECT_EQ(r.fadeInIntervalUs, 0);
    EXPECT_EQ(r.fadeOutIntervalUs, 400000);
    ASSERT_EQ(l.keyframeContext.keyframeArray.size(), 2u);
    ASSERT_EQ(r.keyframeContext.keyframeArray.size(), 2u);
    // The boundary holds the eased state at the cut: 1 - 0.4^3.
    EXPECT_NEAR(l.keyframeContext.keyframeArray[1].alpha, 1 - 0.064, 1e-3);
    EXPECT_NEAR(r.keyframeContext.keyframeArray[0].alpha, 1 - 0.064, 1e-3);
    EXPECT_EQ(l.keyframeContext.keyframeArray[1].interpolateType, easing_code::Custom);
    EXPECT_EQ(r.keyframeContext.keyframeArray[1].interpolateType, easing_code::Custom);
    EXPECT_EQ(r.keyframeContext.keyframeArray[1].timeOffsetUs, 1200000);
}

TEST_F(ClipSplitTest, MainSplitReanchorsLinkedItemsToThePieces)
{
    // Linked layers are on (no preferences). Items on m0 [0, 4 s): an overlay on its second half,
    // a caption on its first half and a music item across the cut.
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond, 2 * kSecond });
        b.page().videoTracks[1].items.push_back(makePhotoSlice("late", 3 * kSecond, 500000));
        b.text("early", 500000, kSecond).music("across", 1500000, kSecond);
    });
    ASSERT_TRUE(session->linkLayersEnabled());
    session->syncCanvasToFirstMainClip(); // as after opening: the canvas follows m0
    const nlohmann::json original = pageJson();
    session->setPlayheadUs(2 * kSecond);
    ASSERT_TRUE(edit().splitAtPlayhead());
    const std::string left = page().videoTracks[0].items[0].uuid;
    const std::string right = page().videoTracks[0].items[1].uuid;
    // The split moves nothing, and the pins name the piece each item starts on.
    EXPECT_EQ(project().findVideoSlice("late")->startTimeUs, 3 * kSecond);
    EXPECT_EQ(project().findVideoSlice("late")->pinStartSec, 1);
    EXPECT_EQ(project().findVideoSlice("late")->pinStartFt, kSecond);
    EXPECT_EQ(session->findSubtitleItem("early")->pinStartSec, 0);
    EXPECT_EQ(session->findMusicItem("across")->pinStartSec, 0);

    // Deleting the right piece takes the overlay along; the left piece keeps the rest.
    edit().removeClip(QString::fromStdString(right));
    EXPECT_EQ(project().findVideoSlice("late"), nullptr);
    EXPECT_NE(session->findSubtitleItem("early"), nullptr);
    EXPECT_NE(session->findMusicItem("across"), nullptr);
    EXPECT_EQ(page().videoTracks[0].items[1].startTimeUs, 2 * kSecond);

    stack().undo();
    stack().undo();
    EXPECT_TRUE(pageJson() == original) << nlohmann::json::diff(original, pageJson()).dump();
    EXPECT_EQ(session->findSlice(left), nullptr);
}

TEST_F(ClipSplitTest, RefusalsChangeNothing)
{
    LogCapture log;
    EXPECT_FALSE(edit().splitAtPlayhead());
    EXPECT_TRUE(log.contains("splitAtPlayhead: no project"));

    openStandard();
    const nlohmann::json original = pageJson();
    struct Refusal {
        const char* name;
        const char* select;
        std::int64_t playheadUs;
        const char* logText;
        std::function<void()> prepare;
    };
    const Refusal refusals[] = {
        { "locked selection", "m0", 500000, "splitAtPlayhead: clip 'm0' is locked",
            [&] { session->findSlice("m0")->lockedInEditor = true; } },
        { "locked target", "", 500000, "splitAtPlayhead: target 'm0' is locked",
            [&] { session->findSlice("m0")->lockedInEditor = true; } },
        { "playhead on the start", "m0", 0, "outside selected slice 'm0'", {} },
        { "playhead on the end", "a", 4 * kSecond, "outside music item 'a'", {} },
        { "caption edge", "t", kSecond, "outside subtitle 't'", {} },
        { "gap under the playhead beats the overlay", "", 2500000, "is a main-track Gap", {} },
        { "unknown selection", "zz", 500000, "selected uuid 'zz' not found", {} },
        { "nothing under the playhead", "", 9 * kSecond, "no video slice covers playhead", {} },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        if (r.prepare)
            r.prepare();
        session->setSelectedClipId(r.select);
        session->setPlayheadUs(r.playheadUs);
        log.clear();
        EXPECT_FALSE(edit().splitAtPlayhead());
        EXPECT_TRUE(log.contains(r.logText));
        EXPECT_EQ(stack().undoCount(), 0u);
        session->findSlice("m0")->lockedInEditor = false;
        EXPECT_TRUE(pageJson() == original);
    }
}

TEST_F(ClipSplitTest, OverlayPhotoAloneIsNoTarget)
{
    open([](ProjectBuilder& b) {
        b.main({ kSecond });
        b.page().videoTracks[1].items.push_back(makePhotoSlice("ph", 2 * kSecond, kSecond));
    });
    session->setPlayheadUs(2500000);
    EXPECT_FALSE(edit().splitAtPlayhead());
    // Selected, the overlay photo splits (photos keep their source range).
    session->setSelectedClipId("ph");
    ASSERT_TRUE(edit().splitAtPlayhead());
    const auto& items = page().videoTracks[1].items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].beginUs, items[1].beginUs);
    EXPECT_EQ(items[0].endUs, items[1].endUs);
}

TEST(ClipSplitPieces, ReverseSpeedCurveAndEffects)
{
    VideoSlice s = makeVideoSlice("v", 0, 4 * kSecond);
    s.beginUs = kSecond;
    s.endUs = 5 * kSecond;
    s.isReverse = true;
    auto rev = splitSlicePieces(s, kSecond, "l", "r");
    EXPECT_EQ(rev.left.beginUs, 4 * kSecond);
    EXPECT_EQ(rev.left.endUs, 5 * kSecond);
    EXPECT_EQ(rev.right.beginUs, kSecond);
    EXPECT_EQ(rev.right.endUs, 4 * kSecond);

    // An open range stays open on the piece that reaches the media's end.
    VideoSlice open = makeVideoSlice("o", 0, 2 * kSecond);
    open.beginUs = 0;
    open.endUs = 0;
    open.mSpeed = 2.0;
    const auto op = splitSlicePieces(open, kSecond, "l", "r");
    EXPECT_EQ(op.left.endUs, 2 * kSecond);
    EXPECT_EQ(op.right.beginUs, 2 * kSecond);
    EXPECT_EQ(op.right.endUs, 0);

    // A curve whose first point lies after the cut: the left curve is flat at the cut's value.
    VideoSlice curve = makeVideoSlice("c", 0, 4 * kSecond);
    curve.speedPoints = { { 0.5, 0.2 }, { 1.0, 0.0 } };
    const auto cp = splitSlicePieces(curve, 100000, "l", "r");
    ASSERT_EQ(cp.left.speedPoints.size(), 2u);
    EXPECT_EQ(cp.left.speedPoints[0].x, 0.0);
    EXPECT_EQ(cp.left.speedPoints[1].x, 1.0);
    EXPECT_EQ(cp.left.speedPoints[0].y, cp.left.speedPoints[1].y);
    EXPECT_EQ(cp.left.curveSpeedPresetType, 1);
    EXPECT_EQ(cp.right.speedPoints.front().x, 0.0);
    EXPECT_EQ(cp.right.speedPoints.back().x, 1.0);
    for (const SpeedPoint& p : cp.right.speedPoints)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    VideoSlice fx = makeVideoSlice("f", 0, 4 * kSecond);
    FxParameters e;
    e.uniqueKey = "glow";
    e.localStart = 0.5;
    e.length = 1.6;
    fx.fxParametersArray = { e };
    const auto fp = splitSlicePieces(fx, 2 * kSecond, "l", "r");
    ASSERT_EQ(fp.left.fxParametersArray.size(), 1u);
    EXPECT_DOUBLE_EQ(fp.left.fxParametersArray[0].localStart, 0.5);
    EXPECT_DOUBLE_EQ(fp.left.fxParametersArray[0].length, 1.5);
    EXPECT_TRUE(fp.right.fxParametersArray.empty()); // 0.1 s left: dropped
}

TEST(ClipSplitPieces, EffectWindowTable)
{
    struct Row {
        double start, length;
        std::int64_t offsetUs, lengthUs;
        std::optional<std::pair<double, double>> expected;
    };
    const Row rows[] = {
        { 0.0, 10.0, 0, 2 * kSecond, std::pair { 0.0, 2.0 } },
        { 0.0, 10.0, 2 * kSecond, 3 * kSecond, std::pair { 0.0, 3.0 } },
        { 1.0, 1.15, 0, 2 * kSecond, std::pair { 1.0, 1.0 } },
        { 1.9, 1.0, 0, 2 * kSecond, std::nullopt },
        { 0.0, 1.0, 900000, 2 * kSecond, std::nullopt },
        { 0.1234, 1.0, 0, 5 * kSecond, std::pair { 0.123, 1.0 } },
    };
    for (const Row& r : rows) {
        const auto got = clipEffectWindow(r.start, r.length, r.offsetUs, r.lengthUs);
        ASSERT_EQ(got.has_value(), r.expected.has_value()) << r.start << " " << r.offsetUs;
        if (got) {
            EXPECT_NEAR(got->first, r.expected->first, 1e-9);
            EXPECT_NEAR(got->second, r.expected->second, 1e-9);
        }
    }
}

TEST(ClipSplitPieces, MusicAndCaptionPieces)
{
    MusicItem m = makeMusicItem("a", kSecond, 4 * kSecond);
    m.beginUs = 500000;
    const auto mp = splitMusicPieces(m, 2 * kSecond, "l", "r");
    EXPECT_EQ(mp.left.sliceDurationUs, kSecond);
    EXPECT_EQ(mp.right.beginUs, 1500000);
    EXPECT_EQ(mp.right.sliceDurationUs, 3 * kSecond);
    EXPECT_TRUE(mp.left.lanePinned && mp.right.lanePinned);

    SubtitleItem t = makeTextItem("t", kSecond, 3 * kSecond);
    t.captionID = "cap";
    t.ttsInfo = TtsInfo {};
    t.ttsInfo->start = 5.0;
    const auto tp = splitSubtitlePieces(t, 2 * kSecond, "l", "r", "cap2");
    EXPECT_EQ(tp.left.endTimeUs, 2 * kSecond);
    EXPECT_EQ(tp.right.startTimeUs, 2 * kSecond);
    EXPECT_EQ(tp.left.captionID, "cap");
    EXPECT_EQ(tp.right.captionID, "cap2");
    EXPECT_DOUBLE_EQ(tp.right.ttsInfo->start, 4.0);
    EXPECT_EQ(tp.left.content, t.content);
    EXPECT_EQ(tp.right.content, t.content);
}

} // namespace
} // namespace kx::test

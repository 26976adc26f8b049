// The composition snapshot: coalesced rebuilds, frames equal to the model's own composition,
// concurrent readers during rebuilds, the memo, solo and suppression, and the live fade patch.
#include "SessionFixture.h"

#include "project/composition/FrameBuilder.h"
#include "support/LogCapture.h"

#include <atomic>
#include <random>
#include <thread>

namespace kx::test {
namespace {

// m0 [0,2) m1 [2,4) m2 [4,6) with a 0.5 s transition into m1; an overlay, music, a long text
// that starts before a short one, and a short text.
void fillPage(ProjectBuilder& b)
{
    b.main({ 2 * kSecond, 2 * kSecond, 2 * kSecond }).overlay("ov", 500000, 3 * kSecond).music("a", 0, 5 * kSecond);
    b.text("long", 0, 5 * kSecond).text("short", 1000000, 1500000).text("late", 5 * kSecond, 5500000);
    VideoSlice& m1 = b.page().videoTracks[0].items[1];
    m1.transition.type = static_cast<TransitionType>(1);
    m1.transition.intervalUs = 500000;
}

std::vector<std::string> layerIds(const std::vector<CompositionLayer>& layers)
{
    std::vector<std::string> out;
    for (const CompositionLayer& l : layers)
        out.push_back(l.uuid + "@" + std::to_string(l.sourceInUs) + ":" + std::to_string(l.kind));
    return out;
}

void expectSameFrame(const CompositionFrame& a, const CompositionFrame& b, std::int64_t t)
{
    EXPECT_EQ(a.timeUs, b.timeUs) << t;
    EXPECT_EQ(layerIds(a.layers), layerIds(b.layers)) << t;
    EXPECT_EQ(a.transition.active, b.transition.active) << t;
    EXPECT_EQ(a.transition.type, b.transition.type) << t;
    EXPECT_DOUBLE_EQ(a.transition.progress, b.transition.progress) << t;
    EXPECT_EQ(a.transition.outgoing.uuid, b.transition.outgoing.uuid) << t;
    EXPECT_EQ(a.transition.incoming.uuid, b.transition.incoming.uuid) << t;
    EXPECT_EQ(a.upcomingTransition.startUs, b.upcomingTransition.startUs) << t;
    EXPECT_EQ(a.upcomingTransition.incomingUuid, b.upcomingTransition.incomingUuid) << t;
}

TEST_F(SessionTest, ManyChangesInOneTurnCauseOneRebuild)
{
    open(fillPage);
    QSignalSpy rebuilt(session.get(), &EditorSession::compositionSnapshotRebuilt);
    for (int i = 0; i < 10; ++i)
        project().markModified();
    EXPECT_EQ(rebuilt.count(), 0);
    spin();
    EXPECT_EQ(rebuilt.count(), 1);
    // A change after the rebuild schedules the next one.
    project().markModified();
    spin();
    EXPECT_EQ(rebuilt.count(), 2);
}

TEST_F(SessionTest, FramesEqualTheModelsCompositionOfTheSamePage)
{
    open(fillPage);
    const PageState copy = page();
    for (std::int64_t t : { std::int64_t(0), std::int64_t(999999), std::int64_t(1200000), std::int64_t(1800000),
             std::int64_t(2 * kSecond), std::int64_t(2100000), std::int64_t(2 * kSecond + 250000),
             std::int64_t(4 * kSecond + 1), std::int64_t(5 * kSecond + 100), std::int64_t(5999999),
             std::int64_t(6 * kSecond), std::int64_t(50 * kSecond) })
        expectSameFrame(session->composeFrameAtUs(t), buildFrameAt(copy, t), t);

    // The long text is still found after the short one inside it ended.
    const CompositionFrame f = session->composeFrameAtUs(3 * kSecond);
    EXPECT_NE(
        std::find_if(f.layers.begin(), f.layers.end(), [](const auto& l) { return l.uuid == "long"; }), f.layers.end());
    // No layer under the time: an upcoming transition within 1.5 s is still there.
    const CompositionFrame before = session->composeFrameAtUs(500000);
    EXPECT_EQ(before.upcomingTransition.incomingUuid, "m1");
    EXPECT_FALSE(before.upcomingTransition.active);
}

TEST_F(SessionTest, ComposingFromTwoThreadsDuringRebuildsMatchesTheModel)
{
    open(fillPage);
    const PageState copy = page();
    std::vector<CompositionFrame> expected;
    for (std::int64_t t = 0; t < 7 * kSecond; t += 100000)
        expected.push_back(buildFrameAt(copy, t));

    std::atomic<bool> stop { false };
    std::atomic<int> mismatches { 0 };
    std::atomic<int> composed { 0 };
    auto reader = [&](unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::size_t> pick(0, expected.size() - 1);
        while (!stop.load()) {
            const std::size_t i = pick(rng);
            const std::int64_t t = static_cast<std::int64_t>(i) * 100000;
            const CompositionFrame f = session->composeFrameAtUs(t);
            if (layerIds(f.layers) != layerIds(expected[i].layers)
                || f.transition.active != expected[i].transition.active)
                mismatches.fetch_add(1);
            composed.fetch_add(1);
        }
    };
    std::thread a(reader, 1u);
    std::thread b(reader, 2u);
    for (int i = 0; i < 200 || composed.load() < 200; ++i)
        session->rebuildCompositionSnapshot();
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(SessionTest, MemoAnswersARepeatedCompositionUntilTheSnapshotChanges)
{
    open(fillPage);
    const std::uint64_t before = session->frameMemoHits();
    const CompositionFrame first = session->composeFrameAtUs(2100000);
    const CompositionFrame second = session->composeFrameAtUs(2100000);
    EXPECT_EQ(session->frameMemoHits(), before + 1);
    expectSameFrame(first, second, 2100000);
    session->rebuildCompositionSnapshot();
    session->composeFrameAtUs(2100000);
    EXPECT_EQ(session->frameMemoHits(), before + 1);
}

TEST_F(SessionTest, SuppressionAndSoloDropTransitions)
{
    open(fillPage);
    ASSERT_TRUE(session->composeFrameAtUs(2 * kSecond).transition.active);
    session->setPanelTransitionsSuppressed(true);
    EXPECT_FALSE(session->composeFrameAtUs(2 * kSecond).transition.active);
    EXPECT_TRUE(session->composeFrameAtUs(500000).upcomingTransition.incomingUuid.empty());
    session->setPanelTransitionsSuppressed(false);

    // Solo: the rest of the frame is frozen at 1 s while the overlay plays at 3 s.
    session->setPreviewSoloUuid("ov", kSecond);
    const CompositionFrame f = session->composeFrameAtUs(3 * kSecond);
    EXPECT_FALSE(f.transition.active);
    EXPECT_TRUE(session->previewOverrideIsMotionSelfPreview());
    const auto ov = std::find_if(f.layers.begin(), f.layers.end(), [](const auto& l) { return l.uuid == "ov"; });
    ASSERT_NE(ov, f.layers.end());
    const auto m0 = std::find_if(f.layers.begin(), f.layers.end(), [](const auto& l) { return l.uuid == "m0"; });
    ASSERT_NE(m0, f.layers.end()); // frozen at 1 s: the first main slice
    EXPECT_EQ(m0->sourceInUs, -2 * kSecond); // shifted back so that at 3 s it shows 1 s
    session->clearPreviewSoloUuid();
}

TEST_F(SessionTest, AlternatePlaybackShowsOneLayer)
{
    open(fillPage);
    session->startAlternatePlayback("/media/clip.mp4", 1, 3 * kSecond);
    EXPECT_TRUE(session->hasAlternatePlayback());
    const CompositionFrame f = session->composeFrameAtUs(kSecond);
    ASSERT_EQ(f.layers.size(), 1u);
    EXPECT_EQ(f.layers[0].kind, layer_kind::Video);
    EXPECT_EQ(f.layers[0].endUs, 3 * kSecond);
    EXPECT_EQ(f.layers[0].scaleMode, 1000);
    session->stopAlternatePlayback();
    EXPECT_GT(session->composeFrameAtUs(kSecond).layers.size(), 1u);
}

TEST_F(SessionTest, LiveFadePatchesOnlyTheLayerList)
{
    open(fillPage);
    QSignalSpy changes(&project(), &Project::stateChanged);
    QSignalSpy clipChanged(session.get(), &EditorSession::clipChanged);
    const auto layersBefore = session->compositionLayersSnapshot();
    const auto transitionsBefore = session->compositionTransitions();
    ASSERT_TRUE(session->applySliceAudioFades("m1", 300000, -5, true));
    EXPECT_EQ(changes.count(), 0);
    ASSERT_EQ(clipChanged.count(), 1);
    EXPECT_EQ(clipChanged.at(0).at(1).toInt(), 1);
    EXPECT_NE(session->compositionLayersSnapshot(), layersBefore);
    EXPECT_EQ(session->compositionTransitions(), transitionsBefore);
    for (const CompositionLayer& l : *session->compositionLayersSnapshot())
        if (l.uuid == "m1" && l.kind == layer_kind::Video) {
            EXPECT_EQ(l.fadeInUs, 300000);
            EXPECT_EQ(l.fadeOutUs, 0);
        }
    // The reader that held the old list still sees it unchanged.
    for (const CompositionLayer& l : *layersBefore)
        if (l.uuid == "m1")
            EXPECT_EQ(l.fadeInUs, 0);
    EXPECT_FALSE(session->applySliceAudioFades("nope", 1, 1, true));
}

TEST_F(SessionTest, ReversedLayerWithAMissingBakedFileStaysReversed)
{
    open([](ProjectBuilder& b) {
        VideoSlice s = makeVideoSlice("r", 0, 2 * kSecond);
        s.isReverse = true;
        s.reverseInfo.mediaInfo.imagePath = "/nowhere/r-reversed.mp4";
        b.mainSlice(s);
    });
    LogCapture log;
    session->rebuildCompositionSnapshot();
    EXPECT_TRUE(log.contains("baked reversed asset '/nowhere/r-reversed.mp4' missing for slice 'r'"));
    const auto layers = session->compositionLayersSnapshot();
    ASSERT_FALSE(layers->empty());
    EXPECT_TRUE(layers->front().isReverse);
}

TEST_F(SessionTest, ClosingEmptiesTheSnapshot)
{
    open(fillPage);
    QSignalSpy rebuilt(session.get(), &EditorSession::compositionSnapshotRebuilt);
    project().close();
    EXPECT_GE(rebuilt.count(), 1);
    EXPECT_TRUE(session->compositionLayersSnapshot()->empty());
    EXPECT_TRUE(session->composeFrameAtUs(0).layers.empty());
    EXPECT_EQ(session->uuidIndexSize(), 0u);
}

} // namespace
} // namespace kx::test

// Reverse bakes driven by the reverse toggle over a real session and reverse manager.
#include "session/core/SessionFixture.h"

#include "render/compositor/BodyFxPrewarm.h"
#include "render/compositor/LayerEffectPass.h"
#include "reverse/ReverseManager.h"
#include "session/EffectsController.h"
#include "session/SessionReverseJobs.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QSignalSpy>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

class EffectsReverseJobTest : public SessionTest {
protected:
    std::string source;

    EffectsController& fx() { return *session->effectsController(); }
    SessionReverseJobs& jobs() { return *fx().reverseJobs(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void useSource(const std::string& path, std::int64_t durationUs)
    {
        open([&](ProjectBuilder& b) {
            b.main({ 600'000, 600'000 });
            for (VideoSlice& s : b.page().videoTracks[0].items) {
                s.mediaInfo.imagePath = path;
                s.mediaInfo.durationUs = durationUs;
            }
            // The second slice shows the source's later part.
            b.page().videoTracks[0].items[1].beginUs = 200'000;
            b.page().videoTracks[0].items[1].endUs = 800'000;
        });
    }
};

TEST_F(EffectsReverseJobTest, ABakedCopyIsHandedToEveryWaitingSlice)
{
    ClipSpec spec;
    spec.durationSec = 1.0;
    source = makeClip(spec).string();
    useSource(source, kSecond);
    slice("m0").volume = 0.4;

    QSignalSpy finished(&jobs(), &SessionReverseJobs::jobFinished);
    QSignalSpy sessionFinished(session.get(), &EditorSession::reverseJobFinished);
    ASSERT_TRUE(fx().toggleSliceReverse("m0"));
    ASSERT_TRUE(fx().toggleSliceReverse("m1"));
    EXPECT_TRUE(jobs().isWired());
    EXPECT_TRUE(slice("m0").audioMuted);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_EQ(finished.at(0).at(0).toString().toStdString(), source);
    EXPECT_EQ(sessionFinished.count(), 1);

    for (const char* uuid : { "m0", "m1" }) {
        SCOPED_TRACE(uuid);
        const ReverseInfo& info = slice(uuid).reverseInfo;
        ASSERT_TRUE(info.isValid());
        EXPECT_TRUE(fs::exists(info.mediaInfo.imagePath));
        EXPECT_EQ(fs::path(info.mediaInfo.imagePath).parent_path().filename(), "Reversed");
        EXPECT_EQ(info.durationUs, 600'000);
    }
    // The reversed window mirrors the source window: D - B - L.
    const std::int64_t d = slice("m0").reverseInfo.mediaInfo.durationUs;
    EXPECT_EQ(slice("m0").reverseInfo.startUs, std::max<std::int64_t>(0, d - 600'000));
    EXPECT_EQ(slice("m1").reverseInfo.startUs, std::max<std::int64_t>(0, d - 800'000));
    // Derived data: no extra step beyond the two toggles.
    EXPECT_EQ(stack().undoCount(), 2u);

    // Toggling back plays forward with the earlier mute and volume.
    ASSERT_TRUE(fx().toggleSliceReverse("m0"));
    EXPECT_FALSE(slice("m0").isReverse);
    EXPECT_FALSE(slice("m0").reverseInfo.isValid());
    EXPECT_FALSE(slice("m0").audioMuted);
    EXPECT_DOUBLE_EQ(slice("m0").volume, 0.4);
}

TEST_F(EffectsReverseJobTest, ABakeThatEndsWithoutACopyPutsTheSlicesBack)
{
    // Direct: both waiting slices go back to forward play as one step.
    useSource("/media/never-baked.mp4", kSecond);
    slice("m0").isReverse = true;
    slice("m1").isReverse = true;
    EXPECT_EQ(jobs().revertWaiting("/media/never-baked.mp4"), 2);
    EXPECT_FALSE(slice("m0").isReverse);
    EXPECT_FALSE(slice("m1").isReverse);
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Cancel reverse");
    // A slice that already has its copy is left alone.
    slice("m0").isReverse = true;
    slice("m0").reverseInfo.valid = true;
    EXPECT_EQ(jobs().revertWaiting("/media/never-baked.mp4"), 0);
}

TEST_F(EffectsReverseJobTest, ACopyArrivingDropsTheCachedAiEffectFramesOfItsSlices)
{
    useSource("/media/ai.mp4", kSecond);
    slice("m0").isReverse = true;
    slice("m0").aiEffectInfo = AiEffectInfo {};
    slice("m1").isReverse = true; // no AI effect: nothing of it is evicted
    BodyFxEvictionQueue& queue = BodyFxEvictionQueue::instance();

    std::uint64_t cursor = queue.count();
    ASSERT_EQ(jobs().applyReady("/media/ai.mp4", "/proj/Reversed/first.mp4", kSecond), 2);
    EXPECT_EQ(queue.takeSince(cursor), std::vector<std::uint64_t> { hashCacheKey("m0", "/media/ai.mp4") });

    // A second copy: the frames decoded from the first reversed file go as well.
    ASSERT_EQ(jobs().applyReady("/media/ai.mp4", "/proj/Reversed/second.mp4", kSecond), 2);
    const std::vector<std::uint64_t> second = queue.takeSince(cursor);
    EXPECT_EQ(second,
        (std::vector<std::uint64_t> {
            hashCacheKey("m0", "/media/ai.mp4"), hashCacheKey("m0", "/proj/Reversed/first.mp4") }));
    EXPECT_EQ(slice("m0").reverseInfo.mediaInfo.imagePath, "/proj/Reversed/second.mp4");

    // A copy nobody waits for any more changes and evicts nothing.
    slice("m0").isReverse = false;
    slice("m1").isReverse = false;
    EXPECT_EQ(jobs().applyReady("/media/ai.mp4", "/proj/Reversed/third.mp4", kSecond), 0);
    EXPECT_TRUE(queue.takeSince(cursor).empty());
}

TEST_F(EffectsReverseJobTest, AnUnreadableSourceFailsAndReportsOnce)
{
    TempDir media { "kx-reverse-media" };
    const fs::path broken = media.path() / "broken.mp4";
    writeFile(broken, std::string(4096, 'x'));
    useSource(broken.string(), kSecond);
    QSignalSpy finished(&jobs(), &SessionReverseJobs::jobFinished);
    ASSERT_TRUE(fx().toggleSliceReverse("m0"));
    ASSERT_TRUE(finished.wait(60000));
    spin();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    EXPECT_FALSE(slice("m0").isReverse);
    EXPECT_FALSE(slice("m0").audioMuted);
}

TEST_F(EffectsReverseJobTest, CancellingABakeFromTheSessionPutsTheSliceBack)
{
    ClipSpec spec;
    spec.durationSec = 4.0;
    spec.width = 640;
    spec.height = 480;
    source = makeClip(spec).string();
    useSource(source, 4 * kSecond);
    QSignalSpy finished(session.get(), &EditorSession::reverseJobFinished);
    ASSERT_TRUE(fx().toggleSliceReverse("m0"));
    session->cancelReverseJob(QString::fromStdString(source));
    ASSERT_TRUE(finished.wait(60000));
    spin();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    EXPECT_FALSE(slice("m0").isReverse);
    EXPECT_FALSE(slice("m0").reverseInfo.isValid());
}

TEST_F(EffectsReverseJobTest, OpeningFollowsTheProjectsReversedSlices)
{
    useSource("/media/forward.mp4", kSecond);
    // Nothing waits for a copy: no bakes run and the project folder is left alone.
    jobs().followOpenedProject();
    EXPECT_FALSE(jobs().isWired());
    EXPECT_FALSE(fs::exists(project().directory() / "Reversed"));
    slice("m1").isReverse = true;
    jobs().followOpenedProject();
    EXPECT_TRUE(jobs().isWired());
    EXPECT_TRUE(fs::exists(project().directory() / "Reversed"));
}

TEST_F(EffectsReverseJobTest, ClosingTheProjectStopsTheBakes)
{
    ClipSpec spec;
    spec.durationSec = 1.0;
    useSource(makeClip(spec).string(), kSecond);
    ASSERT_TRUE(fx().toggleSliceReverse("m0"));
    ASSERT_TRUE(jobs().isWired());
    session->closeProject();
    EXPECT_FALSE(jobs().isWired());
    EXPECT_FALSE(session->reverseManager()->isRunning());
}

} // namespace
} // namespace kx::test

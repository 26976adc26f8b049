#include "LifecycleFixture.h"

#include "app/config/AppPreferences.h"
#include "core/atlas/ThumbnailAtlasRegistry.h"
#include "core/audio/beats/BeatStore.h"
#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "session/SessionSignalWiring.h"
#include "session/SessionTracks.h"

#include <functional>
#include <string>
#include <vector>

namespace kx::test {
namespace {

class ReactionsTest : public LifecycleTest {
protected:
    TempDir prefsDir { "kx-prefs" };
    std::unique_ptr<AppPreferences> prefs;
    SessionReactions* reactions = nullptr;

    void SetUp() override
    {
        LifecycleTest::SetUp();
        prefs = std::make_unique<AppPreferences>(prefsDir.path());
        session = std::make_unique<EditorSession>(prefs.get());
        life = SessionProjectLifecycle::of(session.get());
        reactions = SessionReactions::of(session.get());
        ASSERT_NE(reactions, nullptr);
    }
    void TearDown() override
    {
        session.reset();
        prefs.reset();
    }
    void openWith(const std::function<void(ProjectBuilder&)>& fill)
    {
        ASSERT_TRUE(createOpenProject(project(), dir.path()));
        ProjectBuilder b(project());
        fill(b);
        b.apply();
        session->rebuildUuidIndex();
    }
    PageState& page() { return project().currentState(); }
};

TEST_F(ReactionsTest, TheBeatStoreFollowsTheProject)
{
    life->newProject(toQString(dir / "p"));
    EXPECT_EQ(session->beatStore()->projectDir(), project().directory());
    life->closeProject();
    EXPECT_TRUE(session->beatStore()->projectDir().empty());
}

TEST_F(ReactionsTest, TrackListChangesRaiseTheTopologyAndTheEditNavigation)
{
    openWith([](ProjectBuilder& b) { b.main({ kSecond }); });
    QSignalSpy topology(session.get(), &EditorSession::sliceTopologyChanged);
    QSignalSpy editNav(session.get(), &EditorSession::editNavStateChanged);
    ASSERT_FALSE(SessionTracks::of(session.get())->insertVideoTrackAdjacent(QStringLiteral("main"), true).isEmpty());
    EXPECT_EQ(topology.count(), 1);
    EXPECT_EQ(editNav.count(), 1);
}

TEST_F(ReactionsTest, MainTrackModeFollowsThePreferences)
{
    struct Case {
        const char* mode;
        bool ripple;
        MainTrackPolicy expected;
    };
    const Case cases[] = {
        { "pro", true, MainTrackPolicy::ProAutoRipple },
        { "pro", false, MainTrackPolicy::ProManual },
        { "quick", true, MainTrackPolicy::Quick },
    };
    for (const Case& c : cases) {
        prefs->setAutoRippleEnabled(c.ripple);
        prefs->setMainTrackMode(QString::fromLatin1(c.mode));
        prefs->setAutoRippleEnabled(!c.ripple);
        prefs->setAutoRippleEnabled(c.ripple); // the ripple switch re-applies the mode too
        EXPECT_EQ(project().mainTrackPolicy(), c.expected) << c.mode << " " << c.ripple;
    }
}

TEST_F(ReactionsTest, AModeChangeClampsThePlayhead)
{
    openWith([](ProjectBuilder& b) { b.main({ 2 * kSecond }); });
    prefs->setMainTrackMode(QStringLiteral("pro"));
    struct Case {
        std::int64_t playheadUs;
        std::int64_t expectedUs;
    };
    const Case cases[] = { { 5 * kSecond, 1999000 }, { 2 * kSecond, 1999000 }, { -5000, 0 }, { kSecond, kSecond } };
    for (const Case& c : cases) {
        session->setPlayheadUs(c.playheadUs);
        prefs->setMainTrackMode(
            prefs->mainTrackMode() == QLatin1String("pro") ? QStringLiteral("quick") : QStringLiteral("pro"));
        EXPECT_EQ(session->playheadUs(), c.expectedUs) << c.playheadUs;
    }
}

TEST_F(ReactionsTest, PlaybackPausesBackgroundWorkUntilTheIdleTimerRuns)
{
    reactions->setInteractionIdleMs(50);
    session->setPlaying(true);
    EXPECT_TRUE(reactions->interactionPaused());
    EXPECT_TRUE(session->atlasRegistry()->isPaused());
    ASSERT_TRUE(waitFor([&] { return !reactions->interactionPaused(); }));
    EXPECT_FALSE(session->atlasRegistry()->isPaused());
    EXPECT_TRUE(session->isPlaying()); // it resumes even while playback goes on
}

TEST_F(ReactionsTest, AtlasBuildsAreTracked)
{
    ThumbnailAtlasRegistry* atlas = session->atlasRegistry();
    emit atlas->atlasStateChanged(QStringLiteral("a"), 1);
    emit atlas->atlasStateChanged(QStringLiteral("b"), 1);
    EXPECT_TRUE(reactions->atlasBuildActive());
    emit atlas->atlasStateChanged(QStringLiteral("a"), 2);
    EXPECT_TRUE(reactions->atlasBuildActive());
    emit atlas->atlasStateChanged(QStringLiteral("b"), 3);
    EXPECT_FALSE(reactions->atlasBuildActive());
}

TEST_F(ReactionsTest, TheCanvasFollowsAChangedFirstClipAfterTheEvent)
{
    openWith([](ProjectBuilder& b) { b.main({ kSecond }); });
    page().mFrameType = 2000;
    page().videoTracks[0].items[0].mediaInfo.imageWidth = 720;
    page().videoTracks[0].items[0].mediaInfo.imageHeight = 1280;
    emit session->clipChanged(session->currentPageId(), 0, 0, QStringLiteral("main"));
    EXPECT_EQ(session->projectCanvasSize(), QSize(1920, 1080));
    QCoreApplication::processEvents();
    EXPECT_EQ(session->projectCanvasSize(), QSize(720, 1280));
}

TEST_F(ReactionsTest, ATrailingGapIsTidiedInTheSameUndoStep)
{
    openWith([](ProjectBuilder& b) { b.main({ kSecond, kSecond }).gap("g", kSecond); });
    prefs->setMainTrackMode(QStringLiteral("quick"));
    const std::size_t before = page().videoTracks[0].items.size();
    // Any top-level edit asks the factory.
    session->commandStack()->push(std::make_unique<LambdaCommand>(
        "Touch", [] { return true; }, [] {}));
    EXPECT_EQ(page().videoTracks[0].items.size(), before - 1);
    EXPECT_EQ(session->commandStack()->undoCount(), 1u);
    session->undo();
    EXPECT_EQ(page().videoTracks[0].items.size(), before);
}

} // namespace
} // namespace kx::test

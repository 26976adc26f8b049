// Construction, destruction and final save, the playhead clamp, the event filter and the
// background pause.
#include "SessionFixture.h"

#include "project/storage/PageStateJson.h"
#include "render/photo/PhotoPreviewCache.h"
#include "session/SessionControllers.h"
#include "support/LogCapture.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QUuid>

namespace kx::test {
namespace {

TEST(SessionLifecycle, ConstructsEveryOwnedObjectAndTearsDownWithoutProject)
{
    auto session = std::make_unique<EditorSession>(nullptr);
    EXPECT_NE(session->project(), nullptr);
    EXPECT_NE(session->commandStack(), nullptr);
    EXPECT_EQ(session->commandStack()->maxDepth(), 100u);
    EXPECT_NE(session->beatStore(), nullptr);
    EXPECT_NE(session->mediaSourceCache(), nullptr);
    EXPECT_NE(session->proxyManager(), nullptr);
    EXPECT_NE(session->reverseManager(), nullptr);
    EXPECT_NE(session->pictogramWorker(), nullptr);
    EXPECT_NE(session->coverPlate(), nullptr);
    // Objects of subsystems that are not part of the program stay null.
    EXPECT_EQ(session->secondaryMediaSourceCache(), nullptr);
    EXPECT_EQ(session->renderCacheManager(), nullptr);
    EXPECT_EQ(session->ttsController(), nullptr);
    // The controllers are QML-visible through constant properties.
    for (const char* name : { "playback", "clipEdit", "effects", "keyframes", "drag", "importer", "importProgress",
             "recordVoice", "proxy", "pins", "atlasRegistry" })
        EXPECT_NE(session->property(name).value<QObject*>(), nullptr) << name;
    // Without preferences the pass-through preferences read true.
    EXPECT_TRUE(session->linkLayersEnabled());
    EXPECT_TRUE(session->subTrackExtensionEnabled());
    // An empty snapshot exists before any project opens.
    ASSERT_NE(session->compositionLayersSnapshot(), nullptr);
    EXPECT_TRUE(session->compositionLayersSnapshot()->empty());
    session.reset();
}

TEST(SessionLifecycle, ThePhotoPreviewCacheLivesAsLongAsTheSession)
{
    TempDir dir("kx-session-photo-cache");
    auto session = std::make_unique<EditorSession>(nullptr);
    PhotoPreviewCache* cache = session->photoPreviewCache();
    ASSERT_NE(cache, nullptr);
    // The same cache serves every project the session opens and closes.
    ASSERT_TRUE(createOpenProject(*session->project(), dir.path()));
    EXPECT_EQ(session->photoPreviewCache(), cache);
    ASSERT_TRUE(session->project()->close());
    EXPECT_EQ(session->photoPreviewCache(), cache);
    // The session's reference is a shared one: the cache hands out more of itself.
    EXPECT_EQ(cache->shared_from_this().get(), cache);
    session.reset();
}

// Counts the project's saves from outside the session, so the count survives the session.
struct SaveCounter {
    QObject context;
    int saves = 0;
    void watch(Project& project)
    {
        QObject::connect(&project, &Project::saved, &context, [this] { ++saves; });
    }
};

TEST(SessionLifecycle, DestructionSavesADirtyProjectOnceAndACleanOneNever)
{
    TempDir dir("kx-session");
    std::filesystem::path folder;
    SaveCounter counter;
    {
        EditorSession session(nullptr);
        ASSERT_TRUE(createOpenProject(*session.project(), dir.path()));
        folder = session.project()->directory();
        ASSERT_TRUE(session.project()->save(false) || !session.project()->isDirty());
        counter.watch(*session.project());
        ProjectBuilder(*session.project()).main({ 2 * kSecond, kSecond }).text("t", 0, kSecond).applyAsEdit();
        ASSERT_TRUE(session.project()->isDirty());
    }
    EXPECT_EQ(counter.saves, 1);

    // What was written is the page as it stood.
    Project reopened;
    ASSERT_TRUE(reopened.open(folder));
    ASSERT_FALSE(reopened.currentState().videoTracks.empty());
    ASSERT_EQ(reopened.currentState().videoTracks[0].items.size(), 2u);
    EXPECT_EQ(reopened.currentState().videoTracks[0].items[1].uuid, "m1");
    EXPECT_EQ(reopened.currentState().videoTracks[0].items[1].startTimeUs, 2 * kSecond);
    ASSERT_FALSE(reopened.currentState().subtitleTracks.empty());
    EXPECT_EQ(reopened.currentState().subtitleTracks[0].items.size(), 1u);
    reopened.close();

    // Clean: nothing is written.
    SaveCounter clean;
    {
        EditorSession session(nullptr);
        ASSERT_TRUE(session.project()->open(folder));
        ASSERT_FALSE(session.project()->isDirty());
        clean.watch(*session.project());
    }
    EXPECT_EQ(clean.saves, 0);
}

TEST_F(SessionTest, ClampPlayheadFollowsTheMainTrackMode)
{
    open([](ProjectBuilder& b) { b.main({ 10 * kSecond }); });
    ASSERT_EQ(session->durationMs(), 10000);
    struct Case {
        int mode;
        std::int64_t trailingMs;
        qint64 in;
        qint64 out;
    };
    const Case cases[] = {
        { 0, 0, 10000, 9999 },
        { 0, 0, 12000, 9999 },
        { 0, 0, -5, 0 },
        { 0, 0, 4000, 4000 },
        { 0, 3000, 12000, 9999 }, // trailing time only counts in a pro mode
        { 1, 3000, 12000, 12000 },
        { 2, 3000, 14000, 13000 },
        { 1, 0, 14000, 9999 },
    };
    for (const Case& c : cases) {
        project().mainTrackEditMode = c.mode;
        session->setTrailingFreeMs(c.trailingMs);
        EXPECT_EQ(session->clampPlayheadMs(c.in), c.out) << "mode " << c.mode << " in " << c.in;
    }
    // A page of duration 0 leaves any non-negative time alone.
    ProjectBuilder(project()).apply();
    EXPECT_EQ(session->clampPlayheadMs(123456), 123456);
}

TEST_F(SessionTest, MouseButtonsHeldFollowPressesAndReleases)
{
    QSignalSpy changed(session.get(), &EditorSession::anyMouseButtonHeldChanged);
    QObject target;
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(1, 1), QPointF(1, 1), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(session->anyMouseButtonHeld());
    send(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(changed.count(), 1);
    // A release that leaves another button held changes nothing.
    send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
    EXPECT_TRUE(session->anyMouseButtonHeld());
    EXPECT_EQ(changed.count(), 1);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(session->anyMouseButtonHeld());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SessionTest, BackgroundPauseLogsOnlyChanges)
{
    LogCapture log;
    session->setBackgroundActivityPaused(true);
    session->setBackgroundActivityPaused(true);
    session->setBackgroundActivityPaused(false);
    EXPECT_EQ(log.count("EditorSession: background activity paused -> true"), 1);
    EXPECT_EQ(log.count("EditorSession: background activity paused -> false"), 1);
}

} // namespace
} // namespace kx::test

#include "core/pictogram/PictogramWorker.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kx::test {
namespace {

TEST(SessionLifecycle, DestructionJoinsABusyWorkerAndDropsItsLateNotices)
{
    auto session = std::make_unique<EditorSession>(nullptr);
    std::atomic<int> started { 0 };
    session->pictogramWorker()->setGenerator([&](const std::string&) -> std::optional<std::vector<float>> {
        ++started;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::vector<float> { 0.5f };
    });
    int ready = 0;
    QObject::connect(session.get(), &EditorSession::pictogramReady, [&] { ++ready; });
    // Keys no earlier run can have left in the per-user pictogram cache: a cached key never reaches
    // the generator.
    const std::string run = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    for (const char* name : { "a.wav", "b.wav", "c.wav" })
        session->pictogramWorker()->enqueue("/" + run + "/" + name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (started.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(started.load(), 0) << "the worker never started a pictogram";
    session.reset(); // joins the worker thread with a pictogram in progress
    QCoreApplication::processEvents();
    EXPECT_EQ(ready, 0); // queued notices died with the session
}

TEST_F(SessionTest, TrailingFreeTimeMovesThePlayheadIntoRange)
{
    open([](ProjectBuilder& b) { b.main({ 10 * kSecond }); });
    project().mainTrackEditMode = 1;
    session->setTrailingFreeMs(5000);
    session->setPlayheadUs(14 * kSecond); // allowed: within the trailing free time
    session->setTrailingFreeMs(2000);
    EXPECT_EQ(session->playheadMs(), 12000);
    EXPECT_EQ(session->effectiveTrailingFreeMs(), 2000);
    session->setTrailingFreeMs(-3); // stored as 0: back to the last position of the page
    EXPECT_EQ(session->trailingFreeMs(), 0);
    EXPECT_EQ(session->playheadMs(), 9999);
    project().mainTrackEditMode = 0;
    EXPECT_EQ(session->effectiveTrailingFreeMs(), 0);
}

} // namespace
} // namespace kx::test

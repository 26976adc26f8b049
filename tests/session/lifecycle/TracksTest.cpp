#include "LifecycleFixture.h"

#include "app/config/AppPreferences.h"
#include "editor/CommandStack.h"
#include "project/storage/PageStateJson.h"
#include "session/SessionTracks.h"

#include <functional>

namespace kx::test {
namespace {

class TracksTest : public LifecycleTest {
protected:
    SessionTracks* tracks = nullptr;

    void SetUp() override
    {
        LifecycleTest::SetUp();
        tracks = SessionTracks::of(session.get());
        ASSERT_NE(tracks, nullptr);
    }
    void openWith(const std::function<void(ProjectBuilder&)>& fill, int overlayTracks = 1)
    {
        ASSERT_TRUE(createOpenProject(project(), dir.path()));
        ProjectBuilder b(project(), overlayTracks);
        fill(b);
        b.apply();
        session->rebuildUuidIndex();
    }
    PageState& page() { return project().currentState(); }
    nlohmann::json pageJson()
    {
        nlohmann::json j;
        to_json(j, page());
        return j;
    }
    CommandStack& stack() { return *session->commandStack(); }
    static nlohmann::json withoutDuration(nlohmann::json j)
    {
        j.erase("mDurationMs");
        return j;
    }
};

// A session built over real preferences in a temporary folder.
class TracksWithPreferencesTest : public TracksTest {
protected:
    TempDir prefsDir { "kx-prefs" };
    std::unique_ptr<AppPreferences> prefs;

    void SetUp() override
    {
        LifecycleTest::SetUp();
        prefs = std::make_unique<AppPreferences>(prefsDir.path());
        session = std::make_unique<EditorSession>(prefs.get());
        life = SessionProjectLifecycle::of(session.get());
        tracks = SessionTracks::of(session.get());
        ASSERT_NE(tracks, nullptr);
    }
    void TearDown() override
    {
        session.reset();
        prefs.reset();
    }
};

TEST_F(TracksTest, NothingWithoutAProject)
{
    EXPECT_TRUE(tracks->addAudioTrack().isEmpty());
    EXPECT_TRUE(tracks->insertVideoTrackAdjacent(QString(), true).isEmpty());
    EXPECT_FALSE(tracks->removeAudioTrack(QStringLiteral("a1")));
    EXPECT_FALSE(tracks->removePhotoTrack(QStringLiteral("ov1")));
    EXPECT_EQ(tracks->reservePipNewLane(QStringLiteral("ov1"), true), -1);
    EXPECT_FALSE(tracks->canConvertToFloatOver(QStringLiteral("m0")));
    EXPECT_FALSE(tracks->pushSliceAudioCommand(QStringLiteral("m0"), true, 1.0));
    EXPECT_EQ(tracks->makeFitSecondariesToMainCommand(), nullptr);
}

TEST_F(TracksTest, AddAndRemoveTracks)
{
    openWith([](ProjectBuilder& b) {
        b.main({ kSecond });
        b.page().audioTracks.clear();
    });
    QSignalSpy audio(tracks, &SessionTracks::audioTracksChanged);
    const QString added = tracks->addAudioTrack();
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(page().audioTracks.size(), 2u); // the page's default track first
    EXPECT_EQ(audio.count(), 1);
    EXPECT_FALSE(tracks->removeAudioTrack(QString::fromStdString(page().audioTracks[0].uuid)));
    EXPECT_TRUE(tracks->removeAudioTrack(added));
    EXPECT_EQ(page().audioTracks.size(), 1u);
    EXPECT_EQ(audio.count(), 2);

    QSignalSpy video(tracks, &SessionTracks::videoTracksChanged);
    EXPECT_FALSE(tracks->removePhotoTrack(QStringLiteral("main")));
    EXPECT_FALSE(tracks->removePhotoTrack(QStringLiteral("nope")));
    EXPECT_EQ(video.count(), 0);
    EXPECT_TRUE(tracks->removePhotoTrack(QStringLiteral("ov1")));
    EXPECT_EQ(page().videoTracks.size(), 1u);
    EXPECT_EQ(video.count(), 1);
    EXPECT_FALSE(session->canUndo()); // track edits leave the history alone
}

TEST_F(TracksTest, InsertVideoTrackAdjacent)
{
    struct Case {
        const char* ref;
        bool above;
        std::size_t expectedIndex;
    };
    const Case cases[] = {
        { "main", true, 1 },
        { "main", false, 1 },
        { "ov2", true, 3 },
        { "ov2", false, 2 },
        { "", true, 4 },
        { "unknown", false, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + (c.above ? " above" : " below"));
        project().close();
        openWith([](ProjectBuilder&) {}, 3);
        const QString uuid = tracks->insertVideoTrackAdjacent(QString::fromLatin1(c.ref), c.above);
        ASSERT_FALSE(uuid.isEmpty());
        ASSERT_EQ(page().videoTracks.size(), 5u);
        EXPECT_EQ(page().videoTracks[c.expectedIndex].uuid, uuid.toStdString());
        for (std::size_t i = 0; i < page().videoTracks.size(); ++i)
            EXPECT_EQ(page().videoTracks[i].zOrder, static_cast<int>(i));
    }
}

TEST_F(TracksTest, ReservingALaneSpreadsTheTrack)
{
    for (const bool above : { false, true }) {
        SCOPED_TRACE(above ? "above" : "below");
        project().close();
        openWith([](ProjectBuilder& b) {
            b.overlay("c", 4 * kSecond, kSecond);
            b.overlay("a", 0, kSecond);
            b.overlay("b", 2 * kSecond, kSecond);
        });
        QSignalSpy changed(session.get(), &EditorSession::clipChanged);
        EXPECT_EQ(tracks->reservePipNewLane(QStringLiteral("ov1"), above), above ? 3 : 0);
        // Ordered by lane, then start: a, b, c.
        const auto lane = [&](const std::string& uuid) { return session->findSlice(uuid)->laneIndex; };
        const int base = above ? 0 : 1;
        EXPECT_EQ(lane("a"), base);
        EXPECT_EQ(lane("b"), base + 1);
        EXPECT_EQ(lane("c"), base + 2);
        for (const VideoSlice& s : page().videoTracks[1].items)
            EXPECT_TRUE(s.lanePinned);
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_EQ(tracks->reservePipNewLane(QStringLiteral("main"), true), -1);
    EXPECT_EQ(tracks->reservePipNewLane(QStringLiteral("nope"), true), -1);
    EXPECT_EQ(tracks->reservePipNewLane(QString(), true), -1);

    project().close();
    openWith([](ProjectBuilder&) {});
    const nlohmann::json before = pageJson();
    EXPECT_EQ(tracks->reservePipNewLane(QStringLiteral("ov1"), true), 0);
    EXPECT_EQ(pageJson(), before);
}

TEST_F(TracksTest, CanConvertToFloatOver)
{
    openWith([](ProjectBuilder& b) {
        b.main({ kSecond, kSecond, kSecond, kSecond, kSecond });
        b.gap("gap", kSecond);
        b.overlay("pip", 0, kSecond);
    });
    VideoTrack& main = page().videoTracks[0];
    main.items[1].lockedInEditor = true;
    main.items[2].transition.type = TransitionType(1001);
    main.items[2].transition.intervalUs = 500000;
    main.items[3].transition.type = TransitionType(1001);
    main.items[3].transition.intervalUs = 0;
    main.items[4].mediaInfo.imagePath.clear();
    struct Case {
        const char* uuid;
        bool expected;
    };
    const Case cases[] = { { "m0", true }, { "m1", false }, { "m2", false }, { "m3", true }, { "m4", false },
        { "gap", false }, { "pip", false }, { "", false }, { "unknown", false } };
    for (const Case& c : cases)
        EXPECT_EQ(tracks->canConvertToFloatOver(QString::fromLatin1(c.uuid)), c.expected) << c.uuid;
}

TEST_F(TracksTest, SliceAudioCommandsMergeAndUnchangedValuesPushNothing)
{
    openWith([](ProjectBuilder& b) { b.main({ kSecond }); });
    EXPECT_TRUE(tracks->pushSliceAudioCommand(QStringLiteral("m0"), false, 1.0));
    EXPECT_FALSE(session->canUndo());
    EXPECT_FALSE(tracks->pushSliceAudioCommand(QStringLiteral("nope"), true, 1.0));
    QSignalSpy changed(session.get(), &EditorSession::clipChanged);
    EXPECT_TRUE(tracks->pushSliceAudioCommand(QStringLiteral("m0"), false, 0.5));
    EXPECT_TRUE(tracks->pushSliceAudioCommand(QStringLiteral("m0"), false, 0.25));
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(session->findSlice("m0")->volume, 0.25);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(2).toInt(), -1);
    session->undo();
    EXPECT_EQ(session->findSlice("m0")->volume, 1.0);
}

TEST_F(TracksTest, MainVideoSoundMuteIsThePages)
{
    QSignalSpy muted(tracks, &SessionTracks::mainVideoEmbeddedAudioMutedChanged);
    life->newProject(toQString(dir / "p"));
    EXPECT_FALSE(tracks->mainVideoEmbeddedAudioMuted());
    tracks->toggleMainVideoEmbeddedAudioMuted();
    EXPECT_TRUE(page().mainVideoEmbeddedAudioMuted);
    EXPECT_TRUE(project().isDirty());
    EXPECT_EQ(muted.count(), 1);
    tracks->setMainVideoEmbeddedAudioMuted(true);
    EXPECT_EQ(muted.count(), 1);
    const QString folder = life->projectDirPath();
    life->closeProject();
    EXPECT_FALSE(tracks->mainVideoEmbeddedAudioMuted());
    life->openProject(folder);
    EXPECT_TRUE(tracks->mainVideoEmbeddedAudioMuted());
}

TEST_F(TracksTest, TheLayerLinkCannotChangeWithoutPreferences)
{
    QSignalSpy hud(tracks, &SessionTracks::linkHudMessage);
    QSignalSpy link(session.get(), &EditorSession::linkLayersEnabledChanged);
    tracks->toggleLinkLayersEnabled();
    tracks->setSubTrackExtensionEnabled(false);
    EXPECT_TRUE(tracks->linkLayersEnabled());
    EXPECT_TRUE(tracks->subTrackExtensionEnabled());
    EXPECT_EQ(hud.count(), 0);
    EXPECT_EQ(link.count(), 0);
}

TEST_F(TracksWithPreferencesTest, TheLayerLinkToggleAnnouncesItself)
{
    QSignalSpy hud(tracks, &SessionTracks::linkHudMessage);
    const bool before = tracks->linkLayersEnabled();
    tracks->toggleLinkLayersEnabled();
    EXPECT_EQ(tracks->linkLayersEnabled(), !before);
    ASSERT_EQ(hud.count(), 1);
    EXPECT_EQ(hud.at(0).at(0).toBool(), !before);
}

TEST_F(TracksWithPreferencesTest, TheSessionReadsAndWritesTheOverlayExtensionPreference)
{
    QSignalSpy ext(session.get(), &EditorSession::subTrackExtensionEnabledChanged);
    prefs->setAllowOverlayExceedMainTrack(false);
    EXPECT_FALSE(session->subTrackExtensionEnabled());
    EXPECT_FALSE(session->property("subTrackExtensionEnabled").toBool());
    EXPECT_EQ(ext.count(), 1);
    // The session's setter goes to the same preference.
    ASSERT_TRUE(session->setProperty("subTrackExtensionEnabled", true));
    EXPECT_TRUE(prefs->allowOverlayExceedMainTrack());
    EXPECT_TRUE(session->subTrackExtensionEnabled());
    EXPECT_TRUE(tracks->subTrackExtensionEnabled());
    EXPECT_EQ(ext.count(), 2);
}

TEST_F(TracksWithPreferencesTest, TurningSubTrackExtensionOffFitsTheOtherTracks)
{
    struct Case {
        std::int64_t overrunUs;
        std::size_t mainSlicesAfter;
        std::int64_t textEndAfterUs;
    };
    const Case cases[] = {
        { 30000, 1, 2 * kSecond }, // below the threshold: the text is cut
        { 2 * kSecond, 2, 4 * kSecond }, // a blank filler covers it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overrunUs);
        tracks->setSubTrackExtensionEnabled(true);
        if (project().isOpen())
            project().close();
        session->commandStack()->clear();
        openWith([&](ProjectBuilder& b) {
            b.main({ 2 * kSecond });
            b.text("t", kSecond, 2 * kSecond + c.overrunUs);
        });
        const nlohmann::json before = pageJson();
        QSignalSpy ext(session.get(), &EditorSession::subTrackExtensionEnabledChanged);
        tracks->setSubTrackExtensionEnabled(false);
        EXPECT_EQ(ext.count(), 1);
        EXPECT_FALSE(project().allowOverlayExceedMainTrack);
        EXPECT_EQ(page().videoTracks[0].items.size(), c.mainSlicesAfter);
        EXPECT_EQ(page().subtitleTracks[0].items.at(0).endTimeUs, c.textEndAfterUs);
        EXPECT_EQ(session->undoDescription(), "Fit tracks to main track");
        const nlohmann::json after = pageJson();
        // The duration follows the switch, which stays off: compare the tracks.
        session->undo();
        EXPECT_EQ(withoutDuration(pageJson()), withoutDuration(before))
            << nlohmann::json::diff(withoutDuration(before), withoutDuration(pageJson())).dump();
        session->redo();
        // The redo builds a fresh filler uuid; compare what matters.
        EXPECT_EQ(page().videoTracks[0].items.size(), c.mainSlicesAfter);
        EXPECT_EQ(page().subtitleTracks[0].items.at(0).endTimeUs, c.textEndAfterUs);
        (void)after;
    }
}

TEST_F(TracksWithPreferencesTest, FitCommandCutsOrExtends)
{
    openWith([](ProjectBuilder& b) {
        b.main({ 2 * kSecond });
        b.music("m", 0, 3 * kSecond);
    });
    EXPECT_EQ(tracks->makeFitSecondariesToMainCommand(), nullptr); // running past is allowed
    prefs->setAllowOverlayExceedMainTrack(false);
    // (the switch fitted the page already; put the overrun back)
    session->undo();
    ASSERT_GT(page().secondaryOverrunUs(), 0);
    auto cut = tracks->makeFitSecondariesToMainCommand();
    ASSERT_NE(cut, nullptr);
    stack().push(std::move(cut));
    EXPECT_EQ(page().audioTracks[0].items.at(0).sliceDurationUs, 2 * kSecond);
    session->undo();
    tracks->setExtendMainTrackOnOverrun(true);
    auto extend = tracks->makeFitSecondariesToMainCommand();
    ASSERT_NE(extend, nullptr);
    EXPECT_EQ(extend->description(), "Extend main track");
}

} // namespace
} // namespace kx::test

// The clip edit controller's own operations over a real session: lock with undo, the slice
// queries, lane pinning, the track operations and the shorter-replacement rule.
#include "../core/SessionFixture.h"

#include "session/ClipEditController.h"
#include "support/LogCapture.h"

namespace kx::test {
namespace {

class ClipEditTest : public SessionTest {
protected:
    ClipEditController& edit() { return *session->clipEditController(); }
    CommandStack& stack() { return *session->commandStack(); }

    void openStandard()
    {
        open([](ProjectBuilder& b) {
            b.main({ 2 * kSecond }).gap("g0", kSecond).main({ kSecond });
            b.overlay("ov", 0, kSecond).music("a", 0, kSecond).text("t", 0, kSecond);
        });
    }
};

TEST_F(ClipEditTest, LockIsOneUndoStepForEveryItemKind)
{
    openStandard();
    struct Case {
        const char* uuid;
        std::function<bool()> flag;
    };
    const Case cases[] = {
        { "m0", [&] { return session->findSlice("m0")->lockedInEditor; } },
        { "a", [&] { return session->findMusicItem("a")->locked; } },
        { "t", [&] { return session->findSubtitleItem("t")->locked; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid);
        QSignalSpy lockSpy(session.get(), &EditorSession::clipLockChanged);
        const auto before = stack().undoCount();
        const auto revision = session->clipLockRevision();
        edit().setClipLocked(c.uuid, true);
        EXPECT_TRUE(c.flag());
        EXPECT_TRUE(edit().isClipLocked(c.uuid));
        EXPECT_EQ(stack().undoCount(), before + 1);
        EXPECT_EQ(stack().undoText(), "Set Clip Lock");
        EXPECT_EQ(session->clipLockRevision(), revision + 1);
        ASSERT_EQ(lockSpy.count(), 1);
        EXPECT_EQ(lockSpy.at(0).at(0).toString(), QString(c.uuid));

        // The same state again pushes nothing.
        edit().setClipLocked(c.uuid, true);
        EXPECT_EQ(stack().undoCount(), before + 1);

        stack().undo();
        EXPECT_FALSE(c.flag());
        EXPECT_EQ(lockSpy.count(), 2);
        stack().redo();
        EXPECT_TRUE(c.flag());
        EXPECT_EQ(lockSpy.count(), 3);
    }
}

TEST_F(ClipEditTest, LockRefusalsChangeNothing)
{
    LogCapture log;
    EXPECT_FALSE(edit().isClipLocked("m0"));
    edit().setClipLocked("m0", true); // no project
    EXPECT_EQ(stack().undoCount(), 0u);

    openStandard();
    EXPECT_FALSE(edit().isClipLocked(""));
    edit().setClipLocked("nope", true);
    EXPECT_TRUE(log.contains("setClipLocked: uuid 'nope' not found"));
    EXPECT_EQ(stack().undoCount(), 0u);

    // Undoing a lock whose item has gone logs and leaves the project as it is.
    edit().setClipLocked("ov", true);
    ASSERT_TRUE(project().removeVideoSlice("ov"));
    session->rebuildUuidIndex();
    log.clear();
    stack().undo();
    EXPECT_TRUE(log.contains("setClipLocked: uuid 'ov' not found"));
}

TEST_F(ClipEditTest, SliceQueries)
{
    EXPECT_FALSE(edit().isOnlyMainSlice("m0"));
    EXPECT_FALSE(edit().isGapSlice("g0"));
    open([](ProjectBuilder& b) {
        b.gap("g0", kSecond).main({ kSecond }).gap("g1", kSecond);
        b.overlay("ov", 0, kSecond);
        b.page().videoTracks[1].items.push_back(makeBlankSlice("blankOv", 2 * kSecond, kSecond, false));
        for (int type : { 0, 1, 2, 3, 4, 5, 7 }) {
            SubtitleItem t = makeTextItem("t" + std::to_string(type), 0, kSecond);
            t.titleType = type;
            b.page().subtitleTracks[0].items.push_back(t);
        }
    });
    EXPECT_TRUE(edit().isOnlyMainSlice("m0"));
    EXPECT_FALSE(edit().isOnlyMainSlice("g0"));
    EXPECT_FALSE(edit().isOnlyMainSlice("g1"));
    EXPECT_TRUE(edit().isGapSlice("g0"));
    EXPECT_FALSE(edit().isGapSlice("m0"));
    EXPECT_TRUE(edit().isBlankSlice("g1"));
    EXPECT_TRUE(edit().isBlankSlice("blankOv"));
    EXPECT_FALSE(edit().isBlankSlice("ov"));
    for (int type : { 0, 1, 2, 3, 4, 5, 7 })
        EXPECT_EQ(edit().isSubtitleTextLocked(QString("t%1").arg(type)), type >= 1 && type <= 4) << type;

    // With two real slices neither is the only one.
    project().currentState().videoTracks[0].items.push_back(makeVideoSlice("m9", 3 * kSecond, kSecond));
    EXPECT_FALSE(edit().isOnlyMainSlice("m0"));
    EXPECT_FALSE(edit().isOnlyMainSlice("m9"));
}

TEST_F(ClipEditTest, PinLane)
{
    openStandard();
    LogCapture log;
    QSignalSpy changed(session.get(), &EditorSession::clipChanged);
    edit().pinVideoSliceLane("ov", -3);
    const VideoSlice* ov = project().findVideoSlice("ov");
    EXPECT_EQ(ov->laneIndex, 0);
    EXPECT_TRUE(ov->lanePinned);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(1).toInt(), -1);
    EXPECT_EQ(changed.at(0).at(3).toString(), QString("ov1"));

    // Pinning to its own lane changes nothing but still reports the track.
    edit().pinVideoSliceLane("ov", 0);
    EXPECT_EQ(changed.count(), 2);

    edit().pinVideoSliceLane("m0", 2);
    EXPECT_TRUE(log.contains("pinVideoSliceLane: setVideoSliceLane failed uuid=m0 lane=2"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(project().findVideoSlice("m0")->lanePinned);
}

TEST_F(ClipEditTest, TrackOperations)
{
    LogCapture log;
    EXPECT_TRUE(edit().addVideoTrack().isEmpty());
    EXPECT_TRUE(log.contains("addVideoTrack: no open project"));
    EXPECT_FALSE(edit().removeVideoTrack("main"));

    openStandard();
    QSignalSpy video(session.get(), &EditorSession::videoTracksChanged);
    QSignalSpy photo(session.get(), &EditorSession::photoTracksChanged);
    QSignalSpy subs(session.get(), &EditorSession::subtitleTracksChanged);
    const QString v = edit().addVideoTrack();
    const QString p = edit().addPhotoTrack();
    const QString s = edit().addSubtitleTrack();
    EXPECT_FALSE(v.isEmpty());
    EXPECT_FALSE(p.isEmpty());
    EXPECT_FALSE(s.isEmpty());
    EXPECT_EQ(page().videoTracks.size(), 4u);
    EXPECT_EQ(page().subtitleTracks.size(), 2u);
    EXPECT_EQ(video.count(), 2);
    EXPECT_EQ(photo.count(), 1);
    EXPECT_EQ(subs.count(), 1);

    EXPECT_FALSE(edit().removeVideoTrack("main"));
    EXPECT_FALSE(edit().removeSubtitleTrack("s1"));
    EXPECT_EQ(page().videoTracks.size(), 4u);
    EXPECT_TRUE(edit().removeVideoTrack(v));
    EXPECT_TRUE(edit().removeSubtitleTrack(s));
    EXPECT_EQ(page().videoTracks.size(), 3u);
    EXPECT_EQ(page().subtitleTracks.size(), 1u);
    EXPECT_EQ(stack().undoCount(), 0u); // track operations are not undoable
}

TEST_F(ClipEditTest, ShorterReplacementOnlyOnTheManualMainTrack)
{
    openStandard();
    for (MainTrackPolicy policy :
        { MainTrackPolicy::Quick, MainTrackPolicy::ProAutoRipple, MainTrackPolicy::ProManual }) {
        project().setMainTrackPolicy(policy);
        EXPECT_EQ(edit().shouldRejectShorterReplacement("m0"), policy == MainTrackPolicy::ProManual);
        EXPECT_FALSE(edit().shouldRejectShorterReplacement("ov"));
    }
}

} // namespace
} // namespace kx::test

#include "LifecycleFixture.h"

#include "editor/CommandStack.h"
#include "project/storage/PageStateJson.h"
#include "session/SessionCanvas.h"

#include <functional>

namespace kx::test {
namespace {

class CanvasTest : public LifecycleTest {
protected:
    void openWith(int w, int h, const std::function<void(ProjectBuilder&)>& fill = {})
    {
        ASSERT_TRUE(createOpenProject(project(), dir.path(), w, h));
        ProjectBuilder b(project());
        if (fill)
            fill(b);
        b.apply();
        session->rebuildUuidIndex();
    }
    nlohmann::json pageJson()
    {
        nlohmann::json j;
        to_json(j, project().currentState());
        return j;
    }
    PageState& page() { return project().currentState(); }
};

TEST_F(CanvasTest, RefusedWithoutAProjectOrWithAnEmptySide)
{
    EXPECT_FALSE(setProjectCanvasSize(*session, 1920, 1080));
    EXPECT_EQ(originalProjectCanvasSize(*session), QSize(-1, -1));
    EXPECT_EQ(projectFrameType(*session), frame_type::Original);
    openWith(1920, 1080);
    EXPECT_FALSE(setProjectCanvasSize(*session, 0, 1080));
    EXPECT_FALSE(setProjectCanvasSize(*session, 1920, -4));
    EXPECT_FALSE(session->canUndo());
}

TEST_F(CanvasTest, APresetOfTheSameSizeChangesOnlyTheFrameTypeAsOneUndoStep)
{
    openWith(1920, 1080, [](ProjectBuilder& b) { b.main({ kSecond }); });
    page().mFrameType = frame_type::Original;
    const nlohmann::json before = pageJson();
    QSignalSpy canvas(session.get(), &EditorSession::projectCanvasSizeChanged);
    ASSERT_TRUE(setProjectCanvasSize(*session, 1920, 1080, frame_type::R16x9));
    EXPECT_EQ(projectFrameType(*session), frame_type::R16x9);
    EXPECT_EQ(session->projectCanvasSize(), QSize(1920, 1080));
    EXPECT_EQ(canvas.count(), 1);
    EXPECT_EQ(session->undoDescription(), "Set canvas size");
    const nlohmann::json after = pageJson();

    // The same size without a frame type is no edit at all.
    ASSERT_TRUE(setProjectCanvasSize(*session, 1920, 1080));
    session->undo();
    EXPECT_EQ(pageJson(), before);
    EXPECT_FALSE(session->canUndo());
    session->redo();
    EXPECT_EQ(pageJson(), after);

    // An explicit preset is never replaced by the first clip's size.
    page().videoTracks[0].items[0].mediaInfo.imageWidth = 720;
    page().videoTracks[0].items[0].mediaInfo.imageHeight = 405;
    syncCanvasToFirstMainClip(*session);
    EXPECT_EQ(session->projectCanvasSize(), QSize(1920, 1080));
}

TEST_F(CanvasTest, AnUnlistedRatioBecomesOriginal)
{
    openWith(1920, 1080);
    ASSERT_TRUE(setProjectCanvasSize(*session, 2520, 1080, -1));
    EXPECT_EQ(projectFrameType(*session), frame_type::Original);
    ASSERT_TRUE(setProjectCanvasSize(*session, 1080, 1350, -1));
    EXPECT_EQ(projectFrameType(*session), frame_type::R4x5);
}

TEST_F(CanvasTest, OverlaysThatNoLongerFitAreResetAndUndoRestoresThem)
{
    openWith(1920, 1080, [](ProjectBuilder& b) {
        b.main({ 2 * kSecond });
        b.overlay("wide", 0, kSecond);
        b.overlay("small", kSecond, kSecond);
    });
    for (VideoSlice& s : page().videoTracks[1].items) {
        s.mediaInfo.imageWidth = 1920;
        s.mediaInfo.imageHeight = 1080;
        s.transform.pipBaseRectVersion = 2;
    }
    VideoSlice& wide = page().videoTracks[1].items[0];
    wide.scaleMode = 1001;
    wide.transform.rotationDeg = 90;
    VideoSlice& small = page().videoTracks[1].items[1];
    small.scaleMode = 1000;
    small.transform.scale = 0.25;
    const nlohmann::json before = pageJson();

    QSignalSpy changed(session.get(), &EditorSession::clipChanged);
    ASSERT_TRUE(setProjectCanvasSize(*session, 1080, 1920, frame_type::R9x16));
    const VideoSlice& w = page().videoTracks[1].items[0];
    EXPECT_EQ(w.scaleMode, 1000);
    SliceTransform fit;
    fit.rotationDeg = 90;
    fit.pipBaseRectVersion = 2;
    EXPECT_EQ(w.transform, fit);
    EXPECT_EQ(page().videoTracks[1].items[1].transform.scale, 0.25); // still inside
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(changed.at(0).at(3).toString(), QString::fromStdString(page().videoTracks[1].uuid));
    const nlohmann::json after = pageJson();

    session->undo();
    EXPECT_EQ(pageJson(), before);
    EXPECT_EQ(session->projectCanvasSize(), QSize(1920, 1080));
    session->redo();
    EXPECT_EQ(pageJson(), after);
}

TEST_F(CanvasTest, TheOriginalCanvasFollowsTheFirstMainClip)
{
    struct Case {
        int w, h;
        std::string file;
        QSize expected;
    };
    const Case cases[] = {
        { 720, 405, "a.mp4", QSize(960, 540) },
        { 405, 720, "a.mp4", QSize(540, 960) },
        { 1080, 1350, "a.mp4", QSize(1080, 1350) },
        { 1001, 1001, "a.mp4", QSize(1002, 1002) },
        { 640, 640, "black.png", QSize(1000, 1000) },
        { 0, 0, "a.mp4", QSize(1080, 1080) },
    };
    openWith(1920, 1080, [](ProjectBuilder& b) { b.main({ kSecond }); });
    page().mFrameType = frame_type::Original;
    for (const Case& c : cases) {
        VideoSlice& s = page().videoTracks[0].items[0];
        s.mediaInfo.imageWidth = c.w;
        s.mediaInfo.imageHeight = c.h;
        s.mediaInfo.originalFileName = c.file;
        QSignalSpy canvas(session.get(), &EditorSession::projectCanvasSizeChanged);
        syncCanvasToFirstMainClip(*session);
        EXPECT_EQ(session->projectCanvasSize(), c.expected) << c.w << "x" << c.h << " " << c.file;
        EXPECT_EQ(projectFrameType(*session), frame_type::Original);
        EXPECT_FALSE(session->canUndo());
    }
    EXPECT_EQ(originalProjectCanvasSize(*session), QSize(1080, 1080)); // the last case has no size
}

} // namespace
} // namespace kx::test

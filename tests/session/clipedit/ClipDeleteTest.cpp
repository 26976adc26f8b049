// Deleting overlay slices, music items and captions over a real session: one undo step each, the
// selection that follows, and the refusals.
#include "../core/SessionFixture.h"

#include "project/storage/PageStateJson.h"
#include "session/ClipEditController.h"
#include "support/LogCapture.h"

#include <nlohmann/json.hpp>

namespace kx::test {
namespace {

class ClipDeleteTest : public SessionTest {
protected:
    ClipEditController& edit() { return *session->clipEditController(); }
    CommandStack& stack() { return *session->commandStack(); }
    nlohmann::json pageJson() { return nlohmann::json(page()); }

    void openStandard()
    {
        open([](ProjectBuilder& b) {
            b.main({ 4 * kSecond }).gap("g0", kSecond);
            b.overlay("ov0", 0, kSecond).overlay("ov1", 2 * kSecond, kSecond);
            b.music("a0", 0, kSecond).music("a1", 2 * kSecond, kSecond);
            b.text("t0", 0, kSecond).text("t1", 2 * kSecond, 3 * kSecond);
        });
    }
};

struct DeleteCase {
    const char* name;
    const char* uuid;
    std::string nextSelected;
    bool seeks; // the playhead (0.5 s) lies outside the picked item
};

TEST_F(ClipDeleteTest, DeleteIsOneUndoStepAndSelectsTheNeighbour)
{
    const DeleteCase cases[] = {
        { "overlay slice", "ov0", "ov1", true },
        { "music item", "a0", "a1", false },
        { "caption", "t0", "t1", true },
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        openStandard();
        const nlohmann::json original = pageJson();
        session->setSelectedClipId(c.uuid);
        session->setPlayheadUs(500000);
        QSignalSpy undoState(session.get(), &EditorSession::undoStateChanged);

        edit().removeClip(c.uuid);
        EXPECT_EQ(stack().undoCount(), 1u);
        EXPECT_EQ(stack().undoText(), "Delete Clip");
        EXPECT_EQ(session->kindOfClip(c.uuid), 0);
        EXPECT_EQ(session->selectedClipId().toStdString(), c.nextSelected);
        EXPECT_GE(undoState.count(), 1);
        EXPECT_EQ(session->playheadUs() == 2 * kSecond, c.seeks);
        const nlohmann::json deleted = pageJson();
        // Nothing else moved.
        EXPECT_EQ(page().videoTracks[0].items.size(), 2u);

        stack().undo();
        EXPECT_TRUE(pageJson() == original);
        EXPECT_NE(session->kindOfClip(c.uuid), 0);
        // The neighbour moved back down a row and is still found.
        const std::string& next = c.nextSelected;
        EXPECT_TRUE(session->findSlice(next) || session->findMusicItem(next) || session->findSubtitleItem(next));
        stack().redo();
        EXPECT_TRUE(pageJson() == deleted);
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(ClipDeleteTest, RefusalsChangeNothing)
{
    LogCapture log;
    edit().removeClip("ov0");
    EXPECT_TRUE(log.contains("removeClip: no project"));

    openStandard();
    session->findMusicItem("a0")->locked = true;
    const nlohmann::json original = pageJson();
    struct Refusal {
        const char* uuid;
        const char* logText;
    };
    const Refusal refusals[] = {
        { "m0", "removeClip: refusing to delete 'm0' -- last slice on main track" },
        { "a0", "removeClip: clip 'a0' is locked" },
        { "zz", "removeClip: uuid not found: zz" },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.uuid);
        log.clear();
        edit().removeClip(r.uuid);
        EXPECT_TRUE(log.contains(r.logText));
        EXPECT_EQ(stack().undoCount(), 0u);
        EXPECT_TRUE(pageJson() == original);
    }
}

TEST_F(ClipDeleteTest, LastItemPullsThePlayheadBackAndUndoRestoresIt)
{
    open([](ProjectBuilder& b) {
        b.main({ kSecond });
        b.overlay("ov", 0, 4 * kSecond);
    });
    session->setPlayheadUs(3 * kSecond);
    edit().removeClip("ov");
    EXPECT_LE(session->playheadUs(), kSecond);
    stack().undo();
    EXPECT_EQ(session->playheadUs(), 3 * kSecond);
}

TEST_F(ClipDeleteTest, PinnedLanesComeBackOnUndo)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond });
        b.overlay("low", 0, 2 * kSecond).overlay("high", 0, 2 * kSecond);
        b.page().videoTracks[1].items[1].laneIndex = 1;
        b.page().videoTracks[1].items[1].lanePinned = true;
    });
    edit().removeClip("low");
    project().findVideoSlice("high")->laneIndex = 0; // as a lane re-pack would do
    stack().undo();
    EXPECT_EQ(project().findVideoSlice("high")->laneIndex, 1);
}

} // namespace
} // namespace kx::test

// Duplicating items over a real session: where the copy goes per kind and track, one undo step,
// the selection and playhead, and the refusals; the shared lane search on its own.
#include "../core/SessionFixture.h"

#include "project/storage/MusicItemJson.h"
#include "project/storage/PageStateJson.h"
#include "project/storage/SubtitleItemJson.h"
#include "project/storage/VideoSliceJson.h"
#include "session/ClipEditController.h"
#include "session/detail/ImportHelpers.h"
#include "support/LogCapture.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace kx::test {
namespace {

class ClipDuplicateTest : public SessionTest {
protected:
    ClipEditController& edit() { return *session->clipEditController(); }
    CommandStack& stack() { return *session->commandStack(); }
    nlohmann::json pageJson() { return nlohmann::json(page()); }
};

TEST(FindFreeLaneAbove, PicksTheLowestFreeLaneAboveTheSource)
{
    struct Item {
        const char* uuid;
        int lane;
        std::int64_t start;
        std::int64_t end;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        int sourceLane;
        int expected;
    };
    // Source "src" on its lane over [1 s, 3 s).
    const Case cases[] = {
        { "nothing above", { { "src", 0, 1, 3 } }, 0, 1 },
        { "lane 1 blocked, lane 2 free", { { "src", 0, 1, 3 }, { "b", 1, 2, 5 }, { "c", 2, 5, 6 } }, 0, 2 },
        { "touching does not block", { { "src", 0, 1, 3 }, { "b", 1, 3, 5 }, { "c", 1, 0, 1 } }, 0, 1 },
        { "every lane blocked", { { "src", 0, 1, 3 }, { "b", 1, 0, 9 }, { "c", 2, 2, 4 }, { "d", 3, 1, 2 } }, 0, 4 },
        { "the source itself neither blocks nor raises", { { "src", 5, 1, 3 } }, 2, 3 },
        { "search from below every lane", { { "a", 0, 0, 2 }, { "b", 1, 3, 4 } }, -1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AudioTrack> tracks(1);
        tracks[0].uuid = "a1";
        for (const Item& i : c.items) {
            MusicItem m = makeMusicItem(i.uuid, i.start * kSecond, (i.end - i.start) * kSecond);
            m.laneIndex = i.lane;
            tracks[0].items.push_back(m);
        }
        EXPECT_EQ(
            session_detail::findFreeLaneAbove(tracks, "a1", "src", c.sourceLane, kSecond, 3 * kSecond), c.expected);
    }
    std::vector<AudioTrack> none;
    EXPECT_EQ(session_detail::findFreeLaneAbove(none, "zz", "src", 4, 0, 1), 5);
}

struct DupCase {
    const char* name;
    const char* source;
    int expectedLane; // -1: not checked (main track)
};

TEST_F(ClipDuplicateTest, EachKindGetsItsPlaceInOneUndoStep)
{
    const DupCase cases[] = {
        { "overlay, lane 1 busy", "ov0", 2 },
        { "music, nothing above", "a0", 1 },
        { "caption settles on the lowest free lane", "t0", 0 },
    };
    for (const DupCase& c : cases) {
        SCOPED_TRACE(c.name);
        open([](ProjectBuilder& b) {
            b.main({ 10 * kSecond });
            b.overlay("ov0", kSecond, 2 * kSecond).overlay("ovb", 2 * kSecond, 3 * kSecond);
            b.page().videoTracks[1].items[1].laneIndex = 1;
            b.music("a0", kSecond, 2 * kSecond);
            b.text("t0", kSecond, 3 * kSecond);
            b.page().subtitleTracks[0].items[0].laneIndex = 2;
        });
        const nlohmann::json original = pageJson();
        QSignalSpy undoState(session.get(), &EditorSession::undoStateChanged);
        edit().duplicateClip(c.source);
        ASSERT_EQ(stack().undoCount(), 1u);
        EXPECT_EQ(stack().undoText(), "Duplicate Clip");
        EXPECT_GE(undoState.count(), 1);
        const std::string copy = session->selectedClipId().toStdString();
        ASSERT_NE(copy, c.source);
        EXPECT_EQ(copy.size(), 36u);
        EXPECT_EQ(copy, QString::fromStdString(copy).toLower().toStdString());
        EXPECT_EQ(session->trimClipId().toStdString(), copy);

        // The copy is the source record except for uuid, lane and the lane pin.
        nlohmann::json src;
        nlohmann::json dup;
        if (const MusicItem* m = session->findMusicItem(copy)) {
            to_json(src, *session->findMusicItem(c.source));
            to_json(dup, *m);
        } else if (const SubtitleItem* t = session->findSubtitleItem(copy)) {
            to_json(src, *session->findSubtitleItem(c.source));
            to_json(dup, *t);
        } else {
            ASSERT_NE(session->findSlice(copy), nullptr);
            to_json(src, *session->findSlice(c.source));
            to_json(dup, *session->findSlice(copy));
        }
        EXPECT_EQ(dup["laneIndex"], c.expectedLane);
        EXPECT_EQ(dup["lanePinned"], true);
        for (const char* key : { "uuid", "laneIndex", "lanePinned" }) {
            src.erase(key);
            dup.erase(key);
        }
        EXPECT_EQ(src, dup);

        const nlohmann::json duplicated = pageJson();
        stack().undo();
        EXPECT_EQ(pageJson(), original);
        EXPECT_TRUE(session->selectedClipId().isEmpty());
        stack().redo();
        EXPECT_EQ(pageJson(), duplicated);
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(ClipDuplicateTest, MainTrackCopyRipplesLaterSlicesAndUndoMovesThePlayhead)
{
    struct Case {
        std::int64_t playheadBeforeUndo;
        std::int64_t playheadAfterUndo;
    };
    const Case cases[] = { { 5 * kSecond, 4 * kSecond }, { 9 * kSecond, 5 * kSecond }, { kSecond, kSecond } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playheadBeforeUndo);
        open([](ProjectBuilder& b) { b.main({ 4 * kSecond, 2 * kSecond }); });
        const nlohmann::json original = pageJson();
        edit().duplicateClip("m0");
        const auto& main = page().videoTracks[0].items;
        ASSERT_EQ(main.size(), 3u);
        EXPECT_EQ(main[0].uuid, "m0");
        EXPECT_EQ(main[1].startTimeUs, 4 * kSecond);
        EXPECT_EQ(main[1].displayDurationUs, 4 * kSecond);
        EXPECT_EQ(main[2].uuid, "m1");
        EXPECT_EQ(main[2].startTimeUs, 8 * kSecond);
        EXPECT_EQ(session->selectedClipId().toStdString(), main[1].uuid);
        EXPECT_FALSE(main[1].lanePinned);
        const std::string copy = main[1].uuid;

        session->setPlayheadUs(c.playheadBeforeUndo);
        QSignalSpy removed(session.get(), &EditorSession::clipRemoved);
        stack().undo();
        EXPECT_EQ(pageJson(), original);
        EXPECT_EQ(session->playheadUs(), c.playheadAfterUndo);
        ASSERT_EQ(removed.count(), 1);
        EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
        stack().redo();
        ASSERT_EQ(page().videoTracks[0].items.size(), 3u);
        EXPECT_EQ(page().videoTracks[0].items[1].uuid, copy); // every redo inserts the same copy
        EXPECT_EQ(page().videoTracks[0].items[2].startTimeUs, 8 * kSecond);
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(ClipDuplicateTest, PhotoCopyGetsItsOwnPreviewPath)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond });
        VideoSlice withPreview = makePhotoSlice("p0", 0, kSecond);
        withPreview.mediaInfo.imagePreviewPath = "/media/p0-fit.png";
        b.page().videoTracks[1].items.push_back(withPreview);
        b.page().videoTracks[1].items.push_back(makePhotoSlice("p1", 2 * kSecond, kSecond));
    });
    edit().duplicateClip("p0");
    const std::string copy = session->selectedClipId().toStdString();
    const VideoSlice* s = session->findSlice(copy);
    ASSERT_NE(s, nullptr);
    const std::filesystem::path preview(s->mediaInfo.imagePreviewPath);
    EXPECT_EQ(preview.filename().string(), copy + ".png");
    EXPECT_EQ(preview.parent_path().filename().string(), "Thumb");
    EXPECT_TRUE(std::filesystem::is_directory(preview.parent_path()));

    edit().duplicateClip("p1");
    const VideoSlice* s2 = session->findSlice(session->selectedClipId().toStdString());
    ASSERT_NE(s2, nullptr);
    EXPECT_TRUE(s2->mediaInfo.imagePreviewPath.empty());
}

TEST_F(ClipDuplicateTest, RefusalsChangeNothing)
{
    {
        LogCapture log;
        edit().duplicateClip("m0");
        EXPECT_TRUE(log.contains("duplicateClip: no project"));
    }
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond }).gap("g0", kSecond);
        b.mainSlice(makeBlankSlice("blank", 5 * kSecond, kSecond, false));
        VideoSlice mosaic = makeVideoSlice("mos", 0, kSecond);
        mosaic.mediaInfo.type = media_type::Mosaic;
        b.page().videoTracks[1].items.push_back(mosaic);
        b.music("a0", 0, kSecond);
        b.page().audioTracks[0].items[0].locked = true;
    });
    session->rebuildUuidIndex();
    const nlohmann::json original = pageJson();
    struct Refusal {
        const char* uuid;
        const char* log;
    };
    const Refusal refusals[] = {
        { "", "duplicateClip: empty clip id" },
        { "a0", "duplicateClip: clip 'a0' is locked" },
        { "g0", "duplicateClip: refusing to duplicate 'g0' -- Blank placeholder" },
        { "blank", "duplicateClip: refusing to duplicate 'blank' -- Blank placeholder" },
        { "nope", "duplicateClip: uuid not found: nope" },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.uuid);
        LogCapture log;
        edit().duplicateClip(r.uuid);
        EXPECT_TRUE(log.contains(r.log));
        EXPECT_EQ(stack().undoCount(), 0u);
        EXPECT_EQ(pageJson(), original);
    }
    // A mosaic slice is duplicated.
    edit().duplicateClip("mos");
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(page().videoTracks[1].items.size(), 2u);
}

} // namespace
} // namespace kx::test

// Cutting windows out of overlay slices (also with speed) and music items, and closing the gaps
// between the surviving pieces, as a table of (windows) -> pieces -> collapsed timeline.
#include "../core/SessionFixture.h"

#include "project/storage/PageStateJson.h"
#include "session/ClipEditController.h"
#include "session/CutWindows.h"
#include "support/LogCapture.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace kx::test {
namespace {

using Span = std::pair<std::int64_t, std::int64_t>; // start, length in seconds
using Windows = std::vector<ClipEditController::CutWindow>;

ClipEditController::CutWindow win(double a, double b)
{
    return { static_cast<std::int64_t>(a * kSecond), static_cast<std::int64_t>(b * kSecond) };
}

struct CutCase {
    const char* name;
    Windows windows;
    std::vector<Span> pieces; // survivors before the collapse (seconds)
    std::vector<std::int64_t> collapsedStarts; // after it (seconds)
};

// The clip under test lies over [0 s, 10 s).
const std::vector<CutCase>& cutCases()
{
    static const std::vector<CutCase> cases = {
        { "one window inside", { win(2, 4) }, { { 0, 2 }, { 4, 6 } }, { 0, 2 } },
        { "two windows", { win(2, 4), win(6, 7) }, { { 0, 2 }, { 4, 2 }, { 7, 3 } }, { 0, 2, 4 } },
        { "touching the start", { win(0, 3) }, { { 3, 7 } }, { 3 } },
        { "touching the end", { win(8, 10) }, { { 0, 8 } }, { 0 } },
        { "the whole clip", { win(0, 10) }, {}, {} },
        { "no window", {}, { { 0, 10 } }, { 0 } },
    };
    return cases;
}

class CutWindowsTest : public SessionTest {
protected:
    ClipEditController& edit() { return *session->clipEditController(); }
    CommandStack& stack() { return *session->commandStack(); }
    nlohmann::json pageJson() { return nlohmann::json(page()); }

    void openClips(double speed)
    {
        open([speed](ProjectBuilder& b) {
            b.main({ 20 * kSecond });
            VideoSlice s = makeVideoSlice("ov0", 0, 10 * kSecond);
            s.mSpeed = speed;
            s.endUs = static_cast<std::int64_t>(10 * kSecond * speed);
            b.page().videoTracks[1].items.push_back(s);
            b.music("a0", 0, 10 * kSecond);
        });
    }

    template <typename Find> std::vector<Span> spans(const std::vector<std::string>& uuids, Find find)
    {
        std::vector<Span> out;
        for (const std::string& u : uuids) {
            const auto [start, length] = find(u);
            out.emplace_back(start / kSecond, length / kSecond);
        }
        return out;
    }
};

TEST(PlanCollapseMoves, PacksAfterTheFirstPiece)
{
    const auto moves = planCollapseMoves({ { "a", 5, 2 }, { "b", 9, 3 }, { "c", 12, 1 }, { "d", 20, 4 } });
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].uuid, "b");
    EXPECT_EQ(moves[0].toUs, 7);
    EXPECT_EQ(moves[1].toUs, 10);
    EXPECT_EQ(moves[2].fromUs, 20);
    EXPECT_EQ(moves[2].toUs, 11);
    EXPECT_TRUE(planCollapseMoves({ { "a", 0, 2 }, { "b", 2, 3 } }).empty());
    EXPECT_TRUE(planCollapseMoves({ { "a", 4, 2 } }).empty());
}

TEST_F(CutWindowsTest, SliceWindowsAtNormalAndDoubleSpeed)
{
    for (double speed : { 1.0, 2.0 })
        for (const CutCase& c : cutCases()) {
            SCOPED_TRACE(std::string(c.name) + " speed " + std::to_string(speed));
            openClips(speed);
            const nlohmann::json original = pageJson();
            std::vector<std::string> survivors;
            ASSERT_TRUE(edit().cutSliceWindows("ov0", c.windows, &survivors));
            EXPECT_EQ(spans(survivors,
                          [&](const std::string& u) {
                              const VideoSlice* s = session->findSlice(u);
                              EXPECT_NE(s, nullptr);
                              return s ? std::pair(s->startTimeUs, s->displayDurationUs) : std::pair(0L, 0L);
                          }),
                c.pieces);
            // Each surviving piece still shows the source at the clip's speed.
            for (const std::string& u : survivors) {
                const VideoSlice* s = session->findSlice(u);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->beginUs, static_cast<std::int64_t>(s->startTimeUs * speed));
            }
            ASSERT_TRUE(edit().collapsePieces(survivors, false));
            std::vector<std::int64_t> starts;
            for (const std::string& u : survivors)
                starts.push_back(session->findSlice(u)->startTimeUs / kSecond);
            EXPECT_EQ(starts, c.collapsedStarts);
            while (stack().canUndo())
                stack().undo();
            EXPECT_EQ(pageJson(), original);
            session = std::make_unique<EditorSession>(nullptr);
        }
}

TEST_F(CutWindowsTest, MusicWindowsAndCollapseUndoRedo)
{
    for (const CutCase& c : cutCases()) {
        SCOPED_TRACE(c.name);
        openClips(1.0);
        const nlohmann::json original = pageJson();
        std::vector<std::string> survivors;
        ASSERT_TRUE(edit().cutMusicWindows("a0", c.windows, &survivors));
        const auto musicSpan = [&](const std::string& u) {
            const MusicItem* m = session->findMusicItem(u);
            EXPECT_NE(m, nullptr);
            return m ? std::pair(m->startTimeUs, m->sliceDurationUs) : std::pair(0L, 0L);
        };
        EXPECT_EQ(spans(survivors, musicSpan), c.pieces);
        const std::size_t before = stack().undoCount();
        ASSERT_TRUE(edit().collapsePieces(survivors, true));
        const bool moved = c.pieces.size() > 1;
        EXPECT_EQ(stack().undoCount(), before + (moved ? 1 : 0)); // touching pieces push nothing
        std::vector<std::int64_t> starts;
        for (const std::string& u : survivors)
            starts.push_back(session->findMusicItem(u)->startTimeUs / kSecond);
        EXPECT_EQ(starts, c.collapsedStarts);
        if (moved) {
            EXPECT_EQ(stack().undoText(), "AI Cut: close gaps");
            stack().undo();
            EXPECT_EQ(spans(survivors, musicSpan), c.pieces);
            stack().redo();
            EXPECT_EQ(session->findMusicItem(survivors.back())->startTimeUs / kSecond, c.collapsedStarts.back());
        }
        while (stack().canUndo())
            stack().undo();
        EXPECT_EQ(pageJson(), original);
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(CutWindowsTest, FailuresStopWithTheirLog)
{
    openClips(1.0);
    struct Case {
        const char* name;
        bool music;
        const char* uuid;
        Windows windows;
        const char* log;
    };
    const Case cases[] = {
        { "unknown slice", false, "nope", { win(1, 2) }, "cutSliceWindows: slice 'nope' not found" },
        { "unknown item", true, "nope", { win(1, 2) }, "cutMusicWindows: item 'nope' not found" },
        { "slice window left of the slice", false, "ov0", { win(-3, -1), win(0, 3) },
            "cutSliceWindows: window [-3000000us, -1000000us) left of the slice" },
        { "music window left of the item", true, "a0", { win(-3, -1), win(0, 3) },
            "cutMusicWindows: window [-3000000us, -1000000us) left of the item" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(c.music ? edit().cutMusicWindows(c.uuid, c.windows, nullptr)
                             : edit().cutSliceWindows(c.uuid, c.windows, nullptr));
        EXPECT_TRUE(log.contains(c.log));
    }
}

TEST_F(CutWindowsTest, CollapseOfAMissingPiecePushesNothing)
{
    openClips(1.0);
    LogCapture log;
    EXPECT_FALSE(edit().collapsePieces({ "a0", "gone" }, true));
    EXPECT_TRUE(log.contains("collapsePieces: audio piece 'gone' not found"));
    EXPECT_FALSE(edit().collapsePieces({ "ov0", "gone" }, false));
    EXPECT_TRUE(log.contains("collapsePieces: video piece 'gone' not found"));
    EXPECT_EQ(stack().undoCount(), 0u);
}

} // namespace
} // namespace kx::test

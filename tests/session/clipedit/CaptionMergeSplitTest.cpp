// Caption merge with the nearest caption of its group and the sentence split at a UTF-16 text
// cursor, with ASCII, CJK and emoji texts and word timings; and the text arithmetic beneath them.
#include "../core/SessionFixture.h"

#include "project/storage/PageStateJson.h"
#include "session/CaptionText.h"
#include "session/ClipEditController.h"
#include "support/LogCapture.h"

#include <QString>
#include <nlohmann/json.hpp>

namespace kx::test {
namespace {

TEST(CaptionText, JoinUsesOneSpaceOnlyWhereNeeded)
{
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    const Case cases[] = {
        { "Hello", "world", "Hello world" },
        { "Hello ", "world", "Hello world" },
        { "Hello", "\tworld", "Hello\tworld" },
        { "", "world", "world" },
        { "Hello", "", "Hello" },
        { "你好", "世界", "你好 世界" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinCaptionText(c.a, c.b), c.joined) << c.a << "|" << c.b;
}

TEST(CaptionText, Utf16CursorNeverLandsInsideACodePoint)
{
    const std::string text = "a你😀b"; // UTF-16: a(1) 你(1) 😀(2) b(1); UTF-8: 1 + 3 + 4 + 1 bytes
    struct Case {
        std::size_t cursor;
        std::size_t byte;
    };
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 4 }, { 3, 4 }, { 4, 8 }, { 5, 9 }, { 9, 9 } };
    for (const Case& c : cases)
        EXPECT_EQ(utf8OffsetOfUtf16Cursor(text, c.cursor), c.byte) << c.cursor;
    EXPECT_EQ(utf16LengthOfUtf8(text), 5u);
    // A cut-off sequence counts one unit per byte and is never split further.
    const std::string broken = std::string("x") + "\xF0\x9F";
    EXPECT_EQ(utf8OffsetOfUtf16Cursor(broken, 2), 2u);
    EXPECT_EQ(utf16LengthOfUtf8(broken), 3u);
}

SubtitleItem caption(const std::string& uuid, std::int64_t start, std::int64_t end, const std::string& text,
    const std::string& srtId, std::vector<WordTiming> words = {})
{
    SubtitleItem t = makeTextItem(uuid, start, end);
    t.content = text;
    t.srtImported = true;
    t.srtImportId = srtId;
    t.wordTimings = std::move(words);
    return t;
}

class CaptionMergeSplitTest : public SessionTest {
protected:
    ClipEditController& edit() { return *session->clipEditController(); }
    CommandStack& stack() { return *session->commandStack(); }
    nlohmann::json pageJson() { return nlohmann::json(page()); }

    void openCaptions(const std::vector<SubtitleItem>& items)
    {
        open([&](ProjectBuilder& b) {
            b.main({ 10 * kSecond });
            for (const SubtitleItem& t : items)
                b.page().subtitleTracks[0].items.push_back(t);
        });
    }
};

TEST_F(CaptionMergeSplitTest, MergeJoinsTextsWordsAndRangeIntoTheNeighbour)
{
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        bool down; // merge "A" down into "B", else "B" up into "A"
        const char* joined;
    };
    const Case cases[] = {
        { "ascii down", "Hello", "world", true, "Hello world" },
        { "ascii up", "Hello ", "world", false, "Hello world" },
        { "cjk down", "你好", "世界", true, "你好 世界" },
        { "emoji up", "😀", "🎉 yes", false, "😀 🎉 yes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WordTiming wa { c.a, 0, 500000, 0 };
        const WordTiming wb { c.b, 1000000, 1500000, 0 };
        openCaptions(
            { caption("A", 0, kSecond, c.a, "srt1", { wa }), caption("B", kSecond, 2 * kSecond, c.b, "srt1", { wb }),
                caption("X", 2 * kSecond, 3 * kSecond, "other", "srt2") });
        const nlohmann::json original = pageJson();
        const std::string from = c.down ? "A" : "B";
        const std::string into = c.down ? "B" : "A";
        session->setSelectedClipId(QString::fromStdString(into));
        ASSERT_TRUE(c.down ? edit().mergeSubtitleDown(QString::fromStdString(from))
                           : edit().mergeSubtitleUp(QString::fromStdString(from)));
        EXPECT_EQ(stack().undoCount(), 1u);
        EXPECT_EQ(edit().lastMergedUuid, into);
        EXPECT_EQ(session->findSubtitleItem(from), nullptr);
        const SubtitleItem* merged = session->findSubtitleItem(into);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(merged->content, c.joined);
        EXPECT_EQ(merged->startTimeUs, 0);
        EXPECT_EQ(merged->endTimeUs, 2 * kSecond);
        EXPECT_EQ(merged->wordTimings, (std::vector<WordTiming> { wa, wb }));

        stack().undo();
        EXPECT_EQ(pageJson(), original);
        // The removed caption comes back selected when its survivor was selected.
        EXPECT_EQ(session->selectedClipId().toStdString(), from);
        stack().redo();
        EXPECT_EQ(session->findSubtitleItem(from), nullptr);
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(CaptionMergeSplitTest, MergeRefusesOutsideTheGroupAndAtTheEnds)
{
    SubtitleItem autoA = caption("autoA", 3 * kSecond, 4 * kSecond, "a", "");
    autoA.srtImported = false;
    autoA.autoCaptionGenerated = true;
    autoA.sourceUUID = "clip1";
    SubtitleItem autoB = autoA;
    autoB.uuid = "autoB";
    autoB.startTimeUs = 4 * kSecond;
    autoB.endTimeUs = 5 * kSecond;
    autoB.sourceUUID = "clip2";
    SubtitleItem lang = caption("lang", kSecond, 2 * kSecond, "l", "srt1");
    lang.languageSource = 1;
    openCaptions({ caption("A", 0, kSecond, "a", "srt1"), lang, autoA, autoB,
        caption("typed", 6 * kSecond, 7 * kSecond, "t", "") });
    page().subtitleTracks[0].items[4].srtImported = false;
    const nlohmann::json original = pageJson();
    QSignalSpy refused(session.get(), &EditorSession::subtitleMergeRefused);

    struct Case {
        const char* uuid;
        bool down;
    };
    const Case cases[] = { { "A", false }, { "A", true }, { "lang", false }, { "autoA", true }, { "autoB", false },
        { "typed", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid);
        EXPECT_FALSE(c.down ? edit().canMergeSubtitleDown(c.uuid) : edit().canMergeSubtitleUp(c.uuid));
        EXPECT_FALSE(c.down ? edit().mergeSubtitleDown(c.uuid) : edit().mergeSubtitleUp(c.uuid));
    }
    EXPECT_EQ(refused.count(), 6);
    LogCapture log;
    EXPECT_FALSE(edit().mergeSubtitleUp("nope"));
    EXPECT_TRUE(log.contains("mergeAdjacentSubtitleItems: uuid 'nope' not found"));
    EXPECT_EQ(pageJson(), original);
    EXPECT_EQ(stack().undoCount(), 0u);
}

TEST_F(CaptionMergeSplitTest, SentenceSplitCutsTextAtTheCursorAndTimeProportionally)
{
    struct Case {
        const char* name;
        const char* text;
        int cursor; // UTF-16 units
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        { "ascii", "Hello world", 6, "Hello ", "world" },
        { "cjk", "你好世界", 2, "你好", "世界" },
        { "emoji before", "ab😀cd", 2, "ab", "😀cd" },
        { "inside a surrogate pair", "ab😀cd", 3, "ab", "😀cd" },
        { "emoji after", "ab😀cd", 4, "ab😀", "cd" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openCaptions({ caption("A", 0, 4 * kSecond, c.text, "srt1") });
        const int length = QString::fromUtf8(c.text).size();
        ASSERT_TRUE(edit().splitSubtitleSentence("A", c.cursor, length));
        const SubtitleItem* left = session->findSubtitleItem(edit().lastSplitLeftUuid);
        const SubtitleItem* right = session->findSubtitleItem(edit().lastSplitRightUuid);
        ASSERT_TRUE(left && right);
        EXPECT_EQ(left->content, c.left);
        EXPECT_EQ(right->content, c.right);
        const std::int64_t t = 4 * kSecond * c.cursor / length;
        EXPECT_EQ(left->endTimeUs, t);
        EXPECT_EQ(right->startTimeUs, t);
        stack().undo();
        EXPECT_EQ(session->findSubtitleItem("A")->content, c.text);
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(CaptionMergeSplitTest, SentenceSplitDividesWordTimings)
{
    const std::vector<WordTiming> words { { "Hello", 0, 400000, 0 }, { "big", 500000, 900000, 0 },
        { "world", 1000000, 2000000, 0 } };
    openCaptions({ caption("A", 0, 2 * kSecond, "Hello big world", "srt1", words) });
    // The cursor lies inside "big": the left piece keeps the words before it.
    ASSERT_TRUE(edit().splitSubtitleSentence("A", 7, 15));
    const SubtitleItem* left = session->findSubtitleItem(edit().lastSplitLeftUuid);
    const SubtitleItem* right = session->findSubtitleItem(edit().lastSplitRightUuid);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->content, "Hello b");
    EXPECT_EQ(right->content, "ig world");
    EXPECT_EQ(left->wordTimings, (std::vector<WordTiming> { words[0] }));
    EXPECT_EQ(right->wordTimings, (std::vector<WordTiming> { words[1], words[2] }));
}

TEST_F(CaptionMergeSplitTest, SentenceSplitRefusals)
{
    openCaptions(
        { caption("A", 0, 4 * kSecond, "Hello", "srt1"), caption("tiny", 5 * kSecond, 5 * kSecond + 1, "ab", "srt1") });
    const nlohmann::json original = pageJson();
    EXPECT_FALSE(edit().splitSubtitleSentence("A", 0, 5));
    EXPECT_FALSE(edit().splitSubtitleSentence("A", 5, 5));
    EXPECT_FALSE(edit().splitSubtitleSentence("A", 1, 0));
    {
        LogCapture log;
        EXPECT_FALSE(edit().splitSubtitleSentence("tiny", 1, 2));
        EXPECT_TRUE(log.contains("outside item"));
    }
    page().subtitleTracks[0].items[0].locked = true;
    {
        LogCapture log;
        EXPECT_FALSE(edit().splitSubtitleSentence("A", 2, 5));
        EXPECT_TRUE(log.contains("splitSubtitleSentence: 'A' is locked"));
    }
    page().subtitleTracks[0].items[0].locked = false;
    EXPECT_EQ(pageJson(), original);
    EXPECT_EQ(stack().undoCount(), 0u);
}

} // namespace
} // namespace kx::test

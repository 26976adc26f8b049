// Caption word tokens as tables: tokens of a text against its word timings (ASCII, CJK, emoji,
// punctuation), the text without removed words, the kept timings and the removed ranges.
#include "session/CaptionTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

std::vector<WordTiming> timings(const std::vector<std::string>& texts)
{
    std::vector<WordTiming> out;
    std::int64_t t = 0;
    for (const std::string& w : texts) {
        out.push_back({ w, t, t + 100, 0 });
        t += 200;
    }
    return out;
}

// Tokens written as "text@word" (word index, -1 unmatched) for compact tables.
std::vector<std::string> describe(const QList<CaptionToken>& tokens, const QString& text)
{
    std::vector<std::string> out;
    for (const CaptionToken& t : tokens) {
        EXPECT_EQ(text.mid(t.start, t.end - t.start), t.text);
        out.push_back(t.text.toStdString() + "@" + std::to_string(t.wordIndex));
    }
    return out;
}

TEST(CaptionTokens, TokenizeTable)
{
    struct Case {
        const char* text;
        std::vector<std::string> words;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        { "so um I think", { "so", "um", "I", "think" }, { "so@0", "um@1", "I@2", "think@3" } },
        { "I think i", { "think", "I" }, { "I@-1", "think@0", "i@1" } }, // "I" after the cursor: case-free
        { "think", { "i" }, { "think@-1" } }, // no match inside a word
        { "ok, -- well ...", { "well" }, { "ok,@-1", "well@0" } },
        { "你好世界", { "你好", "世界" }, { "你好@0", "世界@1" } },
        { "我们今天", { "今天" }, { "我们@-1", "今天@0" } },
        { "hi 😀 there", { "hi", "there" }, { "hi@0", "there@1" } },
        { "edited text", { "gone", "text" }, { "edited@-1", "text@1" } },
        { "don't stop", { "don't", "stop" }, { "don't@0", "stop@1" } },
        { "  ", { " " }, {} },
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(describe(tokenizeCaptionText(text, timings(c.words)), text), c.tokens) << c.text;
    }
}

TEST(CaptionTokens, RemovalTable)
{
    struct Case {
        const char* text;
        std::vector<std::string> words;
        QSet<int> removed;
        const char* newText;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        { "so um I think", { "so", "um", "I", "think" }, { 1 }, "so I think", { "so", "I", "think" } },
        { "um so", { "um", "so" }, { 0 }, "so", { "so" } },
        { "so um", { "so", "um" }, { 1 }, "so", { "so" } },
        { "um, -- uh ...", { "um", "uh" }, { 0, 1 }, "", {} },
        { "你好嗯世界", { "你好", "嗯", "世界" }, { 1 }, "你好世界", { "你好", "世界" } },
        { "edited text", { "gone", "text" }, {}, "edited text", { "text" } },
        { "a b", { "a", "b" }, { 7, -1 }, "a b", { "a", "b" } },
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto words = timings(c.words);
        const auto tokens = tokenizeCaptionText(text, words);
        EXPECT_EQ(textWithoutRemovedWords(text, tokens, c.removed), QString::fromUtf8(c.newText)) << c.text;
        std::vector<std::string> kept;
        for (const WordTiming& w : keptWordTimings(words, tokens, c.removed))
            kept.push_back(w.text);
        EXPECT_EQ(kept, c.kept) << c.text;
    }
}

TEST(CaptionTokens, RemovedRangesAreSortedMergedAndSkipInvalidOnes)
{
    const std::vector<WordTiming> words = {
        { "a", 0, 100, 0 },
        { "b", 100, 250, 0 },
        { "c", 400, 300, 0 },
        { "d", 500, 600, 0 },
        { "e", 550, 700, 0 },
    };
    const QList<MicroRange> expected = { { 0, 250 }, { 500, 700 } };
    EXPECT_EQ(removedWordRanges(words, { 4, 3, 2, 1, 0, 9, -2 }), expected);
    EXPECT_TRUE(removedWordRanges(words, {}).isEmpty());
}

} // namespace
} // namespace kx

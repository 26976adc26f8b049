// SubRip parsing: a table of edge cases, then file loading.
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "project/srt/SrtImporter.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

struct Cue {
    std::int64_t startUs;
    std::int64_t endUs;
    std::string content;
};

struct SrtCase {
    const char* name;
    std::string text;
    std::vector<Cue> cues;
    std::vector<std::string> warnings;
};

void PrintTo(const SrtCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kTwoCues = "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n";

std::vector<SrtCase> cases()
{
    return {
        { "empty", "", {}, {} },
        { "blank_lines_only", "\n\r\n  \n\t\n", {}, {} },
        { "plain_lf", kTwoCues, { { 1000000, 2500000, "Hello" }, { 3000000, 4000000, "World" } }, {} },
        { "crlf", "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nWorld\r\n",
            { { 1000000, 2500000, "Hello" }, { 3000000, 4000000, "World" } }, {} },
        { "byte_order_mark", "\xEF\xBB\xBF" + kTwoCues,
            { { 1000000, 2500000, "Hello" }, { 3000000, 4000000, "World" } }, {} },
        { "missing_index", "00:00:01,000 --> 00:00:02,000\nNo index\n", { { 1000000, 2000000, "No index" } }, {} },
        { "full_stop_millis", "1\n00:00:01.500 --> 00:00:02.000\nDot\n", { { 1500000, 2000000, "Dot" } }, {} },
        { "millis_are_an_integer", "1\n00:00:01,5 --> 00:00:02,0\nShort\n", { { 1005000, 2000000, "Short" } }, {} },
        { "no_hours_is_bad", "1\n00:01.500 --> 00:02.000\nX\n", {}, { "bad start timecode: 00:01.500" } },
        { "bad_end", "1\n00:00:01,000 --> soon\nX\n", {}, { "bad end timecode: soon" } },
        { "minutes_60", "1\n00:60:00,000 --> 01:00:00,000\nX\n", {}, { "bad start timecode: 00:60:00,000" } },
        { "seconds_60", "1\n00:00:60,000 --> 00:01:00,000\nX\n", {}, { "bad start timecode: 00:00:60,000" } },
        { "millis_1000", "1\n00:00:00,000 --> 00:00:00,1000\nX\n", {}, { "bad end timecode: 00:00:00,1000" } },
        { "hundred_hours", "1\n100:00:00,000 --> 100:00:01,000\nLate\n", { { 360000000000LL, 360001000000LL, "Late" } },
            {} },
        { "zero_duration", "1\n00:00:02,000 --> 00:00:02,000\nX\n", {},
            { "non-positive duration cue [00:00:02,000 --> 00:00:02,000] dropped" } },
        { "negative_duration", "1\n00:00:03,000 --> 00:00:02,000\nX\n", {},
            { "non-positive duration cue [00:00:03,000 --> 00:00:02,000] dropped" } },
        { "overlapping_cues_are_kept", "1\n00:00:01,000 --> 00:00:05,000\nA\n\n2\n00:00:02,000 --> 00:00:03,000\nB\n",
            { { 1000000, 5000000, "A" }, { 2000000, 3000000, "B" } }, {} },
        { "no_blank_between_cues", "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
            { { 1000000, 2000000, "A\n2\n00:00:03,000 --> 00:00:04,000\nB" } }, {} },
        { "three_lines_and_markup", "1\n00:00:01,000 --> 00:00:02,000\n<i>one</i>\n  two\n{\\an8}three  \n",
            { { 1000000, 2000000, "<i>one</i>\n  two\n{\\an8}three" } }, {} },
        { "coordinates_after_end", "1\n00:00:01,000 --> 00:00:02,000 X1:40 X2:600 Y1:20 Y2:50\nPos\n",
            { { 1000000, 2000000, "Pos" } }, {} },
        { "trailing_index", kTwoCues + "\n3", { { 1000000, 2500000, "Hello" }, { 3000000, 4000000, "World" } },
            { "trailing index without timecode line" } },
        { "missing_arrow", "1\n00:00:01,000 00:00:02,000\nText\n\n2\n00:00:03,000 --> 00:00:04,000\nOK\n",
            { { 3000000, 4000000, "OK" } }, { "expected '-->' on line: 00:00:01,000 00:00:02,000" } },
        { "empty_body", "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nOK\n",
            { { 3000000, 4000000, "OK" } }, { "empty cue body at 00:00:01,000" } },
        { "cr_only_is_one_line", "1\r00:00:01,000 --> 00:00:02,000\rText\r", {},
            { "bad start timecode: 1\r00:00:01,000" } },
        { "spaces_around_times", "1\n  00:00:01,000-->00:00:02,000  \nTight\n", { { 1000000, 2000000, "Tight" } }, {} },
        { "negative_hours", "1\n-1:00:00,000 --> 00:00:01,000\nX\n", {}, { "bad start timecode: -1:00:00,000" } },
        { "huge_hours_do_not_overflow", "1\n99999999999:00:00,000 --> 99999999999:00:00,001\nX\n",
            { { 2147483647LL * 3600000000LL, 2147483647LL * 3600000000LL + 1000, "X" } }, {} },
    };
}

class SrtTable : public ::testing::TestWithParam<SrtCase> { };

TEST_P(SrtTable, Parses)
{
    const SrtCase& c = GetParam();
    std::vector<std::string> warnings;
    const std::vector<SubtitleItem> items = parseSrt(c.text, &warnings);
    ASSERT_EQ(items.size(), c.cues.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].uuid, "srt-" + std::to_string(i + 1));
        EXPECT_EQ(items[i].startTimeUs, c.cues[i].startUs) << i;
        EXPECT_EQ(items[i].endTimeUs, c.cues[i].endUs) << i;
        EXPECT_EQ(items[i].content, c.cues[i].content) << i;
        // Nothing else is set.
        SubtitleItem expected;
        expected.uuid = items[i].uuid;
        expected.startTimeUs = items[i].startTimeUs;
        expected.endTimeUs = items[i].endTimeUs;
        expected.content = items[i].content;
        EXPECT_EQ(items[i], expected);
    }
    EXPECT_EQ(warnings, c.warnings);
}

INSTANTIATE_TEST_SUITE_P(Cases, SrtTable, ::testing::ValuesIn(cases()),
    [](const ::testing::TestParamInfo<SrtCase>& info) { return std::string(info.param.name); });

TEST(SrtImporter, IdsCountOnlyEmittedItems)
{
    const std::string text = "1\n00:00:02,000 --> 00:00:01,000\nDropped\n\n2\n00:00:03,000 --> 00:00:04,000\nKept\n";
    const std::vector<SubtitleItem> items = parseSrt(text, nullptr);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].uuid, "srt-1");
    EXPECT_EQ(parseSrt(text, nullptr)[0].uuid, "srt-1");
}

TEST(SrtImporter, SummaryAndWarningLogs)
{
    test::LogCapture log;
    parseSrt("", nullptr);
    EXPECT_EQ(log.count(spdlog::level::info, "SrtImporter: parsed 0 cue(s)"), 1);
    log.clear();
    std::vector<std::string> warnings;
    parseSrt("1\n00:00:02,000 --> 00:00:02,000\nX\n", &warnings);
    EXPECT_TRUE(log.contains("SrtImporter: parsed 0 cue(s) (with warnings)"));
    EXPECT_EQ(log.count(spdlog::level::warn, "SrtImporter: non-positive duration cue"), 1);
}

TEST(SrtImporter, LoadsFilesAndReportsMissingOnes)
{
    test::TempDir dir("kx-srt");
    test::writeFile(dir / "sub \xC3\xA9.srt", kTwoCues);
    std::vector<std::string> warnings;
    EXPECT_EQ(loadSrtFromFile((dir / "sub \xC3\xA9.srt").string(), &warnings).size(), 2u);
    EXPECT_TRUE(warnings.empty());
    const std::string missing = (dir / "missing.srt").string();
    EXPECT_TRUE(loadSrtFromFile(missing, &warnings).empty());
    EXPECT_EQ(warnings, std::vector<std::string> { "cannot open " + missing });
}

TEST(SrtImporter, Timecodes)
{
    EXPECT_EQ(parseSrtTimecodeUs("01:02:03,004"), ((1 * 60 + 2) * 60 + 3) * 1000000LL + 4000);
    EXPECT_EQ(parseSrtTimecodeUs(" 1:2:3,4 trailing"), 3723004000LL);
    EXPECT_FALSE(parseSrtTimecodeUs("1:2:3"));
    EXPECT_FALSE(parseSrtTimecodeUs("a:b:c,d"));
    EXPECT_FALSE(parseSrtTimecodeUs("00:00:00,-1"));
}

} // namespace
} // namespace kx

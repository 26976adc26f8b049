// Subtitle files far beyond any real one: bounded size, cue count and warnings.
#include "project/srt/SrtImporter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

std::string minimalCues(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "0:0:0,0-->0:0:0,1\nx\n\n";
    return text;
}

bool hasWarningContaining(const std::vector<std::string>& warnings, std::string_view part)
{
    for (const std::string& w : warnings) {
        if (w.find(part) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

TEST(SrtLimits, CueCountIsCutOffWithAWarning)
{
    std::vector<std::string> warnings;
    const auto items = kx::parseSrt(minimalCues(kx::kMaxSrtCues + 5), &warnings);
    EXPECT_EQ(items.size(), kx::kMaxSrtCues);
    EXPECT_EQ(items.back().uuid, "srt-" + std::to_string(kx::kMaxSrtCues));
    EXPECT_TRUE(hasWarningContaining(warnings, "the rest of the file is ignored"));

    warnings.clear();
    EXPECT_EQ(kx::parseSrt(minimalCues(kx::kMaxSrtCues), &warnings).size(), kx::kMaxSrtCues);
    EXPECT_TRUE(warnings.empty());
}

TEST(SrtLimits, OversizedTextIsRefused)
{
    // 50 MB of minimal cues made 1.3 million items before.
    std::string text = "\xEF\xBB\xBF" + minimalCues(2);
    text.resize(kx::kMaxSrtBytes + 3, '\n');
    std::vector<std::string> warnings;
    EXPECT_EQ(kx::parseSrt(text, &warnings).size(), 2u) << "exactly at the limit is accepted";
    text += '\n';
    warnings.clear();
    EXPECT_TRUE(kx::parseSrt(text, &warnings).empty());
    EXPECT_TRUE(hasWarningContaining(warnings, "subtitle file too large"));

    kx::test::TempDir dir;
    const auto path = dir / "huge.srt";
    kx::test::writeFile(path, text);
    warnings.clear();
    EXPECT_TRUE(kx::loadSrtFromFile(path.string(), &warnings).empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("subtitle file too large"), std::string::npos) << warnings[0];
}

TEST(SrtLimits, WarningsAreCapped)
{
    std::string text;
    for (std::size_t i = 0; i < kx::kMaxSrtWarnings * 10; ++i)
        text += "garbage\n\n";
    std::vector<std::string> warnings;
    EXPECT_TRUE(kx::parseSrt(text, &warnings).empty());
    ASSERT_EQ(warnings.size(), kx::kMaxSrtWarnings + 1);
    EXPECT_EQ(warnings.back(), "further warnings omitted");
}

#ifndef _WIN32
TEST(SrtLimits, FifoIsNotWaitedOn)
{
    kx::test::TempDir dir;
    const auto path = dir / "pipe.srt";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::vector<std::string> warnings;
    EXPECT_TRUE(kx::loadSrtFromFile(path.string(), &warnings).empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "cannot open " + path.string());
}
#endif

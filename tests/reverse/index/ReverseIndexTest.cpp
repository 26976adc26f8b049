// The reverse index: its own load rules (no encoder-version test, Running back to Queued without
// a charge), the duration it records, erase, and the file layout.
#include "reverse/ReverseIndex.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <string>

namespace kx::reverse {
namespace {

namespace fs = std::filesystem;

std::string indexText(const std::string& entries, const std::string& schema = "1")
{
    return "{\"schemaVersion\": " + schema + ", \"entries\": " + entries + "}";
}

struct LoadCase {
    const char* name;
    std::string entry;
    bool fileExists;
    bool kept;
    ReverseStatus status;
    std::int32_t failureCount;
    std::int64_t durationUs;
};

// Names the case in test listings (the default would print its bytes).
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReverseIndexEntryLoad : public ::testing::TestWithParam<LoadCase> { };

TEST_P(ReverseIndexEntryLoad, AppliesTheLoadRules)
{
    const LoadCase& c = GetParam();
    test::TempDir dir("kx-reverse-index-entry");
    if (c.fileExists)
        test::writeFile(dir / "h.mp4", "x");
    test::writeFile(dir / ".index.json", indexText("{\"h\": " + c.entry + "}"));
    ReverseIndex index;
    EXPECT_EQ(index.loadFromDisk(dir.path()), c.kept ? 1 : 0);
    const auto e = index.lookup("h");
    ASSERT_EQ(e.has_value(), c.kept);
    if (!c.kept)
        return;
    EXPECT_EQ(e->status, c.status);
    EXPECT_EQ(e->failureCount, c.failureCount);
    EXPECT_EQ(e->sourceDurationUs, c.durationUs);
}

const char* kReadyOldTag = "{\"originalAbsPath\": \"/a.mp4\", \"reversedRelPath\": \"h.mp4\", \"status\": \"ready\", "
                           "\"encoderVersion\": \"something-else\", \"sourceDurationUs\": 5000000}";

INSTANTIATE_TEST_SUITE_P(Table, ReverseIndexEntryLoad,
    ::testing::Values(LoadCase { "RunningBackToQueuedUncharged",
                          "{\"originalAbsPath\": \"/a.mp4\", \"status\": \"running\", \"failureCount\": 2}", true, true,
                          ReverseStatus::Queued, 2, 0 },
        LoadCase { "ReadyWhateverTheTag", kReadyOldTag, true, true, ReverseStatus::Ready, 0, 5000000 },
        LoadCase { "ReadyWithMissingFileIsStale", kReadyOldTag, false, true, ReverseStatus::Stale, 0, 5000000 },
        LoadCase { "ReadyWithEmptyRelPath",
            "{\"originalAbsPath\": \"/a.mp4\", \"reversedRelPath\": \"\", \"status\": \"ready\"}", false, true,
            ReverseStatus::Ready, 0, 0 },
        LoadCase { "UnknownStatusIsStale", "{\"originalAbsPath\": \"/a.mp4\", \"status\": \"READY\"}", true, true,
            ReverseStatus::Stale, 0, 0 },
        LoadCase { "DurationOfWrongTypeSkipped", "{\"originalAbsPath\": \"/a.mp4\", \"sourceDurationUs\": \"5\"}", true,
            false, ReverseStatus::Queued, 0, 0 },
        LoadCase { "EmptyPathDropped", "{\"originalAbsPath\": \"\"}", true, false, ReverseStatus::Queued, 0, 0 },
        LoadCase { "EscapingRelPathReset",
            "{\"originalAbsPath\": \"/a.mp4\", \"reversedRelPath\": \"../x.mp4\", \"status\": \"ready\"}", true, true,
            ReverseStatus::Stale, 0, 0 }),
    [](const ::testing::TestParamInfo<LoadCase>& i) { return std::string(i.param.name); });

TEST(ReverseIndexLoad, UnusableFilesLeaveItBoundAndEmpty)
{
    test::TempDir dir("kx-reverse-index-bad");
    ReverseIndex index;
    for (const std::string& text : { std::string(""), indexText("{}", "7"), std::string("{\"entries\": {}}"),
             indexText("\"x\""), std::string("null") }) {
        test::writeFile(dir / ".index.json", text);
        EXPECT_EQ(index.loadFromDisk(dir.path()), 0) << text;
        EXPECT_EQ(index.baseDir(), dir.path());
    }
}

TEST(ReverseIndexFile, RecordsDurationAndWritesSortedKeys)
{
    test::TempDir dir("kx-reverse-index-write");
    ReverseIndex index;
    EXPECT_FALSE(index.flushToDisk());
    index.loadFromDisk(dir.path());
    index.upsert("k", "/a.mp4", 10, 20);
    const auto fresh = index.lookup("k");
    EXPECT_EQ(fresh->reversedRelPath, "k.mp4");
    EXPECT_EQ(fresh->status, ReverseStatus::Queued);
    EXPECT_EQ(fresh->encoderVersion, "kx-reverse-1");
    index.bumpFailure("k");
    index.setReady("k", "k.mp4", 4200000);
    ASSERT_TRUE(index.flushToDisk());
    EXPECT_EQ(test::readFile(dir / ".index.json"),
        "{\n  \"entries\": {\n    \"k\": {\n      \"encoderVersion\": \"kx-reverse-1\",\n      \"failureCount\": 0,\n"
        "      \"originalAbsPath\": \"/a.mp4\",\n      \"reversedRelPath\": \"k.mp4\",\n"
        "      \"sourceDurationUs\": 4200000,\n      \"srcMtimeUnix\": 20,\n      \"srcSizeBytes\": 10,\n"
        "      \"status\": \"ready\"\n    }\n  },\n  \"schemaVersion\": 1\n}");
}

TEST(ReverseIndexStates, UpsertEraseAndFailures)
{
    test::TempDir dir("kx-reverse-index-states");
    ReverseIndex index;
    index.loadFromDisk(dir.path());
    index.upsert("k", "/a.mp4", 10, 20);
    index.setReady("k", "k.mp4", 777);
    index.upsert("k", "/a.mp4", 11, 20);
    EXPECT_EQ(index.lookup("k")->status, ReverseStatus::Stale);
    EXPECT_EQ(index.lookup("k")->sourceDurationUs, 777) << "upsert keeps the recorded duration";

    EXPECT_EQ(index.bumpFailure("k"), ReverseStatus::Queued);
    EXPECT_EQ(index.bumpFailure("k"), ReverseStatus::Queued);
    EXPECT_EQ(index.bumpFailure("k"), ReverseStatus::Failed);
    index.erase("k");
    index.erase("absent");
    EXPECT_FALSE(index.lookup("k").has_value());
    EXPECT_EQ(index.bumpFailure("k"), ReverseStatus::Failed);
    EXPECT_TRUE(index.allEntries().empty());
    EXPECT_STREQ(statusName(ReverseStatus::Running), "running");
    EXPECT_STREQ(statusName(static_cast<ReverseStatus>(200)), "unknown");
}

TEST(ReverseIndexRestart, EntriesSurviveAReload)
{
    test::TempDir dir("kx-reverse-index-restart");
    test::writeFile(dir / "r.mp4", "x");
    {
        ReverseIndex index;
        index.loadFromDisk(dir.path());
        index.upsert("r", "/ready.mp4", 1, 2);
        index.setReady("r", "r.mp4", 3000000);
        index.upsert("b", "/baking.mp4", 1, 2);
        index.setStatus("b", ReverseStatus::Running);
        ASSERT_TRUE(index.flushToDisk());
    }
    ReverseIndex index;
    EXPECT_EQ(index.loadFromDisk(dir.path()), 2);
    EXPECT_EQ(index.lookup("r")->status, ReverseStatus::Ready);
    EXPECT_EQ(index.lookup("r")->sourceDurationUs, 3000000);
    EXPECT_EQ(index.lookupByOriginalPath("/baking.mp4")->status, ReverseStatus::Queued);
}

} // namespace
} // namespace kx::reverse

// The proxy index on disk: load rules for every kind of damaged or outdated entry, the exact
// file layout, atomic rewrite, and the entry state machine.
#include "proxy/ProxyIndex.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace kx::proxy {
namespace {

namespace fs = std::filesystem;

std::string indexText(const std::string& entries, const std::string& schema = "1")
{
    return "{\"schemaVersion\": " + schema + ", \"entries\": " + entries + "}";
}

std::string entryJson(const std::string& status, const std::string& extra = "")
{
    return "{\"originalAbsPath\": \"/src/a.mp4\", \"proxyRelPath\": \"h.mp4\", \"status\": \"" + status + "\"" + extra
        + "}";
}

class ProxyIndexLoad : public ::testing::Test {
protected:
    test::TempDir dir { "kx-proxy-index" };
    ProxyIndex index;

    std::int32_t load(const std::string& text)
    {
        test::writeFile(dir / ".index.json", text);
        return index.loadFromDisk(dir.path());
    }
};

TEST_F(ProxyIndexLoad, MissingOrUnusableFilesGiveAnEmptyBoundIndex)
{
    const std::string cases[] = {
        "", // empty
        "{\"schemaVersion\": 1, \"entries\": {", // truncated
        indexText("{}", "2"),
        "{\"entries\": {}}", // schemaVersion absent = 0
        indexText("[]"), // entries not an object
        "{\"schemaVersion\": 1}",
        "[1, 2, 3]", // top level not an object
        "{\"schemaVersion\": \"1\", \"entries\": {}}", // version not a number
        "// comment\n" + indexText("{}"),
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(load(text), 0) << text;
        EXPECT_TRUE(index.allEntries().empty()) << text;
        EXPECT_EQ(index.baseDir(), dir.path());
    }
    fs::remove(dir / ".index.json");
    EXPECT_EQ(index.loadFromDisk(dir.path()), 0);
    EXPECT_EQ(index.baseDir(), dir.path());
    // Bound even without a file: the next flush creates it.
    ASSERT_TRUE(index.flushToDisk());
    EXPECT_EQ(test::readFile(dir / ".index.json"), "{\n  \"entries\": {},\n  \"schemaVersion\": 1\n}");
}

TEST_F(ProxyIndexLoad, StrayTextAfterTheDocumentIsIgnored)
{
    test::writeFile(dir / "h.mp4", "x");
    EXPECT_EQ(load(indexText("{\"h\": " + entryJson("ready") + "}") + "garbage\n{"), 1);
    EXPECT_EQ(index.lookup("h")->status, ProxyStatus::Ready);
}

struct LoadCase {
    const char* name;
    std::string entry; // value of member "h"
    bool proxyFileExists;
    bool kept;
    ProxyStatus status;
    std::int32_t failureCount;
};

// Names the case in test listings (the default would print its bytes).
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProxyIndexEntryLoad : public ::testing::TestWithParam<LoadCase> { };

TEST_P(ProxyIndexEntryLoad, AppliesTheLoadRules)
{
    const LoadCase& c = GetParam();
    test::TempDir dir("kx-proxy-index-entry");
    if (c.proxyFileExists)
        test::writeFile(dir / "h.mp4", "x");
    // A second, valid entry shows that a bad entry costs only itself.
    test::writeFile(dir / ".index.json",
        indexText("{\"h\": " + c.entry + ", \"other\": {\"originalAbsPath\": \"/o.mp4\", \"status\": \"queued\"}}"));
    ProxyIndex index;
    EXPECT_EQ(index.loadFromDisk(dir.path()), c.kept ? 2 : 1);
    ASSERT_TRUE(index.lookup("other").has_value());
    const auto e = index.lookup("h");
    ASSERT_EQ(e.has_value(), c.kept);
    if (!c.kept)
        return;
    EXPECT_EQ(e->status, c.status);
    EXPECT_EQ(e->failureCount, c.failureCount);
}

INSTANTIATE_TEST_SUITE_P(Table, ProxyIndexEntryLoad,
    ::testing::Values(LoadCase { "ValueIsAString", "\"nope\"", true, false, ProxyStatus::Queued, 0 },
        LoadCase { "FailureCountIsAString", entryJson("queued", ", \"failureCount\": \"2\""), true, false,
            ProxyStatus::Queued, 0 },
        LoadCase { "PathIsANumber", "{\"originalAbsPath\": 5}", true, false, ProxyStatus::Queued, 0 },
        LoadCase { "NoStatusIsQueued", "{\"originalAbsPath\": \"/a.mp4\"}", true, true, ProxyStatus::Queued, 0 },
        LoadCase { "UnknownStatusIsStale", entryJson("done"), true, true, ProxyStatus::Stale, 0 },
        LoadCase { "CapitalisedStatusIsStale", entryJson("Ready"), true, true, ProxyStatus::Stale, 0 },
        LoadCase { "ReadyWithoutTagStaysReady", entryJson("ready"), true, true, ProxyStatus::Ready, 0 },
        LoadCase { "ReadyWithOldTagIsStale", entryJson("ready", ", \"encoderVersion\": \"kx-proxy-1\""), true, true,
            ProxyStatus::Stale, 0 },
        LoadCase { "ReadyWithMissingFileIsStale", entryJson("ready", ", \"failureCount\": 1"), false, true,
            ProxyStatus::Stale, 1 },
        LoadCase { "ReadyWithEmptyRelPathStaysReady",
            "{\"originalAbsPath\": \"/a.mp4\", \"proxyRelPath\": \"\", \"status\": \"ready\"}", false, true,
            ProxyStatus::Ready, 0 },
        LoadCase { "RunningFirstCrashRequeues", entryJson("running"), true, true, ProxyStatus::Queued, 1 },
        LoadCase { "RunningThirdCrashFails", entryJson("running", ", \"failureCount\": 2"), true, true,
            ProxyStatus::Failed, 3 },
        LoadCase {
            "FailedKeepsItsCount", entryJson("failed", ", \"failureCount\": 7"), true, true, ProxyStatus::Failed, 7 },
        LoadCase { "EmptyPathDropped", "{\"originalAbsPath\": \"\", \"status\": \"queued\"}", true, false,
            ProxyStatus::Queued, 0 },
        LoadCase { "RelPathEscapingTheFolderIsReset",
            "{\"originalAbsPath\": \"/a.mp4\", \"proxyRelPath\": \"../../victim\", \"status\": \"ready\"}", true, true,
            ProxyStatus::Stale, 0 },
        LoadCase { "AbsoluteRelPathIsReset",
            "{\"originalAbsPath\": \"/a.mp4\", \"proxyRelPath\": \"/etc/passwd\", \"status\": \"queued\"}", true, true,
            ProxyStatus::Queued, 0 }),
    [](const ::testing::TestParamInfo<LoadCase>& i) { return std::string(i.param.name); });

TEST(ProxyIndexPaths, UnsafeEntriesNeverPointOutsideTheFolder)
{
    test::TempDir dir("kx-proxy-index-unsafe");
    test::writeFile(dir / ".index.json",
        indexText("{\"../evil\": {\"originalAbsPath\": \"/a.mp4\"}, \"\": {\"originalAbsPath\": \"/b.mp4\"}, "
                  "\"k\": {\"originalAbsPath\": \"/c.mp4\", \"proxyRelPath\": \"sub/dir.mp4\"}}"));
    ProxyIndex index;
    EXPECT_EQ(index.loadFromDisk(dir.path()), 1);
    ASSERT_TRUE(index.lookup("k").has_value());
    EXPECT_EQ(index.lookup("k")->proxyRelPath, "k.mp4");
}

TEST(ProxyIndexFile, WritesSortedKeysAndReadsItBack)
{
    test::TempDir dir("kx-proxy-index-write");
    const fs::path base = dir / "deep" / "Proxy";
    ProxyIndex index;
    EXPECT_FALSE(index.flushToDisk()) << "unbound";
    EXPECT_FALSE(fs::exists(base / ".index.json"));
    index.loadFromDisk(base);
    index.upsert("abc",
        "/m\xC3\xA9"
        "dia/a.mp4",
        10, 20);
    ASSERT_TRUE(index.flushToDisk());
    EXPECT_EQ(test::readFile(base / ".index.json"),
        "{\n  \"entries\": {\n    \"abc\": {\n      \"encoderVersion\": \"kx-proxy-2\",\n      \"failureCount\": 0,\n"
        "      \"originalAbsPath\": \"/m\xC3\xA9"
        "dia/a.mp4\",\n      \"proxyRelPath\": \"abc.mp4\",\n"
        "      \"srcMtimeUnix\": 20,\n      \"srcSizeBytes\": 10,\n      \"status\": \"queued\"\n    }\n  },\n"
        "  \"schemaVersion\": 1\n}");
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& f : fs::directory_iterator(base)) {
        (void)f;
        ++files;
    }
    EXPECT_EQ(files, 1);

    ProxyIndex reread;
    EXPECT_EQ(reread.loadFromDisk(base), 1);
    const auto e = reread.lookup("abc");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->originalAbsPath,
        "/m\xC3\xA9"
        "dia/a.mp4");
    EXPECT_EQ(e->srcSizeBytes, 10);
    EXPECT_EQ(e->srcMtimeUnix, 20);
    EXPECT_EQ(reread
                  .lookupByOriginalPath("/m\xC3\xA9"
                                        "dia/a.mp4")
                  ->sourceHash,
        "abc");
    EXPECT_FALSE(reread
                     .lookupByOriginalPath("/M\xC3\xA9"
                                           "dia/a.mp4")
                     .has_value());
}

TEST(ProxyIndexFile, FailedWriteKeepsThePreviousFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    test::TempDir dir("kx-proxy-index-ro");
    ProxyIndex index;
    index.loadFromDisk(dir.path());
    index.upsert("one", "/a.mp4", 1, 1);
    ASSERT_TRUE(index.flushToDisk());
    const std::string before = test::readFile(dir / ".index.json");
    index.upsert("two", "/b.mp4", 1, 1);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(index.flushToDisk());
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(test::readFile(dir / ".index.json"), before);
}

TEST(ProxyIndexFile, FailedRenameLeavesNoTemporaryFile)
{
    test::TempDir dir("kx-proxy-index-blocked");
    fs::create_directories(dir / ".index.json" / "occupied");
    ProxyIndex index;
    EXPECT_EQ(index.loadFromDisk(dir.path()), 0);
    index.upsert("one", "/a.mp4", 1, 1);
    EXPECT_FALSE(index.flushToDisk());
    int entries = 0;
    for (const auto& f : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(f.path().filename(), ".index.json");
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(fs::is_directory(dir / ".index.json" / "occupied"));
}

TEST(ProxyIndexFile, InvalidUtf8IsRefusedWithoutTouchingTheFile)
{
    test::TempDir dir("kx-proxy-index-utf8");
    ProxyIndex index;
    index.loadFromDisk(dir.path());
    index.upsert("one", "/a.mp4", 1, 1);
    ASSERT_TRUE(index.flushToDisk());
    const std::string before = test::readFile(dir / ".index.json");
    index.upsert("two", "/b\xFF.mp4", 1, 1);
    EXPECT_FALSE(index.flushToDisk());
    EXPECT_EQ(test::readFile(dir / ".index.json"), before);
}

TEST(ProxyIndexStates, UpsertAndFailureCounting)
{
    test::TempDir dir("kx-proxy-index-states");
    ProxyIndex index;
    index.loadFromDisk(dir.path());
    index.upsert("h", "/a.mp4", 100, 5);
    EXPECT_EQ(index.bumpFailure("h"), ProxyStatus::Queued);
    EXPECT_EQ(index.bumpFailure("h"), ProxyStatus::Queued);
    EXPECT_EQ(index.bumpFailure("h"), ProxyStatus::Failed);
    EXPECT_EQ(index.bumpFailure("h"), ProxyStatus::Failed);
    EXPECT_EQ(index.lookup("h")->failureCount, 4);

    // A changed source on a Failed entry keeps it Failed.
    index.upsert("h", "/moved.mp4", 101, 5);
    EXPECT_EQ(index.lookup("h")->status, ProxyStatus::Failed);
    EXPECT_EQ(index.lookup("h")->srcSizeBytes, 101);
    EXPECT_EQ(index.lookup("h")->originalAbsPath, "/moved.mp4");

    index.setReady("h", "h.mp4");
    EXPECT_EQ(index.lookup("h")->status, ProxyStatus::Ready);
    EXPECT_EQ(index.lookup("h")->failureCount, 0);
    EXPECT_EQ(index.lookup("h")->encoderVersion, "kx-proxy-2");

    index.upsert("h", "/moved.mp4", 101, 5); // unchanged: stays Ready
    EXPECT_EQ(index.lookup("h")->status, ProxyStatus::Ready);
    index.upsert("h", "/moved.mp4", 101, 6);
    EXPECT_EQ(index.lookup("h")->status, ProxyStatus::Stale);
    EXPECT_EQ(index.lookup("h")->srcMtimeUnix, 6);

    index.setStatus("h", ProxyStatus::Running);
    index.bumpFailure("h");
    index.markStale("h");
    EXPECT_EQ(index.lookup("h")->failureCount, 0);

    EXPECT_EQ(index.bumpFailure("unknown"), ProxyStatus::Failed);
    index.setStatus("unknown", ProxyStatus::Ready);
    EXPECT_FALSE(index.lookup("unknown").has_value());
    EXPECT_EQ(ProxyEntry {}.encoderVersion, "kx-proxy-1");
}

TEST(ProxyIndexStates, StatusNames)
{
    EXPECT_STREQ(statusName(ProxyStatus::Stale), "stale");
    EXPECT_STREQ(statusName(static_cast<ProxyStatus>(9)), "unknown");
    EXPECT_EQ(parseStatus("failed"), ProxyStatus::Failed);
    EXPECT_FALSE(parseStatus("Failed").has_value());
    EXPECT_FALSE(parseStatus("").has_value());
}

TEST(ProxyIndexRestart, StatesSurviveAReload)
{
    test::TempDir dir("kx-proxy-index-restart");
    test::writeFile(dir / "r.mp4", "proxy");
    {
        ProxyIndex index;
        index.loadFromDisk(dir.path());
        index.upsert("r", "/ready.mp4", 1, 2);
        index.setReady("r", "r.mp4");
        index.upsert("q", "/queued.mp4", 3, 4);
        index.upsert("run", "/running.mp4", 5, 6);
        index.setStatus("run", ProxyStatus::Running);
        ASSERT_TRUE(index.flushToDisk());
    } // the process "ends" here with an encode in progress
    ProxyIndex index;
    EXPECT_EQ(index.loadFromDisk(dir.path()), 3);
    EXPECT_EQ(index.lookup("r")->status, ProxyStatus::Ready);
    EXPECT_EQ(index.lookup("q")->status, ProxyStatus::Queued);
    EXPECT_EQ(index.lookup("run")->status, ProxyStatus::Queued);
    EXPECT_EQ(index.lookup("run")->failureCount, 1);
}

} // namespace
} // namespace kx::proxy

namespace kx::proxy {
namespace {

TEST(ProxyIndexStates, ReadyPathsSurviveTheRoundTrip)
{
    // A path the load would reset came back Stale after a flush and reload; such paths are now
    // refused when set, and what is accepted reads back Ready.
    test::TempDir dir("kx-proxy-index-roundtrip");
    ProxyIndex index;
    index.loadFromDisk(dir.path());
    index.upsert("h", "/a.mp4", 100, 5);
    for (const char* refused : { "custom/one.mp4", "../one.mp4", "..", "", "a\\b.mp4" }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(index.setReady("h", refused));
        EXPECT_EQ(index.lookup("h")->status, ProxyStatus::Queued);
        EXPECT_EQ(index.lookup("h")->proxyRelPath, "h.mp4");
    }
    ASSERT_TRUE(index.setReady("h", "one.mp4"));
    test::writeFile(dir / "one.mp4", "proxy");
    ASSERT_TRUE(index.flushToDisk());

    ProxyIndex reread;
    ASSERT_EQ(reread.loadFromDisk(dir.path()), 1);
    ASSERT_TRUE(reread.lookup("h"));
    EXPECT_EQ(reread.lookup("h")->status, ProxyStatus::Ready);
    EXPECT_EQ(reread.lookup("h")->proxyRelPath, "one.mp4");
    EXPECT_FALSE(reread.setReady("unknown", "x.mp4"));
}

} // namespace
} // namespace kx::proxy

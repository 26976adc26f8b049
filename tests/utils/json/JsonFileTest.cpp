#include "utils/json/JsonFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using kx::test::LogCapture;
using kx::test::readFile;
using kx::test::TempDir;
using kx::test::writeFile;
using nlohmann::json;

namespace {

std::vector<fs::path> filesIn(const fs::path& dir)
{
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const json kFirst = { { "version", 1 }, { "name", "Café ☕" }, { "items", { 1, 2, 3 } } };
const json kSecond = { { "version", 2 }, { "name", "second" }, { "nested", { { "a", nullptr } } } };

} // namespace

TEST(JsonFile, FirstWriteCreatesTargetWithoutBackupAndReadsBackEqual)
{
    TempDir dir;
    const fs::path target = dir / "brief.json";
    ASSERT_TRUE(kx::writeJsonToFile(target, kFirst));
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path> { "brief.json" });
    const auto read = kx::readJsonFromFile(target);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, kFirst);
    // Indent of 2, UTF-8 written as is.
    const std::string text = readFile(target);
    EXPECT_NE(text.find("\n  \"items\": ["), std::string::npos);
    EXPECT_NE(text.find("Café ☕"), std::string::npos);
}

TEST(JsonFile, SecondWriteKeepsFirstAsBackup)
{
    TempDir dir;
    const fs::path target = dir / "brief.json";
    ASSERT_TRUE(kx::writeJsonToFile(target, kFirst));
    ASSERT_TRUE(kx::writeJsonToFile(target, kSecond));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<fs::path> { "brief.json", "brief.json.kxBackupLocal" }));
    EXPECT_EQ(json::parse(readFile(target)), kSecond);
    EXPECT_EQ(json::parse(readFile(kx::backupPathFor(target))), kFirst);
}

TEST(JsonFile, TextIsWrittenByteForByte)
{
    TempDir dir;
    const std::string bytes("line1\r\nline2\n\0tail", 18);
    ASSERT_TRUE(kx::writeTextToFile(dir / "a.txt", bytes));
    EXPECT_EQ(readFile(dir / "a.txt"), bytes);
    ASSERT_TRUE(kx::writeTextToFile(dir / "empty.txt", ""));
    EXPECT_TRUE(fs::exists(dir / "empty.txt"));
    EXPECT_EQ(fs::file_size(dir / "empty.txt"), 0u);
}

TEST(JsonFile, DamagedTargetFallsBackToBackup)
{
    struct Case {
        const char* name;
        std::string damaged;
    };
    const Case cases[] = {
        { "truncated", "{\n  \"version\": 2,\n  \"na" },
        { "garbled", "\x89PNG\r\n\x1a\n garbage" },
        { "empty", "" },
        { "trailing content", "{\"version\": 2} {}" },
        { "comment", "// note\n{\"version\": 2}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = dir / "prefs.json";
        ASSERT_TRUE(kx::writeJsonToFile(target, kFirst));
        ASSERT_TRUE(kx::writeJsonToFile(target, kSecond));
        writeFile(target, c.damaged);

        LogCapture log;
        const auto read = kx::readJsonFromFile(target);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, kFirst);
        EXPECT_EQ(log.count(spdlog::level::err, "JSON parse error in '"), 1);
        EXPECT_EQ(log.count(spdlog::level::warn, "recovered from backup"), 1);
        // Not repaired by reading; the next write moves the damaged content to the backup.
        EXPECT_EQ(readFile(target), c.damaged);
        ASSERT_TRUE(kx::writeJsonToFile(target, kSecond));
        EXPECT_EQ(readFile(kx::backupPathFor(target)), c.damaged);
        EXPECT_EQ(*kx::readJsonFromFile(target), kSecond);
    }
}

TEST(JsonFile, MissingTargetAndBackupGiveNothingAfterOneError)
{
    TempDir dir;
    LogCapture log;
    EXPECT_FALSE(kx::readJsonFromFile(dir / "missing.json"));
    EXPECT_EQ(log.count(spdlog::level::err, "Failed to open file for reading: '"), 1);
    EXPECT_EQ(log.records().size(), 1u);
}

TEST(JsonFile, MissingTargetWithBackupRecovers)
{
    TempDir dir;
    const fs::path target = dir / "index.json";
    ASSERT_TRUE(kx::writeJsonToFile(target, kFirst));
    ASSERT_TRUE(kx::writeJsonToFile(target, kSecond));
    fs::remove(target);
    const auto read = kx::readJsonFromFile(target);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, kFirst);
}

TEST(JsonFile, BothDamagedGiveNothing)
{
    TempDir dir;
    const fs::path target = dir / "a.json";
    writeFile(target, "{");
    writeFile(kx::backupPathFor(target), "[1,");
    EXPECT_FALSE(kx::readJsonFromFile(target));
}

TEST(JsonFile, LeftoverTemporaryFileLosesNothing)
{
    // A crash between writing the temporary file and the replace leaves the temporary file and the
    // previous target. Reading still gives the previous target; the next write succeeds and leaves
    // the leftover alone.
    TempDir dir;
    const fs::path target = dir / "brief.json";
    ASSERT_TRUE(kx::writeJsonToFile(target, kFirst));
    const fs::path leftover = kx::temporaryPathFor(target);
    writeFile(leftover, "{\"version\": 9, \"half\": ");

    auto read = kx::readJsonFromFile(target);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, kFirst);

    ASSERT_TRUE(kx::writeJsonToFile(target, kSecond));
    read = kx::readJsonFromFile(target);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, kSecond);
    EXPECT_EQ(json::parse(readFile(kx::backupPathFor(target))), kFirst);
    EXPECT_TRUE(fs::exists(leftover));
}

TEST(JsonFile, TemporaryNamesAreUniqueAndFollowTheFormat)
{
    const fs::path target = "/x/brief.json";
    const std::string a = kx::temporaryPathFor(target).string();
    const std::string b = kx::temporaryPathFor(target).string();
    EXPECT_NE(a, b);
    const std::string prefix = "/x/brief.json.tmp.";
    ASSERT_EQ(a.rfind(prefix, 0), 0u);
    // Three lower-case hex fields without leading zeros.
    const std::string fields = a.substr(prefix.size());
    int dots = 0;
    for (char c : fields) {
        if (c == '.')
            ++dots;
        else
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << fields;
    }
    EXPECT_EQ(dots, 2);
}

TEST(JsonFile, WriteIntoMissingFolderFailsCleanly)
{
    TempDir dir;
    LogCapture log;
    EXPECT_FALSE(kx::writeJsonToFile(dir / "no" / "such" / "a.json", kFirst));
    EXPECT_EQ(log.count(spdlog::level::err, "writeJsonToFile: failed to open tmp '"), 1);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(JsonFile, FailedReplaceRemovesTemporaryAndReportsFailure)
{
    // A folder under the target name cannot be replaced by a file (also not by root).
    TempDir dir;
    const fs::path target = dir / "a.json";
    fs::create_directories(target / "child");
    LogCapture log;
    EXPECT_FALSE(kx::writeJsonToFile(target, kFirst));
    EXPECT_EQ(log.count(spdlog::level::warn, "writeJsonToFile: backup copy '"), 1);
    EXPECT_EQ(log.count(spdlog::level::err, "writeJsonToFile: rename '"), 1);
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path> { "a.json" });
    EXPECT_TRUE(fs::is_directory(target / "child"));
}

TEST(JsonFile, InvalidUtf8ThrowsToCaller)
{
    TempDir dir;
    const json bad = { { "name", std::string("\xff\xfe") } };
    EXPECT_THROW(kx::writeJsonToFile(dir / "a.json", bad), nlohmann::json::type_error);
    EXPECT_FALSE(fs::exists(dir / "a.json"));
}

TEST(JsonFile, ConcurrentWritersAlwaysLeaveAWholeDocument)
{
    TempDir dir;
    const fs::path target = dir / "shared.json";
    ASSERT_TRUE(kx::writeJsonToFile(target, json { { "writer", -1 } }));
    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 };
    std::thread reader([&] {
        while (!stop) {
            std::ifstream in(target);
            try {
                const json doc = json::parse(in);
                if (!doc.contains("writer"))
                    ++badReads;
            } catch (...) {
                ++badReads;
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i)
                EXPECT_TRUE(kx::writeJsonToFile(
                    target, json { { "writer", w }, { "i", i }, { "pad", std::string(2000, 'x') } }));
        });
    }
    for (auto& t : writers)
        t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<fs::path> { "shared.json", "shared.json.kxBackupLocal" }));
}

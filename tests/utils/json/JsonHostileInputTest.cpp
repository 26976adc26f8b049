// Documents handed to us from outside: deep nesting, numbers out of range, FIFOs under a
// document's name, and leftovers of killed writes.
#include "support/TempDir.h"
#include "utils/json/JsonFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace fs = std::filesystem;
using kx::test::TempDir;
using kx::test::writeFile;
using nlohmann::json;

namespace {

std::string nested(int depth, std::string_view inner = "1")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += (i % 2) ? "[" : "{\"k\":";
    text += inner;
    for (int i = depth - 1; i >= 0; --i)
        text += (i % 2) ? "]" : "}";
    return text;
}

} // namespace

TEST(JsonHostileInput, DamagedTargetsFallBackToTheBackup)
{
    // Each of these made the reader give up or throw past it before; each now counts as damaged,
    // so the intact backup is read.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        { "deep nesting", nested(100000) },
        { "number out of range", "{\"version\": 1e400}" },
        { "negative number out of range", "{\"a\": [-1e999]}" },
        { "syntax error", "{\"a\":" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = dir / "meta.json";
        writeFile(target, c.text);
        writeFile(kx::backupPathFor(target), "{\"version\": 7}");
        EXPECT_FALSE(kx::parseJsonFile(target));
        const auto read = kx::readJsonFromFile(target);
        ASSERT_TRUE(read);
        EXPECT_EQ((*read)["version"], 7);
    }
}

TEST(JsonHostileInput, NestingLimitIsExactAndIgnoresBracketsInStrings)
{
    EXPECT_FALSE(kx::jsonNestingExceeds(nested(kx::kMaxJsonDepth)));
    EXPECT_TRUE(kx::jsonNestingExceeds(nested(kx::kMaxJsonDepth + 1)));
    EXPECT_FALSE(kx::jsonNestingExceeds("{\"a\": \"[[[[[\\\"[[[[\"}", 2));
    EXPECT_TRUE(kx::parseJsonOrDiscarded(nested(kx::kMaxJsonDepth + 1)).is_discarded());
    EXPECT_TRUE(kx::parseJsonOrDiscarded("[1e400]").is_discarded());
    EXPECT_EQ(kx::parseJsonOrDiscarded(nested(kx::kMaxJsonDepth)).dump().size(), nested(kx::kMaxJsonDepth).size());

    TempDir dir;
    writeFile(dir / "ok.json", nested(kx::kMaxJsonDepth));
    EXPECT_TRUE(kx::parseJsonFile(dir / "ok.json"));
}

#ifndef _WIN32
TEST(JsonHostileInput, FifoUnderADocumentNameIsRefusedWithoutBlocking)
{
    TempDir dir;
    const fs::path target = dir / "brief.json";
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    writeFile(kx::backupPathFor(target), "{\"version\": 3}");
    // Blocked forever before: opening a FIFO for reading waits for a writer.
    EXPECT_FALSE(kx::parseJsonFile(target));
    const auto read = kx::readJsonFromFile(target);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["version"], 3);
}
#endif

TEST(JsonHostileInput, StaleTemporariesOfTheTargetAreRemovedOnTheNextWrite)
{
    TempDir dir;
    const fs::path target = dir / "brief.json";
    const fs::path stale = kx::temporaryPathFor(target);
    const fs::path staleBackupCopy = kx::temporaryPathFor(kx::backupPathFor(target));
    const fs::path fresh = kx::temporaryPathFor(target);
    const fs::path otherTarget = kx::temporaryPathFor(dir / "meta.json");
    const fs::path notOurs = dir / "brief.json.tmp.notes";
    for (const fs::path& p : { stale, staleBackupCopy, fresh, otherTarget, notOurs })
        writeFile(p, "{\"half\": ");
    const auto old = fs::file_time_type::clock::now() - kx::kStaleTemporaryAge - std::chrono::seconds(5);
    for (const fs::path& p : { stale, staleBackupCopy, otherTarget, notOurs })
        fs::last_write_time(p, old);

    ASSERT_TRUE(kx::writeJsonToFile(target, json { { "v", 1 } }));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleBackupCopy));
    // A recent one may belong to a write still in progress; other targets' and foreign names stay.
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(otherTarget));
    EXPECT_TRUE(fs::exists(notOurs));
}

// The per-user index of project folders.
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "project/storage/ProjectMetaIndex.h"
#include "utils/json/JsonFile.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Entry = ProjectMetaIndex::Entry;

class MetaIndexTest : public ::testing::Test {
protected:
    test::TempDir data { "kx-index" };
    fs::path file() const { return data.path() / "project_meta_info.json"; }

    std::vector<fs::path> corruptFiles() const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(data.path())) {
            if (e.path().filename().string().find("project_meta_info.json.corrupt.") == 0)
                out.push_back(e.path());
        }
        return out;
    }

    void makeProject(const fs::path& root, const std::string& name)
    {
        test::writeFile(root / name / "brief.json", "{}");
    }
};

TEST_F(MetaIndexTest, SaveThenLoad)
{
    ProjectMetaIndex index(data.path());
    index.upsert(Entry { "1", "/p/1" });
    ASSERT_TRUE(index.save());
    EXPECT_EQ(test::readFile(file()),
        "{\n  \"projects\": [\n    {\n      \"dir\": \"/p/1\",\n      \"id\": \"1\"\n    }\n  ],\n"
        "  \"schemaVersion\": 1\n}");
    ProjectMetaIndex loaded(data.path());
    test::LogCapture log;
    ASSERT_TRUE(loaded.load());
    EXPECT_EQ(loaded.entries(), index.entries());
    EXPECT_TRUE(log.contains("ProjectMetaIndex::load: 1 entries from '"));
}

TEST_F(MetaIndexTest, ShapesOfTheDocument)
{
    struct Case {
        const char* text;
        bool loads;
        std::size_t entries;
    };
    const Case cases[] = {
        { "{\"projects\": []}", true, 0 },
        { "{\"projects\": {}}", false, 0 },
        { "[1, 2]", false, 0 },
        { "{\"schemaVersion\": 1}", false, 0 },
        { "{\"projects\": [{\"id\": \"a\", \"dir\": \"/a\"}, {\"id\": \"\", \"dir\": \"/b\"}, 5,"
          " {\"id\": 3, \"dir\": \"/c\"}, {\"id\": \"d\"}, {\"id\": \"a\", \"dir\": \"/a2\"}]}",
            true, 2 },
    };
    for (const Case& c : cases) {
        test::writeFile(file(), c.text);
        fs::remove(fs::path(file()) += ".kxBackupLocal");
        ProjectMetaIndex index(data.path());
        index.upsert(Entry { "stale", "/stale" });
        EXPECT_EQ(index.load(), c.loads) << c.text;
        EXPECT_EQ(index.entries().size(), c.entries) << c.text;
        EXPECT_TRUE(fs::exists(file())) << c.text; // a parsable file stays where it is
    }
    EXPECT_TRUE(corruptFiles().empty());
}

TEST_F(MetaIndexTest, MissingFileIsNotAnError)
{
    ProjectMetaIndex index(data.path());
    test::LogCapture log;
    EXPECT_FALSE(index.load());
    EXPECT_TRUE(log.records().empty());
}

TEST_F(MetaIndexTest, DamagedIndexIsMovedAsideAndRebuilt)
{
    const fs::path rootA = data / "rootA";
    const fs::path rootB = data / "rootB";
    makeProject(rootA, "100");
    makeProject(rootA, "200");
    makeProject(rootB, "100");
    fs::create_directories(rootA / "no-brief");
    test::writeFile(rootA / "plain-file", "x");
    test::writeFile(file(), "{\"projects\": [ truncated");

    ProjectMetaIndex index(data.path());
    EXPECT_FALSE(index.load());
    EXPECT_FALSE(fs::exists(file()));
    const std::vector<fs::path> aside = corruptFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside[0]), "{\"projects\": [ truncated");

    index.rebuildFromDisk({ rootA, rootB, rootA / "missing" });
    ASSERT_EQ(index.entries().size(), 2u);
    for (const Entry& e : index.entries()) {
        if (e.id == "100")
            EXPECT_EQ(e.dir, rootB / "100"); // the later root wins, the position stays
        else
            EXPECT_EQ(e.dir, rootA / "200");
    }
    ASSERT_TRUE(index.save());
    ProjectMetaIndex again(data.path());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.entries(), index.entries());
}

TEST_F(MetaIndexTest, DamagedIndexWithAGoodBackupRecovers)
{
    // A number out of range threw past the reader before (out_of_range, not a parse error).
    for (const char* damaged : { "garbage", "{\"projects\": [{\"id\": 1e400}]}" }) {
        SCOPED_TRACE(damaged);
        fs::remove(file());
        fs::remove(file().string() + ".kxBackupLocal");
        ProjectMetaIndex index(data.path());
        index.upsert(Entry { "1", "/p/1" });
        ASSERT_TRUE(index.save());
        index.upsert(Entry { "2", "/p/2" });
        ASSERT_TRUE(index.save());
        test::writeFile(file(), damaged);
        ProjectMetaIndex loaded(data.path());
        ASSERT_TRUE(loaded.load());
        EXPECT_EQ(loaded.entries().size(), 1u);
        EXPECT_TRUE(corruptFiles().empty());
    }
}

TEST_F(MetaIndexTest, LegacyLocationIsMigrated)
{
    test::writeFile(data / "Projects/project_meta_info.json", "{\"projects\": [{\"id\": \"x\", \"dir\": \"/x\"}]}");
    test::LogCapture log;
    ProjectMetaIndex index(data.path());
    ASSERT_TRUE(index.load());
    EXPECT_EQ(index.entries().size(), 1u);
    EXPECT_FALSE(fs::exists(data / "Projects/project_meta_info.json"));
    EXPECT_TRUE(log.contains("ProjectMetaIndex: migrated legacy index '"));

    // With both present the legacy file stays and is ignored.
    test::writeFile(data / "Projects/project_meta_info.json", "{\"projects\": []}");
    ProjectMetaIndex both(data.path());
    ASSERT_TRUE(both.load());
    EXPECT_EQ(both.entries().size(), 1u);
    EXPECT_TRUE(fs::exists(data / "Projects/project_meta_info.json"));
}

TEST_F(MetaIndexTest, UpsertAndRemove)
{
    ProjectMetaIndex index(data.path());
    index.upsert(Entry { "a", "/1" });
    index.upsert(Entry { "b", "/2" });
    index.upsert(Entry { "a", "/3" });
    ASSERT_EQ(index.entries().size(), 2u);
    EXPECT_EQ(index.entries()[0], (Entry { "a", "/3" }));
    index.remove("zzz");
    EXPECT_EQ(index.entries().size(), 2u);
    index.remove("a");
    EXPECT_EQ(index.entries(), (std::vector<Entry> { { "b", "/2" } }));
}

TEST_F(MetaIndexTest, FolderNameThatIsNotUtf8FailsTheSaveWithoutThrowing)
{
    ProjectMetaIndex index(data.path());
    index.upsert(Entry { "ok", "/ok" });
    ASSERT_TRUE(index.save());
    const std::string before = test::readFile(file());
    index.upsert(Entry { "bad\xFF", "/bad\xFF" });
    EXPECT_FALSE(index.save());
    EXPECT_EQ(test::readFile(file()), before);
}

TEST_F(MetaIndexTest, SaveFailureIsReported)
{
    test::writeFile(data / "blocker", "x");
    ProjectMetaIndex index(data / "blocker" / "sub");
    test::LogCapture log;
    EXPECT_FALSE(index.save());
    EXPECT_TRUE(log.contains("ProjectMetaIndex::save: create_directories failed: "));
}

} // namespace
} // namespace kx

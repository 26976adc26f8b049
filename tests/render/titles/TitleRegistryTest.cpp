#include "TitleTestSupport.h"

#include "support/LogCapture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::writeFile;
using test::writePayload;

class TitleRegistryTest : public test::TitleTest {
protected:
    // A built-in root with one category per entry of `categories`.
    fs::path writeBuiltIns(const std::string& listText)
    {
        const fs::path root = temp() / "builtin" / "TitleTemplates";
        fs::create_directories(root);
        writeFile(root / "TitleTemplateList.json", listText);
        return root;
    }
    static json meta(const std::string& name = "")
    {
        json m = { { "titles", json::array({ test::titleJson(1, "Hello") }) } };
        if (!name.empty())
            m["name"] = name;
        return m;
    }
};

TEST_F(TitleRegistryTest, ResolvesBuiltInThenDownloadedThenProject)
{
    const json list = { { "initialTabIndex", 0 },
        { "list",
            json::array({ { { "identityName", "Cover" },
                              { "items", json::array({ { { "md5", "aaa" }, { "path", "/Cover/A_v2" } } }) } },
                { { "identityName", "Empty" } } }) } };
    const fs::path root = writeBuiltIns(list.dump());
    tpl::replaceBuiltInTitleTemplateRoot(root);
    const fs::path downloads = temp() / "downloads";
    const fs::path project = temp() / "project" / "TitleTemplate";
    writePayload(downloads / "aaa" / "x", meta());
    writePayload(downloads / "bbb" / "pkg", meta());
    writePayload(project / "bbb" / "pkg", meta());
    writePayload(project / "ccc" / "any-name", meta());
    tpl::setDownloadedTitleTemplateDir(downloads);
    tpl::setProjectTitleTemplateDir(project);

    EXPECT_EQ(tpl::payloadDirForMd5("aaa"), root / "Cover" / "A_v2"); // no existence check
    EXPECT_TRUE(tpl::isBuiltInTitleTemplate("aaa"));
    EXPECT_FALSE(tpl::isBuiltInTitleTemplate("AAA")); // byte for byte
    EXPECT_EQ(tpl::payloadDirForMd5("bbb"), downloads / "bbb" / "pkg");
    EXPECT_EQ(tpl::payloadDirForMd5("ccc"), project / "ccc" / "any-name");
    EXPECT_FALSE(tpl::isBuiltInTitleTemplate("ccc"));
}

TEST_F(TitleRegistryTest, MissingTemplateLogsOnceAndIsFoundAfterADownload)
{
    const fs::path downloads = temp() / "downloads";
    fs::create_directories(downloads);
    tpl::setDownloadedTitleTemplateDir(downloads);
    test::LogCapture log;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(tpl::payloadDirForMd5("ddd").empty());
    EXPECT_EQ(log.count(spdlog::level::err, "md5 'ddd' not found in built-in list, downloads or project dir"), 1);
    EXPECT_TRUE(tpl::titleTextsForMd5("ddd").empty());

    writePayload(downloads / "ddd" / "pkg", meta());
    EXPECT_EQ(tpl::payloadDirForMd5("ddd"), downloads / "ddd" / "pkg"); // a miss is never cached
    // The text list stays cached (empty) until a directory setting changes.
    EXPECT_TRUE(tpl::titleTextsForMd5("ddd").empty());
    tpl::setProjectTitleTemplateDir({});
    EXPECT_EQ(tpl::titleTextsForMd5("ddd"), std::vector<std::string> { "Hello" });
}

TEST_F(TitleRegistryTest, OneBadListEntryDiscardsTheWholeList)
{
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        { "not json", "{ list: oops", "invalid list json" },
        { "list is an object", R"({"list": {"items": []}})", "invalid list json" },
        { "md5 is a number", R"({"list":[{"items":[{"md5":"ok1","path":"/A"},{"md5":5,"path":"/B"}]}]})",
            "type error parsing list" },
        { "category not an object", R"({"list":[{"items":[{"md5":"ok1","path":"/A"}]}, 3]})",
            "type error parsing list" },
        { "path not a string", R"({"list":[{"items":[{"md5":"ok1","path":"/A"},{"md5":"x","path":[1]}]}]})",
            "type error parsing list" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        const tpl::TitleTemplateMap map = tpl::buildRegistry(writeBuiltIns(c.text));
        EXPECT_TRUE(map.empty());
        EXPECT_EQ(log.count(spdlog::level::err, c.message), 1) << log.dump();
    }
    test::LogCapture log;
    EXPECT_TRUE(tpl::buildRegistry(temp() / "absent").empty());
    EXPECT_EQ(log.count(spdlog::level::err, "titleTemplateRegistry: title templates root not found"), 1);
    fs::create_directories(temp() / "nolist");
    EXPECT_TRUE(tpl::buildRegistry(temp() / "nolist").empty());
    EXPECT_EQ(log.count(spdlog::level::err, "titleTemplateRegistry: cannot open list"), 1);
}

TEST_F(TitleRegistryTest, LaterDuplicateWinsAndEmptyPathsFallThrough)
{
    const fs::path root = writeBuiltIns(R"({"list":[
        {"items":[{"md5":"dup","path":"/First"},{"md5":"nopath","path":""}]},
        {"items":[{"md5":"dup","path":"/Second/Inner"},{"path":"/NoMd5"}]}]})");
    tpl::replaceBuiltInTitleTemplateRoot(root);
    EXPECT_EQ(tpl::payloadDirForMd5("dup"), root / "Second" / "Inner");
    EXPECT_EQ(tpl::builtInRegistry().size(), 1u);
    const fs::path downloads = temp() / "dl";
    writePayload(downloads / "nopath" / "p", meta());
    tpl::setDownloadedTitleTemplateDir(downloads);
    EXPECT_EQ(tpl::payloadDirForMd5("nopath"), downloads / "nopath" / "p");
}

TEST_F(TitleRegistryTest, BuiltInResolvesAfterItsFolderIsDeleted)
{
    const fs::path root = writeBuiltIns(R"({"list":[{"items":[{"md5":"b1","path":"/Cover/Love_v2"}]}]})");
    writePayload(root / "Cover" / "Love_v2", meta());
    tpl::replaceBuiltInTitleTemplateRoot(root);
    EXPECT_EQ(tpl::titleTemplateDisplayName("b1"), "Love_v2"); // no "name": the folder's own name
    fs::remove_all(root / "Cover");
    EXPECT_EQ(tpl::payloadDirForMd5("b1"), root / "Cover" / "Love_v2");
}

TEST_F(TitleRegistryTest, DownloadWithoutMetaIsPassedOverAndNewProjectSearchesAgain)
{
    const fs::path downloads = temp() / "dl";
    fs::create_directories(downloads / "m1" / "empty-sub");
    writeFile(downloads / "m1" / "meta.json", "{}"); // not inside a subfolder: does not count
    const fs::path p1 = temp() / "p1";
    const fs::path p2 = temp() / "p2";
    writePayload(p1 / "m1" / "a", meta("First"));
    writePayload(p2 / "m1" / "b", meta("Second"));
    tpl::setDownloadedTitleTemplateDir(downloads);
    tpl::setProjectTitleTemplateDir(p1);
    EXPECT_EQ(tpl::payloadDirForMd5("m1"), p1 / "m1" / "a");
    EXPECT_EQ(tpl::titleTemplateDisplayName("m1"), "First");
    fs::remove_all(p1);
    EXPECT_EQ(tpl::payloadDirForMd5("m1"), p1 / "m1" / "a"); // resolved cache
    tpl::setProjectTitleTemplateDir(p2);
    EXPECT_EQ(tpl::payloadDirForMd5("m1"), p2 / "m1" / "b");
    EXPECT_EQ(tpl::titleTemplateDisplayName("m1"), "Second");
}

TEST_F(TitleRegistryTest, Md5MustBeOnePlainFolderName)
{
    // A folder outside the downloaded directory that a crafted MD5 would reach.
    const fs::path downloads = temp() / "dl";
    fs::create_directories(downloads);
    writePayload(temp() / "outside" / "pkg", meta());
    writePayload(downloads / "sub" / "inner" / "pkg", meta());
    tpl::setDownloadedTitleTemplateDir(downloads);
    for (const char* md5 : { "../outside", "..", ".", "sub/inner", "sub\\inner", "", "C:x" }) {
        SCOPED_TRACE(md5);
        EXPECT_TRUE(tpl::payloadDirForMd5(md5).empty());
    }
}

TEST_F(TitleRegistryTest, TitleTextsKeepTheirPositions)
{
    const fs::path downloads = temp() / "dl";
    json m = { { "name", "" },
        { "titles",
            json::array({ { { "text", "One" } }, { { "id", 2 } }, { { "text", 7 } }, { { "text", "Four" } } }) } };
    writePayload(downloads / "t1" / "p", m);
    writePayload(downloads / "t2" / "p", json { { "titles", "none" } });
    tpl::setDownloadedTitleTemplateDir(downloads);
    EXPECT_EQ(tpl::titleTextsForMd5("t1"), (std::vector<std::string> { "One", "", "", "Four" }));
    EXPECT_EQ(tpl::titleTemplateDisplayName("t1"), "p"); // empty "name"
    test::LogCapture log;
    EXPECT_TRUE(tpl::titleTextsForMd5("t2").empty());
    EXPECT_EQ(log.count(spdlog::level::err, "titleTemplateRegistry: no titles in meta"), 1);
    EXPECT_TRUE(tpl::titleTemplateDisplayName("nowhere").empty());
}

} // namespace
} // namespace kx

// media_library.json: what each file state loads as, what is logged, what is written back.
#include "LibraryTestSupport.h"

#include "ui/editor/resource/media/data/MediaLibraryStore.h"
#include "utils/json/JsonFile.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace kx::media;

namespace kx::test {
namespace {

std::vector<std::string> folderIds(const MediaLibraryStore& store)
{
    std::vector<std::string> ids;
    for (const MediaFolder& f : store.folders())
        ids.push_back(f.folderId);
    return ids;
}

bool hasUnreadableCopy(const fs::path& dir)
{
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("media_library.json.unreadable-", 0) == 0)
            return true;
    }
    return false;
}

const char* kUserLibrary = R"({"folders":[
  {"folderId":"userlib-1","displayName":"Trips","builtin":false,"readOnly":false,
   "assets":[{"uniqueId":"aa.mp4","folderId":"userlib-1","displayName":"a.mp4","filePath":"userlib-1/a.mp4",
              "type":1,"durationUs":5,"favorite":false,"addedAtMs":7}]},
  {"folderId":"favorite","displayName":"Favorite","builtin":true,"readOnly":false,"assets":[]}]})";

struct LoadCase {
    const char* name;
    std::optional<std::string> file; // nullopt: no file
    std::optional<std::string> backup;
    std::vector<std::string> folders; // ids after load
    const char* logged; // a line expected in the log, "" for none
    bool keptUnreadable; // the damaged file is copied aside
};

TEST(MediaLibraryLoad, FileStatesGiveTheirContentAndLogLine)
{
    const std::vector<LoadCase> cases = {
        { "missing", std::nullopt, std::nullopt, { "default", "favorite" }, "Failed to open file for reading", false },
        { "empty", std::string(), std::nullopt, { "default", "favorite" }, "JSON parse error", true },
        { "not JSON", std::string("{folders:"), std::nullopt, { "default", "favorite" }, "JSON parse error", true },
        { "not JSON, good backup", std::string("garbage"), std::string(kUserLibrary),
            { "default", "favorite", "userlib-1" }, "recovered from backup", true },
        { "user folder first, Favorite last", std::string(kUserLibrary), std::nullopt,
            { "default", "favorite", "userlib-1" }, "", false },
        { "folders not an array", std::string(R"({"folders":5})"), std::nullopt, { "default", "favorite" },
            "kept unreadable", true },
        { "root is an array", std::string("[]"), std::nullopt, { "default", "favorite" }, "kept unreadable", true },
        { "string type", std::string(R"({"folders":[{"folderId":"userlib-1","assets":[{"type":"photo"}]}]})"),
            std::nullopt, { "default", "favorite" }, "failed to parse media_library.json", true },
        { "null display name", std::string(R"({"folders":[{"folderId":"userlib-1","displayName":null}]})"),
            std::nullopt, { "default", "favorite" }, "failed to parse media_library.json", true },
        { "folder element a string", std::string(R"({"folders":["userlib-1"]})"), std::nullopt,
            { "default", "favorite" }, "failed to parse media_library.json", true },
        { "asset element a number", std::string(R"({"folders":[{"folderId":"userlib-1","assets":[3]}]})"), std::nullopt,
            { "default", "favorite" }, "failed to parse media_library.json", true },
        { "string builtin flag", std::string(R"({"folders":[{"folderId":"userlib-1","builtin":"yes"}]})"), std::nullopt,
            { "default", "favorite" }, "failed to parse media_library.json", true },
        { "assets not an array", std::string(R"({"folders":[{"folderId":"userlib-1","assets":{}}]})"), std::nullopt,
            { "default", "favorite", "userlib-1" }, "", false },
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedUserFolders user;
        const fs::path dir = user.root() / "media";
        fs::create_directories(dir);
        if (c.file)
            writeFile(dir / "media_library.json", *c.file);
        if (c.backup)
            writeFile(fs::path(dir / "media_library.json").concat(".kxBackupLocal"), *c.backup);
        LogCapture log;
        MediaLibraryStore store(dir, dir);
        EXPECT_NO_THROW(store.load({}));
        EXPECT_EQ(folderIds(store), c.folders);
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.dump();
        } else {
            EXPECT_EQ(log.count("[warning]") + log.count("[error]"), 0) << log.dump();
        }
        EXPECT_EQ(hasUnreadableCopy(dir), c.keptUnreadable);
        // The built-in folders are always there with their forced flags, and the file parses.
        const MediaFolder* def = store.findFolder("default");
        const MediaFolder* fav = store.findFolder("favorite");
        ASSERT_TRUE(def && fav);
        EXPECT_TRUE(def->builtin && def->readOnly);
        EXPECT_TRUE(fav->builtin && !fav->readOnly);
        EXPECT_TRUE(parseJsonFile(dir / "media_library.json").has_value());
        if (c.file && c.keptUnreadable) {
            // The damaged original is still readable byte for byte beside the store.
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (entry.path().filename().string().rfind("media_library.json.unreadable-", 0) == 0) {
                    EXPECT_EQ(readFile(entry.path()), *c.file);
                }
            }
        }
    }
}

TEST(MediaLibraryLoad, FirstStartWritesTheBuiltinFoldersAtOnce)
{
    IsolatedUserFolders user;
    const fs::path dir = user.root() / "media";
    MediaLibraryStore store(dir, dir);
    store.load({});
    const json saved = json::parse(readFile(dir / "media_library.json"));
    ASSERT_EQ(saved["folders"].size(), 2u);
    EXPECT_EQ(saved["folders"][0]["folderId"], "default");
    EXPECT_EQ(saved["folders"][0]["displayName"], "Default");
    EXPECT_EQ(saved["folders"][1]["folderId"], "favorite");
    EXPECT_EQ(saved["folders"][1]["displayName"], "Favorite");
}

TEST(MediaLibraryLoad, FieldsFlagsAndProbedDurations)
{
    IsolatedUserFolders user;
    const fs::path dir = user.root() / "media";
    writeFile(dir / "media_library.json", R"({"folders":[
      {"folderId":"default","displayName":"Mine","builtin":false,"readOnly":false,"assets":[
        {"uniqueId":"green.png","filePath":"default/green.png","type":0,"addedAtMs":1}]},
      {"folderId":"favorite","builtin":false,"readOnly":true},
      {"folderId":"userlib-2","displayName":"Two","assets":[
        {"uniqueId":"a","type":7,"durationUs":0,"filePath":"/abs/a.mp4","thumbPath":"/t.jpg","extra":1},
        {"uniqueId":"b","durationUs":12.9,"favorite":true,"addedAtMs":true,"filePath":"userlib-2/b.mp4"},
        {"uniqueId":"c","type":0,"durationUs":0},
        {"uniqueId":"d","folderId":"elsewhere","durationUs":3,"type":false}]}]})");
    std::vector<fs::path> probed;
    MediaLibraryStore store(dir, dir);
    LogCapture log;
    store.load([&](const fs::path& p) {
        probed.push_back(p);
        return std::int64_t { 4242 };
    });
    ASSERT_EQ(store.folders().size(), 3u) << log.dump();
    const MediaFolder& def = store.folders()[0];
    EXPECT_EQ(def.folderId, "default");
    EXPECT_EQ(def.displayName, "Mine"); // the name is kept, the flags are forced
    EXPECT_TRUE(def.builtin && def.readOnly);
    EXPECT_EQ(def.assets[0].filePath, dir / "default/green.png");
    EXPECT_EQ(def.assets[0].type, MediaType::Photo);
    const MediaFolder& fav = store.folders()[1];
    EXPECT_TRUE(fav.builtin && !fav.readOnly);
    const auto& a = store.folders()[2].assets;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].type, MediaType::Video); // 7
    EXPECT_EQ(a[0].filePath, fs::path("/abs/a.mp4")); // absolute kept
    EXPECT_TRUE(a[0].thumbPath.empty());
    EXPECT_EQ(a[0].durationUs, 4242); // video without duration: probed
    EXPECT_EQ(a[1].type, MediaType::Video); // missing type
    EXPECT_EQ(a[1].durationUs, 12); // float converted
    EXPECT_EQ(a[1].addedAtMs, 1); // boolean converted
    EXPECT_TRUE(a[1].favorite);
    EXPECT_EQ(a[2].durationUs, 0); // photo: not probed
    EXPECT_EQ(a[3].folderId, "elsewhere"); // taken as stored
    EXPECT_EQ(a[3].type, MediaType::Photo); // false reads as 0
    EXPECT_EQ(probed, std::vector<fs::path> { fs::path("/abs/a.mp4") });
    // Only flag corrections: nothing appended, so nothing was written.
    EXPECT_EQ(readFile(dir / "media_library.json").find("Mine") != std::string::npos, true);
    EXPECT_FALSE(json::parse(readFile(dir / "media_library.json"))["folders"][0]["readOnly"].get<bool>());
}

TEST(MediaLibraryLoad, SaveAndReloadAreEqualAndTheFileIsIndentedRelativeAndWithoutThumbnails)
{
    IsolatedUserFolders user;
    const fs::path dir = user.root() / "media";
    MediaLibraryStore store(dir, dir);
    store.load({});
    const std::string lib = store.createFolder("Holidays ☀");
    writeFile(user.root() / "src" / "a.mp4", "aaaa");
    writeFile(user.root() / "src" / "b.png", "bbbb");
    for (const char* name : { "a.mp4", "b.png" }) {
        auto prepared = MediaLibraryStore::prepareImport(
            dir / lib, user.root() / "src" / name, [](const fs::path&) { return std::int64_t { 99 }; }, "");
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(store.commitPreparedImport(lib, *prepared, 1700000000000));
    }
    store.ensureBuiltinAsset(
        "default", "green.png", "green", user.root() / "builtin" / "green.png", MediaType::Photo, 1);
    store.setThumbPath("green.png", "/tmp/thumb.jpg");
    ASSERT_TRUE(store.setFavorite(store.findFolder(lib)->assets[0].uniqueId, true));

    const std::string text = readFile(dir / "media_library.json");
    EXPECT_EQ(text.find("thumbPath"), std::string::npos);
    EXPECT_EQ(text.rfind("{\n  \"folders\": [\n", 0), 0u) << text.substr(0, 40); // indented writer, sorted keys
    const json saved = json::parse(text);
    const json& firstAsset = saved["folders"][2]["assets"][0];
    EXPECT_EQ(firstAsset["filePath"], lib + "/a.mp4"); // relative to the media root
    EXPECT_EQ(firstAsset["type"], 1);
    EXPECT_EQ(saved["folders"][2]["assets"][1]["type"], 0);

    MediaLibraryStore reloaded(dir, dir);
    reloaded.load({});
    ASSERT_EQ(reloaded.folders().size(), store.folders().size());
    for (std::size_t i = 0; i < store.folders().size(); ++i) {
        const MediaFolder& x = store.folders()[i];
        const MediaFolder& y = reloaded.folders()[i];
        EXPECT_EQ(x.folderId, y.folderId);
        EXPECT_EQ(x.displayName, y.displayName);
        EXPECT_EQ(x.builtin, y.builtin);
        EXPECT_EQ(x.readOnly, y.readOnly);
        ASSERT_EQ(x.assets.size(), y.assets.size());
        for (std::size_t k = 0; k < x.assets.size(); ++k) {
            const MediaAsset& p = x.assets[k];
            const MediaAsset& q = y.assets[k];
            EXPECT_EQ(p.uniqueId, q.uniqueId);
            EXPECT_EQ(p.folderId, q.folderId);
            EXPECT_EQ(p.displayName, q.displayName);
            EXPECT_EQ(p.filePath.lexically_normal(), q.filePath.lexically_normal());
            EXPECT_EQ(p.type, q.type);
            EXPECT_EQ(p.durationUs, q.durationUs);
            EXPECT_EQ(p.favorite, q.favorite);
            EXPECT_EQ(p.addedAtMs, q.addedAtMs);
            EXPECT_TRUE(q.thumbPath.empty());
        }
    }
}

TEST(MediaLibraryLoad, UnknownKeysAreDroppedOnSave)
{
    IsolatedUserFolders user;
    const fs::path dir = user.root() / "media";
    writeFile(dir / "media_library.json",
        R"({"version":3,"folders":[{"folderId":"userlib-1","colour":"red","assets":[{"uniqueId":"x","rating":5}]}]})");
    MediaLibraryStore store(dir, dir);
    store.load({}); // appends the built-in folders, so it saves
    const std::string text = readFile(dir / "media_library.json");
    for (const char* key : { "version", "colour", "rating" })
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_NE(text.find("userlib-1"), std::string::npos);
}

TEST(MediaLibraryLoad, AFailedSaveIsReportedAndKeepsMemory)
{
    IsolatedUserFolders user;
    const fs::path blocker = user.root() / "file";
    writeFile(blocker, "x");
    MediaLibraryStore store(blocker / "media", blocker / "media"); // a folder below a file
    LogCapture log;
    EXPECT_NO_THROW(store.load({}));
    EXPECT_EQ(store.folders().size(), 2u);
    EXPECT_TRUE(log.contains("[error] MediaLibraryStore::save: cannot create store dir")) << log.dump();
    const std::string id = store.createFolder("kept");
    EXPECT_NE(store.findFolder(id), nullptr);
}

} // namespace
} // namespace kx::test

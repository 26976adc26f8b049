// The built-in sound-effect catalogue and the audio favourites.
#include "LibraryTestSupport.h"

#include "ui/editor/resource/audio/data/FavoritesStore.h"
#include "ui/editor/resource/audio/data/SoundEffectLibrary.h"
#include "ui/editor/resource/media/data/DurationProbe.h"

#include <nlohmann/json.hpp>

#include <set>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace kx::audio;

namespace kx::test {
namespace {

TEST(SoundEffectCatalogue, FoldersSoundsAndDurations)
{
    TempDir dir;
    writeFile(dir / "config.json", R"([
      {"folderType":105,"folderName":"Cartoon","musicAssets":[
        {"type":1,"identifier":"Blink 01.m4a","name":"Blink","durationFloat":0.266984,"duration":0,"artist":"x"},
        {"identifier":"Cartoon_01.m4a","durationFloat":0},
        {"name":"no identifier","durationFloat":1.0},
        {"identifier":"Probed.m4a"},
        {"identifier":"Half.m4a","durationFloat":0.0000015}]},
      {"folderType":101,"folderName":"Whoosh"},
      {"folderType":105,"folderName":"Cartoon again","musicAssets":[]},
      {"folderName":"No type","musicAssets":[{"identifier":"z.m4a","durationFloat":2}]}])");
    std::vector<fs::path> probed;
    const auto folders = SoundEffectLibrary::load(dir.path(), [&](const fs::path& p) {
        probed.push_back(p);
        return std::int64_t { 1000 };
    });
    std::vector<std::string> ids;
    for (const AudioFolder& f : folders)
        ids.push_back(f.folderId + "/" + f.displayName);
    EXPECT_EQ(ids,
        (std::vector<std::string> {
            "folder-0/No type", "folder-101/Whoosh", "folder-105/Cartoon", "folder-105/Cartoon again" }));
    const AudioFolder& cartoon = folders[2];
    EXPECT_EQ(cartoon.sortIndex, 105);
    EXPECT_EQ(cartoon.branch, AudioBranch::SoundFx);
    ASSERT_EQ(cartoon.assets.size(), 4u); // the sound without identifier is skipped
    const AudioAsset& blink = cartoon.assets[0];
    EXPECT_EQ(blink.uniqueId, "folder-105,Blink 01.m4a");
    EXPECT_EQ(blink.folderId, "folder-105");
    EXPECT_EQ(blink.displayName, "Blink");
    EXPECT_EQ(blink.filePath, dir.path() / "Cartoon" / "Blink 01.m4a");
    EXPECT_EQ(blink.durationUs, 266984);
    EXPECT_EQ(blink.kind, AudioKind::SoundEffect);
    EXPECT_FALSE(blink.removable || blink.favorite);
    EXPECT_TRUE(blink.artist.empty());
    EXPECT_EQ(cartoon.assets[1].displayName, "Cartoon_01.m4a");
    EXPECT_EQ(cartoon.assets[1].durationUs, 1000); // 0: probed
    EXPECT_EQ(cartoon.assets[2].durationUs, 1000); // missing: probed
    EXPECT_EQ(cartoon.assets[3].durationUs, 2); // 1.5 µs rounds half away from zero
    EXPECT_EQ(probed,
        (std::vector<fs::path> { dir.path() / "Cartoon" / "Cartoon_01.m4a", dir.path() / "Cartoon" / "Probed.m4a" }));
    EXPECT_TRUE(folders[1].assets.empty());
    EXPECT_EQ(folders[0].assets[0].durationUs, 2000000);

    // Without a probe, unknown durations stay 0; the files are never looked at.
    const auto unprobed = SoundEffectLibrary::load(dir.path(), {});
    EXPECT_EQ(unprobed[2].assets[1].durationUs, 0);
    EXPECT_FALSE(fs::exists(unprobed[2].assets[0].filePath));
}

TEST(SoundEffectCatalogue, DamagedCataloguesGiveNothingOrSkipTheirBadEntries)
{
    struct Case {
        const char* name;
        std::optional<std::string> config; // nullopt: no file
        std::size_t folders;
        std::size_t sounds; // over all folders
        const char* logged;
    };
    const std::vector<Case> cases = {
        { "missing", std::nullopt, 0, 0, "[error] SoundEffectLibrary: cannot open config at '" },
        { "not JSON", std::string("[{"), 0, 0, "[error] SoundEffectLibrary: malformed config at '" },
        { "root an object", std::string(R"({"folderType":1})"), 0, 0, "malformed config at '" },
        { "empty", std::string(), 0, 0, "malformed config at '" },
        { "folder a string", std::string(R"(["x",{"folderType":1,"musicAssets":[{"identifier":"a"}]}])"), 1, 1,
            "skipped a malformed folder" },
        { "type a string", std::string(R"([{"folderType":"1"},{"folderType":2}])"), 1, 0,
            "skipped a malformed folder" },
        { "sound with a numeric name",
            std::string(R"([{"folderType":1,"musicAssets":[{"identifier":"a","name":3},{"identifier":"b"}]}])"), 1, 1,
            "skipped a malformed sound" },
        { "duration a string",
            std::string(R"([{"folderType":1,"musicAssets":[{"identifier":"a","durationFloat":"1"},7]}])"), 1, 0,
            "skipped a malformed sound" },
        { "sounds not an array", std::string(R"([{"folderType":1,"musicAssets":{"identifier":"a"}}])"), 1, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.config)
            writeFile(dir / "config.json", *c.config);
        LogCapture log;
        std::vector<AudioFolder> folders;
        EXPECT_NO_THROW(folders = SoundEffectLibrary::load(dir.path(), {}));
        EXPECT_EQ(folders.size(), c.folders);
        std::size_t sounds = 0;
        for (const AudioFolder& f : folders)
            sounds += f.assets.size();
        EXPECT_EQ(sounds, c.sounds);
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.dump();
        } else {
            EXPECT_EQ(log.count("[warning]") + log.count("[error]"), 0) << log.dump();
        }
    }
}

TEST(SoundEffectCatalogue, TheGeneratedCatalogueListsSoundsThatExistWithTheirDurations)
{
    const fs::path catalogue = KX_SOUND_EFFECTS_DIR;
    ASSERT_TRUE(fs::exists(catalogue / "config.json"));
    int probes = 0;
    const auto folders = SoundEffectLibrary::load(catalogue, [&](const fs::path&) {
        ++probes;
        return std::int64_t { 1 };
    });
    ASSERT_GE(folders.size(), 2u);
    for (std::size_t i = 1; i < folders.size(); ++i)
        EXPECT_LE(folders[i - 1].sortIndex, folders[i].sortIndex);
    const auto realDuration = kx::media::readerDurationProbe();
    for (const AudioFolder& f : folders) {
        EXPECT_FALSE(f.assets.empty()) << f.displayName;
        for (const AudioAsset& a : f.assets) {
            ASSERT_TRUE(fs::exists(a.filePath)) << a.filePath;
            if (a.durationUs > 1) { // from "durationFloat": the file agrees within an AAC frame or two
                EXPECT_NEAR(static_cast<double>(realDuration(a.filePath)), static_cast<double>(a.durationUs), 60000.0)
                    << a.filePath;
            }
        }
    }
    EXPECT_GE(probes, 1); // one sound without "durationFloat"
}

class Favorites : public ::testing::Test {
protected:
    fs::path file() const { return m_user.root() / "audio" / "favorites.json"; }
    std::set<std::string> idsOf(const FavoritesStore& s) const { return { s.ids().begin(), s.ids().end() }; }
    IsolatedUserFolders m_user;
};

TEST_F(Favorites, FileStatesGiveTheirSet)
{
    struct Case {
        const char* name;
        std::optional<std::string> content;
        std::set<std::string> ids;
        const char* logged;
    };
    const std::vector<Case> cases = {
        { "missing", std::nullopt, {}, "" },
        { "an object", std::string(R"({"a":1})"), {},
            "[warning] FavoritesStore: favorites.json is not an array, ignoring" },
        { "strings and others", std::string(R"(["a","b","a",1,null,{"c":1},["d"]])"), { "a", "b" }, "" },
        { "damaged", std::string("[\"a\","), {}, "JSON parse error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedUserFolders user;
        const fs::path dir = user.root() / "audio";
        if (c.content)
            writeFile(dir / "favorites.json", *c.content);
        LogCapture log;
        FavoritesStore store(dir);
        EXPECT_NO_THROW(store.load());
        EXPECT_EQ(idsOf(store), c.ids);
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.dump();
        } else {
            EXPECT_EQ(log.count("[warning]") + log.count("[error]"), 0) << log.dump();
        }
        if (c.content) { // the original is still there, untouched
            EXPECT_EQ(readFile(dir / "favorites.json"), *c.content);
        }
    }
}

TEST_F(Favorites, TogglesPersistAndRemovedEntriesKeepTheirId)
{
    FavoritesStore store(m_user.root() / "audio");
    store.load();
    EXPECT_FALSE(fs::exists(file()));
    store.setFavorite("x", false); // not a favourite: the file is still written
    EXPECT_EQ(json::parse(readFile(file())), json::array());
    store.setFavorite("a", true);
    store.setFavorite("gone-with-its-folder", true);
    store.setFavorite("a", true);
    EXPECT_TRUE(store.contains("a"));
    store.setFavorite("a", false);
    store.setFavorite("a", true); // toggled twice
    EXPECT_EQ(readFile(file()).rfind("[\n  \"", 0), 0u); // indented writer

    FavoritesStore reloaded(m_user.root() / "audio");
    reloaded.load();
    EXPECT_EQ(idsOf(reloaded), (std::set<std::string> { "a", "gone-with-its-folder" }));
}

TEST_F(Favorites, FavouriteEntriesAreCollectedInWalkOrderAndByKind)
{
    FavoritesStore store(m_user.root() / "audio");
    store.setFavorite("s1", true);
    store.setFavorite("m1", true);
    store.setFavorite("dup", true);
    store.setFavorite("deleted", true);
    const auto asset = [](const std::string& id, AudioKind kind, const std::string& folder) {
        AudioAsset a;
        a.uniqueId = id;
        a.kind = kind;
        a.folderId = folder;
        return a;
    };
    const std::vector<AudioFolder> sfx = { { "folder-1", "S", AudioBranch::SoundFx, 1,
        { asset("s0", AudioKind::SoundEffect, "folder-1"), asset("s1", AudioKind::SoundEffect, "folder-1") } } };
    const std::vector<AudioFolder> mine
        = { { "userfolder-a", "A", AudioBranch::YourMusic, 0,
                { asset("dup", AudioKind::Music, "userfolder-a"), asset("m1", AudioKind::Music, "userfolder-a") } },
              { "userfolder-b", "B", AudioBranch::YourMusic, 0, { asset("dup", AudioKind::Music, "userfolder-b") } } };
    const auto names = [](const std::vector<AudioAsset>& assets) {
        std::vector<std::string> out;
        for (const AudioAsset& a : assets)
            out.push_back(a.folderId + ":" + a.uniqueId);
        return out;
    };
    EXPECT_EQ(names(store.favoriteAssets({ &sfx, &mine })),
        (std::vector<std::string> { "folder-1:s1", "userfolder-a:dup", "userfolder-a:m1", "userfolder-b:dup" }));
    EXPECT_EQ(names(store.favoriteAssets({ &sfx, &mine }, AudioKind::SoundEffect)),
        (std::vector<std::string> { "folder-1:s1" }));
    EXPECT_EQ(store.favoriteAssets({ &mine }, AudioKind::Music).size(), 3u);
}

} // namespace
} // namespace kx::test

// The user's audio library: audio_library.json, folders, the two-phase import of files with sound,
// removals.
#include "LibraryTestSupport.h"

#include "core/cache/MediaSourceCache.h"
#include "project/assets/ImportAsset.h"
#include "support/MediaFixtures.h"
#include "ui/editor/resource/audio/data/AudioLibraryStore.h"
#include "utils/json/JsonFile.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace kx::audio;

namespace kx::test {
namespace {

fs::path audioClip(const std::string& container, const std::string& codec, double seconds = 0.4)
{
    ClipSpec spec;
    spec.video = false;
    spec.container = container;
    spec.audioCodec = codec;
    spec.durationSec = seconds;
    return makeClip(spec);
}

fs::path videoClip(bool audio)
{
    ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.durationSec = 0.4;
    spec.audio = audio;
    return makeClip(spec);
}

class AudioStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_user.root() / "audio";
        m_store = std::make_unique<AudioLibraryStore>(m_dir, m_dir);
        m_store->load({});
    }

    // A copy of `clip` under `name` in the sources folder.
    fs::path source(const fs::path& clip, const std::string& name)
    {
        const fs::path p = m_user.root() / "sources" / name;
        fs::create_directories(p.parent_path());
        fs::copy_file(clip, p, fs::copy_options::overwrite_existing);
        return p;
    }

    std::vector<std::optional<AudioAsset>> importBatch(
        const std::string& folderId, const std::vector<fs::path>& files, const kx::media::DurationProbe& probe = {})
    {
        fs::path dir;
        AudioKind kind = AudioKind::Music;
        if (!m_store->resolveImportTarget(folderId, dir, kind))
            return {};
        std::vector<std::function<std::optional<AudioAsset>()>> prepares;
        for (const fs::path& f : files)
            prepares.push_back([=] { return AudioLibraryStore::prepareImport(dir, kind, f, probe); });
        auto batch = startImportBatch<AudioAsset>(std::move(prepares),
            [this, folderId](AudioAsset a) { return m_store->commitPreparedImport(folderId, std::move(a)); });
        EXPECT_TRUE(waitUntil([&] { return batch->committed == static_cast<int>(files.size()); }));
        return batch->results;
    }

    IsolatedUserFolders m_user;
    fs::path m_dir;
    std::unique_ptr<AudioLibraryStore> m_store;
};

struct AudioLoadCase {
    const char* name;
    std::optional<std::string> file;
    std::optional<std::string> backup;
    std::size_t music;
    std::size_t sfx;
    const char* logged; // "" for no warning or error at all
};

TEST(AudioLibraryLoad, FileStatesGiveTheirContentAndLogLine)
{
    const std::string good = R"({"yourMusic":[{"folderId":"userfolder-m","displayName":"M","assets":[
        {"uniqueId":"u.mp3","filePath":"/m/u.mp3","durationUs":9000000,"kind":0}]}],
        "yourSoundFx":[{"folderId":"userfolder-s","displayName":"S"}]})";
    const std::vector<AudioLoadCase> cases = {
        { "missing", std::nullopt, std::nullopt, 0, 0, "" },
        { "good", good, std::nullopt, 1, 1, "" },
        { "not JSON", std::string("{"), std::nullopt, 0, 0, "JSON parse error" },
        { "not JSON, good backup", std::string("{"), good, 1, 1, "recovered from backup" },
        { "root an array", std::string("[1]"), std::nullopt, 0, 0,
            "[warning] keepUnreadableStoreFile: kept unreadable" },
        { "music a number", std::string(R"({"yourMusic":3,"yourSoundFx":[{"folderId":"userfolder-s"}]})"), std::nullopt,
            0, 1, "" },
        { "folder a string", std::string(R"({"yourMusic":[{"folderId":"userfolder-m"}],"yourSoundFx":["x"]})"),
            std::nullopt, 0, 0,
            "[warning] AudioLibraryStore: failed to parse audio_library.json: [json.exception.type_error" },
        { "entry id a number", std::string(R"({"yourMusic":[{"assets":[{"uniqueId":5}]}]})"), std::nullopt, 0, 0,
            "failed to parse audio_library.json" },
        { "display name null", std::string(R"({"yourMusic":[{"displayName":null}]})"), std::nullopt, 0, 0,
            "failed to parse audio_library.json" },
        { "kind a string", std::string(R"({"yourSoundFx":[{"assets":[{"kind":"sfx"}]}]})"), std::nullopt, 0, 0,
            "failed to parse audio_library.json" },
    };
    for (const AudioLoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedUserFolders user;
        const fs::path dir = user.root() / "audio";
        if (c.file)
            writeFile(dir / "audio_library.json", *c.file);
        if (c.backup)
            writeFile(fs::path(dir / "audio_library.json").concat(".kxBackupLocal"), *c.backup);
        LogCapture log;
        AudioLibraryStore store(dir, dir);
        EXPECT_NO_THROW(store.load({}));
        EXPECT_EQ(store.yourMusic().size(), c.music);
        EXPECT_EQ(store.yourSoundFx().size(), c.sfx);
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.dump();
        } else {
            EXPECT_EQ(log.count("[warning]") + log.count("[error]"), 0) << log.dump();
        }
        if (!c.file) {
            EXPECT_FALSE(fs::exists(dir / "audio_library.json")); // nothing written until the first change
        }
        if (c.music) {
            EXPECT_TRUE(store.yourMusic()[0].assets[0].removable);
        }
    }
}

TEST(AudioLibraryLoad, KindsDurationsAndTheWrittenFile)
{
    IsolatedUserFolders user;
    const fs::path dir = user.root() / "audio";
    writeFile(dir / "audio_library.json", R"({"extra":1,"yourMusic":[{"folderId":"userfolder-m","displayName":"M",
        "assets":[{"uniqueId":"a","kind":2,"durationUs":0,"filePath":"/x/a.mp3","artist":"nobody"},
                  {"uniqueId":"b","kind":1,"durationUs":12.5}]}]})");
    AudioLibraryStore store(dir, dir);
    store.load([](const fs::path&) { return std::int64_t { 3000000 }; });
    const auto& assets = store.yourMusic()[0].assets;
    EXPECT_EQ(assets[0].kind, AudioKind::Music); // 2 reads as music
    EXPECT_EQ(assets[0].durationUs, 3000000); // probed in memory
    EXPECT_EQ(assets[1].kind, AudioKind::SoundEffect);
    EXPECT_EQ(assets[1].durationUs, 12);
    EXPECT_EQ(store.yourMusic()[0].branch, AudioBranch::YourMusic);
    EXPECT_NE(readFile(dir / "audio_library.json").find("\"durationUs\":0"), std::string::npos); // file unchanged

    ASSERT_TRUE(store.renameFolder("userfolder-m", "Renamed"));
    const std::string text = readFile(dir / "audio_library.json");
    EXPECT_EQ(text.rfind("{\n  \"yourMusic\": [\n", 0), 0u) << text; // indented writer, sorted keys
    for (const char* dropped : { "extra", "artist" })
        EXPECT_EQ(text.find(dropped), std::string::npos) << dropped;
    const json saved = json::parse(text);
    EXPECT_EQ(saved["yourMusic"][0]["assets"][0]["kind"], 0);
    EXPECT_EQ(saved["yourMusic"][0]["assets"][0]["durationUs"], 3000000);
    EXPECT_EQ(saved["yourSoundFx"], json::array());

    AudioLibraryStore reloaded(dir, dir);
    reloaded.load({});
    ASSERT_EQ(reloaded.yourMusic().size(), 1u);
    const auto& again = reloaded.yourMusic()[0];
    EXPECT_EQ(again.displayName, "Renamed");
    ASSERT_EQ(again.assets.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again.assets[i].uniqueId, assets[i].uniqueId);
        EXPECT_EQ(again.assets[i].filePath, assets[i].filePath);
        EXPECT_EQ(again.assets[i].durationUs, assets[i].durationUs);
        EXPECT_EQ(again.assets[i].kind, assets[i].kind);
    }
}

TEST_F(AudioStore, FoldersAreCreatedRenamedAndDeletedSafely)
{
    LogCapture log;
    EXPECT_EQ(m_store->createFolder(AudioBranch::SoundFx, "x"), "");
    EXPECT_TRUE(
        log.contains("[error] AudioLibraryStore::createFolder: invalid branch (must be YourMusic or YourSoundFx)"));
    const std::string sfx = m_store->createFolder(AudioBranch::YourSoundFx, "  Hits  ");
    EXPECT_EQ(sfx.size(), 47u);
    EXPECT_EQ(sfx.rfind("userfolder-", 0), 0u);
    EXPECT_EQ(m_store->yourSoundFx()[0].displayName, "  Hits  ");
    EXPECT_FALSE(fs::exists(m_dir / "sfx" / sfx)); // made by the first import
    fs::path dir;
    AudioKind kind = AudioKind::Music;
    ASSERT_TRUE(m_store->resolveImportTarget(sfx, dir, kind));
    EXPECT_EQ(dir, m_dir / "sfx" / sfx);
    EXPECT_EQ(kind, AudioKind::SoundEffect);
    writeFile(dir / "x.m4a", "x");
    ASSERT_TRUE(m_store->deleteFolder(sfx));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(m_store->deleteFolder(sfx));
    EXPECT_FALSE(m_store->renameFolder(sfx, "y"));
    EXPECT_FALSE(m_store->resolveImportTarget(sfx, dir, kind));
    EXPECT_TRUE(log.contains("[warning] AudioLibraryStore::deleteFolder: folder not found: " + sfx));
    EXPECT_TRUE(log.contains("[warning] AudioLibraryStore::renameFolder: folder not found: " + sfx));
    EXPECT_TRUE(log.contains("[error] AudioLibraryStore::resolveImportTarget: folder not found: " + sfx));
}

TEST(AudioLibraryFolders, SuspiciousFolderIdsLeaveEveryDirectoryAlone)
{
    for (const std::string id : { "userfolder-../..", "", "userfolder-a/b", "music", "userfolder-a\\b" }) {
        SCOPED_TRACE(id);
        IsolatedUserFolders user;
        const fs::path dir = user.root() / "audio";
        writeFile(dir / "audio_library.json", json { { "yourMusic", { { { "folderId", id } } } } }.dump());
        writeFile(dir / "music" / "keep.mp3", "k");
        writeFile(dir / "music" / "userfolder-a" / "b" / "keep.mp3", "k");
        AudioLibraryStore store(dir, dir);
        store.load({});
        LogCapture log;
        ASSERT_TRUE(store.deleteFolder(id));
        EXPECT_TRUE(log.contains(
            "[warning] AudioLibraryStore::deleteFolder: refusing to remove media dir for suspicious folderId: " + id));
        EXPECT_TRUE(store.yourMusic().empty());
        EXPECT_TRUE(fs::exists(dir / "music" / "keep.mp3"));
        EXPECT_TRUE(fs::exists(dir / "music" / "userfolder-a" / "b" / "keep.mp3"));
        EXPECT_TRUE(fs::exists(dir / "audio_library.json"));
    }
}

TEST_F(AudioStore, ImportsTakeOnlyFilesWithSound)
{
    const std::string music = m_store->createFolder(AudioBranch::YourMusic, "Music");
    struct Case {
        const char* name;
        fs::path file;
        bool accepted;
        const char* logged;
    };
    const std::vector<Case> cases = {
        { "mp3 in upper case", source(audioClip("mp3", "libmp3lame"), "Song.MP3"), true, "" },
        { "m4a", source(audioClip("m4a", "aac"), "tone.m4a"), true, "" },
        { "wav", source(audioClip("wav", "pcm_s16le"), "tone.wav"), true, "" },
        { "flac", source(audioClip("flac", "flac"), "tone.flac"), true, "" },
        { "video with sound", source(videoClip(true), "clip.mp4"), true, "" },
        { "video without sound", source(videoClip(false), "silent.mp4"), false,
            "[warning] AudioLibraryStore::prepareImport: no audio stream in '" },
        { "no extension", source(audioClip("mp3", "libmp3lame"), "noext"), false,
            "[warning] AudioLibraryStore::prepareImport: unsupported audio type '' for " },
        { "photo", source(audioClip("mp3", "libmp3lame"), "pic.png"), false, "unsupported audio type '.png' for " },
        { "damaged file",
            [&] {
                const fs::path p = m_user.root() / "sources" / "broken.mp3";
                writeFile(p, "not audio at all");
                return p;
            }(),
            false, "no audio stream in '" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const auto results = importBatch(music, { c.file });
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].has_value(), c.accepted) << log.dump();
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.dump();
        }
        if (c.accepted) {
            EXPECT_EQ(results[0]->filePath.filename(), c.file.filename()); // letter case kept
            EXPECT_EQ(results[0]->displayName, c.file.stem().string());
            EXPECT_EQ(results[0]->uniqueId, contentHashFileName(c.file));
            EXPECT_EQ(results[0]->folderId, music);
            EXPECT_EQ(results[0]->kind, AudioKind::Music);
            EXPECT_TRUE(results[0]->removable);
        }
    }
    EXPECT_EQ(m_store->yourMusic()[0].assets.size(), 5u);
    EXPECT_EQ(m_store->yourMusic()[0].assets[0].uniqueId.substr(16), ".MP3");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_dir / "music" / music))
        ++files;
    EXPECT_EQ(files, 5u); // refused files left nothing
}

TEST_F(AudioStore, TheSameFileTwiceInOneFolderAndOnceInAnother)
{
    const std::string one = m_store->createFolder(AudioBranch::YourMusic, "One");
    const std::string two = m_store->createFolder(AudioBranch::YourSoundFx, "Two");
    const fs::path song = source(audioClip("mp3", "libmp3lame"), "Song.mp3");
    fs::path dir;
    AudioKind kind = AudioKind::Music;
    ASSERT_TRUE(m_store->resolveImportTarget(one, dir, kind));
    auto first = AudioLibraryStore::prepareImport(dir, kind, song, {});
    auto second = AudioLibraryStore::prepareImport(dir, kind, song, {});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->filePath.filename(), "Song (1).mp3");
    const auto filed = m_store->commitPreparedImport(one, *first);
    const std::string before = readFile(m_dir / "audio_library.json");
    const auto duplicate = m_store->commitPreparedImport(one, *second);
    ASSERT_TRUE(filed && duplicate);
    EXPECT_EQ(duplicate->filePath, filed->filePath);
    EXPECT_FALSE(fs::exists(second->filePath));
    EXPECT_EQ(m_store->yourMusic()[0].assets.size(), 1u);
    EXPECT_EQ(readFile(m_dir / "audio_library.json"), before);

    const auto other = importBatch(two, { song });
    ASSERT_TRUE(other.size() == 1 && other[0]);
    EXPECT_EQ(other[0]->uniqueId, filed->uniqueId);
    EXPECT_NE(other[0]->filePath, filed->filePath);
    EXPECT_EQ(other[0]->kind, AudioKind::SoundEffect);
}

TEST_F(AudioStore, ACommitIntoAVanishedFolderDeletesTheCopy)
{
    const std::string folder = m_store->createFolder(AudioBranch::YourMusic, "Gone");
    fs::path dir;
    AudioKind kind = AudioKind::Music;
    ASSERT_TRUE(m_store->resolveImportTarget(folder, dir, kind));
    ASSERT_TRUE(m_store->deleteFolder(folder));
    auto prepared = AudioLibraryStore::prepareImport(dir, kind, source(audioClip("m4a", "aac"), "a.m4a"), {});
    ASSERT_TRUE(prepared);
    LogCapture log;
    EXPECT_FALSE(m_store->commitPreparedImport(folder, *prepared));
    EXPECT_TRUE(log.contains("[error] AudioLibraryStore::commitPreparedImport: folder not found: " + folder));
    EXPECT_FALSE(fs::exists(prepared->filePath));
}

TEST_F(AudioStore, DurationsDecideBetweenSoundEffectAndMusic)
{
    struct Case {
        std::int64_t durationUs;
        bool soundEffect;
    };
    for (const Case c :
        { Case { 0, false }, Case { 1, true }, Case { 4999999, true }, Case { 5000000, false }, Case { -1, false } })
        EXPECT_EQ(isSoundEffectDuration(c.durationUs), c.soundEffect) << c.durationUs;

    // The probe runs on the copy; its answer routes the file as the panel does.
    const std::string music = m_store->createFolder(AudioBranch::YourMusic, "M");
    for (const std::int64_t us : { std::int64_t { 4999999 }, std::int64_t { 5000000 } }) {
        std::vector<fs::path> probed;
        fs::path dir;
        AudioKind kind = AudioKind::Music;
        ASSERT_TRUE(m_store->resolveImportTarget(music, dir, kind));
        auto prepared = AudioLibraryStore::prepareImport(
            dir, kind, source(audioClip("m4a", "aac"), "t.m4a"), [&](const fs::path& p) {
                probed.push_back(p);
                return us;
            });
        ASSERT_TRUE(prepared);
        EXPECT_EQ(prepared->durationUs, us);
        EXPECT_EQ(probed, std::vector<fs::path> { prepared->filePath });
        EXPECT_EQ(isSoundEffectDuration(prepared->durationUs), us == 4999999);
    }
}

TEST_F(AudioStore, RemovalEvictsReadersThenDeletesInTheBackground)
{
    const std::string folder = m_store->createFolder(AudioBranch::YourMusic, "M");
    const auto results = importBatch(folder, { source(audioClip("m4a", "aac"), "a.m4a") });
    ASSERT_TRUE(results.size() == 1 && results[0]);
    const AudioAsset a = *results[0];
    MediaSourceCache cache;
    ASSERT_TRUE(cache.prewarmAudio(a.filePath.string(), 0));
    m_store->setMediaSourceCache(&cache);
    std::atomic<int> readersAtDelete { -1 };
    std::atomic<bool> release { false };
    m_store->setFileRemover([&](const fs::path& p) {
        readersAtDelete = cache.statistics().entries;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fs::remove(p);
    });
    LogCapture log;
    ASSERT_TRUE(m_store->removeAsset(folder, a.uniqueId)); // returns while the delete is held
    EXPECT_TRUE(fs::exists(a.filePath));
    EXPECT_TRUE(log.contains("evictPath('" + a.filePath.generic_string() + "') closed 1 reader(s)")) << log.dump();
    EXPECT_TRUE(m_store->yourMusic()[0].assets.empty());
    EXPECT_EQ(json::parse(readFile(m_dir / "audio_library.json"))["yourMusic"][0]["assets"].size(), 0u);
    release = true;
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(a.filePath); }));
    EXPECT_EQ(readersAtDelete, 0);

    // The real deletion thread, and an entry whose file is already gone.
    m_store->setFileRemover({});
    const auto again = importBatch(folder, { source(audioClip("m4a", "aac"), "b.m4a") });
    ASSERT_TRUE(again.size() == 1 && again[0]);
    fs::remove(again[0]->filePath);
    EXPECT_TRUE(m_store->removeAsset(folder, again[0]->uniqueId));
    EXPECT_TRUE(m_store->yourMusic()[0].assets.empty());
    EXPECT_FALSE(m_store->removeAsset(folder, "nothing"));
    EXPECT_FALSE(m_store->removeAsset("userfolder-none", "x"));
    EXPECT_TRUE(log.contains("[warning] AudioLibraryStore::removeAsset: asset nothing not found in " + folder));
    EXPECT_TRUE(log.contains("[warning] AudioLibraryStore::removeAsset: folder not found: userfolder-none"));
}

TEST(AudioLibraryRemoval, AFileAnotherEntryStillPlaysIsKept)
{
    IsolatedUserFolders user;
    const fs::path dir = user.root() / "audio";
    const std::string shared = (dir / "music" / "shared.mp3").string();
    writeFile(shared, "s");
    writeFile(dir / "audio_library.json",
        json { { "yourMusic",
                   { { { "folderId", "userfolder-a" },
                       { "assets", { { { "uniqueId", "one" }, { "filePath", shared } } } } } } },
            { "yourSoundFx",
                { { { "folderId", "userfolder-b" },
                    { "assets", { { { "uniqueId", "two" }, { "filePath", shared } } } } } } } }
            .dump());
    AudioLibraryStore store(dir, dir);
    std::atomic<int> removals { 0 };
    store.setFileRemover([&](const fs::path&) { ++removals; });
    store.load({});
    ASSERT_TRUE(store.removeAsset("userfolder-a", "one"));
    ASSERT_TRUE(store.removeAsset("userfolder-b", "two"));
    EXPECT_TRUE(waitUntil([&] { return removals == 1; }, 5000)); // only the last reference deletes
    QThread::msleep(50);
    EXPECT_EQ(removals, 1);
}

TEST_F(AudioStore, AFileNameThatIsNotUtf8IsImportedSavedAndFoundAgain)
{
    const std::string folder = m_store->createFolder(AudioBranch::YourMusic, "M");
    const fs::path bad = source(audioClip("m4a", "aac"), std::string("tune\xFF.m4a"));
    LogCapture log;
    const auto results = importBatch(folder, { bad });
    ASSERT_TRUE(results.size() == 1 && results[0]) << log.dump();
    EXPECT_EQ(results[0]->displayName, "tune\xEF\xBF\xBD");
    EXPECT_TRUE(parseJsonFile(m_dir / "audio_library.json").has_value());
    EXPECT_EQ(log.count("failed to write"), 0) << log.dump();
    AudioLibraryStore reloaded(m_dir, m_dir);
    reloaded.load({});
    ASSERT_EQ(reloaded.yourMusic()[0].assets.size(), 1u);
    EXPECT_TRUE(fs::exists(reloaded.yourMusic()[0].assets[0].filePath));
}

} // namespace
} // namespace kx::test

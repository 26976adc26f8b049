// Folders, favourites, ordering and removals of the media library, and the background deletion of
// removed files.
#include "LibraryTestSupport.h"

#include "core/cache/MediaSourceCache.h"
#include "support/MediaFixtures.h"
#include "ui/editor/resource/media/data/MediaLibraryStore.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

namespace fs = std::filesystem;
using namespace kx::media;

namespace kx::test {
namespace {

class MediaEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_user.root() / "media";
        m_store = std::make_unique<MediaLibraryStore>(m_dir, m_dir);
        m_store->load({});
        m_lib = m_store->createFolder("Lib");
    }

    MediaAsset import(const std::string& folderId, const std::string& name, const std::string& bytes)
    {
        const fs::path src = m_user.root() / "sources" / (folderId + "-" + name);
        writeFile(src, bytes);
        auto prepared = MediaLibraryStore::prepareImport(m_dir / folderId, src, {}, "");
        EXPECT_TRUE(prepared);
        auto committed = m_store->commitPreparedImport(folderId, *prepared, 1);
        EXPECT_TRUE(committed);
        return *committed;
    }

    static bool gone(const fs::path& p)
    {
        return waitUntil([&] { return !fs::exists(p); }, 5000);
    }

    IsolatedUserFolders m_user;
    fs::path m_dir;
    std::unique_ptr<MediaLibraryStore> m_store;
    std::string m_lib;
};

TEST_F(MediaEdit, BuiltinFoldersCanBeNeitherRenamedNorDeleted)
{
    LogCapture log;
    EXPECT_FALSE(m_store->renameFolder("favorite", "x"));
    EXPECT_FALSE(m_store->deleteFolder("default"));
    EXPECT_FALSE(m_store->renameFolder("userlib-missing", "x"));
    EXPECT_TRUE(log.contains("[warning] MediaLibraryStore::renameFolder: built-in folder is not renamable: favorite"));
    EXPECT_TRUE(log.contains("[warning] MediaLibraryStore::deleteFolder: built-in folder is not deletable: default"));
    EXPECT_TRUE(log.contains("[warning] MediaLibraryStore::renameFolder: folder not found: userlib-missing"));
    EXPECT_TRUE(m_store->renameFolder(m_lib, ""));
    EXPECT_EQ(m_store->findFolder(m_lib)->displayName, "");
    EXPECT_EQ(m_lib.size(), 8u + 36u);
    EXPECT_EQ(m_lib.rfind("userlib-", 0), 0u);
    EXPECT_EQ(m_store->folders().back().folderId, m_lib); // appended
}

TEST_F(MediaEdit, DeletingAUserFolderRemovesItsMediaAndKeepsFavouriteCopies)
{
    const MediaAsset a = import(m_lib, "a.png", "aaa");
    ASSERT_TRUE(m_store->setFavorite(a.uniqueId, true));
    ASSERT_TRUE(m_store->deleteFolder(m_lib));
    EXPECT_FALSE(fs::exists(m_dir / m_lib));
    const MediaFolder* fav = m_store->findFolder("favorite");
    ASSERT_EQ(fav->assets.size(), 1u);
    EXPECT_TRUE(fs::exists(fav->assets[0].filePath));
    EXPECT_EQ(m_store->findFolder(m_lib), nullptr);
}

TEST_F(MediaEdit, FolderIdsFromAHandEditedFileNeverDeleteOutsideTheirSubFolder)
{
    // Ids as a damaged or hand-edited file may hold them: missing (""), climbing out, nested.
    for (const std::string id : { "", "..", "userlib-../x", "userlib-a/b" }) {
        SCOPED_TRACE(id);
        IsolatedUserFolders user;
        const fs::path dir = user.root() / "media";
        const nlohmann::json file = { { "folders", { { { "folderId", id }, { "displayName", "evil" } } } } };
        writeFile(dir / "media_library.json", file.dump());
        writeFile(dir / "default" / "keep.png", "k");
        writeFile(user.root() / "outside.txt", "o");
        writeFile(dir / "userlib-a" / "b" / "inner.png", "i");
        MediaLibraryStore store(dir, dir);
        store.load({});
        LogCapture log;
        ASSERT_TRUE(store.deleteFolder(id));
        EXPECT_TRUE(log.contains("refusing to remove media dir for suspicious folderId")) << log.dump();
        EXPECT_TRUE(fs::exists(dir / "default" / "keep.png"));
        EXPECT_TRUE(fs::exists(user.root() / "outside.txt"));
        EXPECT_TRUE(fs::exists(dir / "userlib-a" / "b" / "inner.png"));
        EXPECT_EQ(store.folders().size(), 2u);
    }
}

TEST_F(MediaEdit, MarkingAndUnmarkingAFavouriteKeepsACopyInFavorite)
{
    const MediaAsset a = import(m_lib, "a.mp4", "video bytes");
    ASSERT_TRUE(m_store->setFavorite(a.uniqueId, true));
    const MediaFolder* fav = m_store->findFolder("favorite");
    ASSERT_EQ(fav->assets.size(), 1u);
    const MediaAsset copy = fav->assets[0];
    EXPECT_EQ(copy.uniqueId, a.uniqueId);
    EXPECT_EQ(copy.folderId, "favorite");
    EXPECT_TRUE(copy.favorite);
    EXPECT_EQ(copy.filePath.parent_path(), m_dir / "favorite");
    EXPECT_EQ(readFile(copy.filePath), "video bytes");
    EXPECT_TRUE(m_store->findFolder(m_lib)->assets[0].favorite);
    EXPECT_EQ(m_store->favoriteAssets().size(), 1u);
    EXPECT_NE(readFile(m_dir / "media_library.json").find("\"favorite\": true"), std::string::npos); // saved

    EXPECT_FALSE(m_store->setFavorite(a.uniqueId, true)); // again: nothing changes
    EXPECT_EQ(fav->assets.size(), 1u);

    ASSERT_TRUE(m_store->setFavorite(a.uniqueId, false));
    EXPECT_TRUE(m_store->findFolder("favorite")->assets.empty());
    EXPECT_TRUE(gone(copy.filePath));
    EXPECT_TRUE(fs::exists(a.filePath)); // the record in the library stays, with its file
    EXPECT_FALSE(m_store->findFolder(m_lib)->assets[0].favorite);
}

TEST_F(MediaEdit, AnAssetImportedStraightIntoFavoriteStaysThereWhenUnmarked)
{
    const MediaAsset f = import("favorite", "f.png", "fav");
    ASSERT_TRUE(m_store->setFavorite(f.uniqueId, true));
    ASSERT_TRUE(m_store->setFavorite(f.uniqueId, false));
    ASSERT_EQ(m_store->findFolder("favorite")->assets.size(), 1u);
    EXPECT_FALSE(m_store->findFolder("favorite")->assets[0].favorite);
    EXPECT_TRUE(fs::exists(f.filePath));
}

TEST_F(MediaEdit, RemovalsFollowTheFavouriteCopy)
{
    // Removing the last source record also removes its copy in Favorite.
    const MediaAsset a = import(m_lib, "a.png", "aaa");
    ASSERT_TRUE(m_store->setFavorite(a.uniqueId, true));
    const fs::path copyA = m_store->findFolder("favorite")->assets[0].filePath;
    ASSERT_TRUE(m_store->removeAsset(m_lib, a.uniqueId));
    EXPECT_TRUE(m_store->findFolder("favorite")->assets.empty());
    EXPECT_TRUE(gone(copyA));
    EXPECT_TRUE(gone(a.filePath));

    // Removing the copy from Favorite clears the flag of the records elsewhere.
    const MediaAsset b = import(m_lib, "b.png", "bbb");
    ASSERT_TRUE(m_store->setFavorite(b.uniqueId, true));
    ASSERT_TRUE(m_store->removeAsset("favorite", b.uniqueId));
    EXPECT_FALSE(m_store->findFolder(m_lib)->assets[0].favorite);
    EXPECT_TRUE(fs::exists(b.filePath));

    LogCapture log;
    EXPECT_FALSE(m_store->removeAsset("default", "x"));
    EXPECT_FALSE(m_store->removeAsset(m_lib, "missing.png"));
    EXPECT_FALSE(m_store->removeAsset("userlib-none", "x"));
    EXPECT_TRUE(log.contains("[warning] MediaLibraryStore::removeAsset: read-only folder rejects removal: default"));
    EXPECT_TRUE(log.contains("[warning] MediaLibraryStore::removeAsset: asset missing.png not found in " + m_lib));
    EXPECT_TRUE(log.contains("[warning] MediaLibraryStore::removeAsset: folder not found: userlib-none"));
}

TEST_F(MediaEdit, AFileStillReferencedByAnotherRecordIsKept)
{
    const fs::path shared = m_dir / "shared.png";
    writeFile(shared, "shared");
    const nlohmann::json file = { { "folders",
        { { { "folderId", "userlib-1" },
            { "assets",
                { { { "uniqueId", "one" }, { "filePath", "shared.png" } },
                    { { "uniqueId", "two" }, { "filePath", "shared.png" } } } } } } } };
    writeFile(m_dir / "media_library.json", file.dump());
    MediaLibraryStore store(m_dir, m_dir);
    std::atomic<int> removals { 0 };
    store.setFileRemover([&](const fs::path&) { ++removals; });
    store.load({});
    ASSERT_TRUE(store.removeAsset("userlib-1", "one"));
    ASSERT_TRUE(store.removeAsset("userlib-1", "two"));
    EXPECT_TRUE(waitUntil([&] { return removals == 1; }, 5000)); // only the last reference deletes
    QThread::msleep(50);
    EXPECT_EQ(removals, 1);
}

TEST_F(MediaEdit, RemovalClosesCachedReadersFirstAndNeverWaitsForTheDelete)
{
    ClipSpec spec;
    spec.video = false;
    spec.container = "m4a";
    spec.durationSec = 0.5;
    const fs::path clip = makeClip(spec);
    const fs::path src = m_user.root() / "sources" / "sound.mp4";
    fs::create_directories(src.parent_path());
    fs::copy_file(clip, src);
    auto prepared = MediaLibraryStore::prepareImport(m_dir / m_lib, src, {}, "");
    ASSERT_TRUE(prepared);
    const MediaAsset a = *m_store->commitPreparedImport(m_lib, *prepared, 1);

    MediaSourceCache cache;
    ASSERT_TRUE(cache.prewarmAudio(a.filePath.string(), 0));
    ASSERT_EQ(cache.statistics().entries, 1);
    m_store->setMediaSourceCache(&cache);

    // The deletion blocks until released: removeAsset must return anyway.
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> readersAtDelete { -1 };
    std::atomic<bool> deleted { false };
    m_store->setFileRemover([&](const fs::path& p) {
        readersAtDelete = cache.statistics().entries;
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
        fs::remove(p);
        deleted = true;
    });
    LogCapture log;
    ASSERT_TRUE(m_store->removeAsset(m_lib, a.uniqueId));
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(log.contains("MediaSourceCache: evictPath('" + a.filePath.generic_string() + "') closed 1 reader(s)"))
        << log.dump();
    EXPECT_TRUE(waitUntil([&] { return readersAtDelete >= 0; }));
    EXPECT_EQ(readersAtDelete, 0); // evicted before the delete started
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(waitUntil([&] { return deleted.load(); }));
    EXPECT_FALSE(fs::exists(a.filePath));
}

TEST_F(MediaEdit, TheRealDeletionRemovesTheFileOnItsOwnThread)
{
    const MediaAsset a = import(m_lib, "gone.png", "g");
    ASSERT_TRUE(m_store->removeAsset(m_lib, a.uniqueId));
    EXPECT_TRUE(gone(a.filePath));
    EXPECT_TRUE(m_store->findFolder(m_lib)->assets.empty());
}

TEST_F(MediaEdit, AssetOrderAndBuiltinAssets)
{
    std::vector<std::string> blocks;
    for (int i = 0; i < 3; ++i) {
        const std::string id = "block" + std::to_string(i) + ".png";
        m_store->ensureBuiltinAsset("default", id, id, m_dir / id, MediaType::Photo, 100 + i);
        blocks.push_back(id);
    }
    m_store->ensureBuiltinAsset("default", "block0.png", "renamed", m_dir / "x", MediaType::Video, 5); // kept as is
    EXPECT_EQ(m_store->findFolder("default")->assets[0].displayName, "block0.png");
    LogCapture log;
    m_store->ensureBuiltinAsset("userlib-none", "x", "x", m_dir / "x", MediaType::Photo, 1);
    EXPECT_TRUE(log.contains("[warning] MediaLibraryStore::ensureBuiltinAsset: folder not found: userlib-none"));

    // Ten names, three of them present: those get their list positions.
    const std::vector<std::string> order
        = { "a", "block2.png", "b", "c", "block0.png", "d", "e", "f", "block1.png", "g" };
    m_store->setAssetOrder("default", order);
    const auto& assets = m_store->findFolder("default")->assets;
    EXPECT_EQ(assets[0].addedAtMs, 5);
    EXPECT_EQ(assets[1].addedAtMs, 9);
    EXPECT_EQ(assets[2].addedAtMs, 2);
    m_store->setAssetOrder("userlib-none", order); // ignored silently
    MediaLibraryStore reloaded(m_dir, m_dir);
    reloaded.load({});
    EXPECT_EQ(reloaded.findFolder("default")->assets[1].addedAtMs, 9); // saved
}

} // namespace
} // namespace kx::test

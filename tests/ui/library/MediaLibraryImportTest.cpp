// Two-phase imports into the media library: prepared on Qt's global pool, committed on the GUI
// thread through the event loop.
#include "LibraryTestSupport.h"

#include "project/assets/ImportAsset.h"
#include "ui/editor/resource/media/data/MediaExtensions.h"
#include "ui/editor/resource/media/data/MediaLibraryStore.h"
#include "utils/json/JsonFile.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace fs = std::filesystem;
using namespace kx::media;

namespace kx::test {
namespace {

class MediaImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_user.root() / "media";
        m_store = std::make_unique<MediaLibraryStore>(m_dir, m_dir);
        m_store->load({});
        m_lib = m_store->createFolder("Lib");
    }

    fs::path source(const std::string& relative, const std::string& bytes)
    {
        const fs::path p = m_user.root() / "sources" / relative;
        writeFile(p, bytes);
        return p;
    }

    // Imports the files as one batch into `folderId` and waits for every commit.
    std::vector<std::optional<MediaAsset>> importBatch(const std::string& folderId, const std::vector<fs::path>& files)
    {
        auto batch = start(folderId, files);
        EXPECT_TRUE(waitUntil([&] { return batch->committed == static_cast<int>(files.size()); }));
        for (bool onGui : batch->committedOnGuiThread)
            EXPECT_TRUE(onGui);
        return batch->results;
    }

    std::shared_ptr<ImportBatch<MediaAsset>> start(const std::string& folderId, const std::vector<fs::path>& files)
    {
        std::vector<std::function<std::optional<MediaAsset>()>> prepares;
        const fs::path destDir = m_dir / folderId;
        for (const fs::path& f : files)
            prepares.push_back([destDir, f] { return MediaLibraryStore::prepareImport(destDir, f, {}, ""); });
        return startImportBatch<MediaAsset>(std::move(prepares),
            [this, folderId](MediaAsset a) { return m_store->commitPreparedImport(folderId, std::move(a), 1234); });
    }

    std::vector<std::string> filesIn(const fs::path& dir) const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    IsolatedUserFolders m_user;
    fs::path m_dir;
    std::unique_ptr<MediaLibraryStore> m_store;
    std::string m_lib;
};

std::string lower(std::string s)
{
    return QString::fromStdString(s).toLower().toStdString();
}

TEST_F(MediaImport, SameContentTwiceKeepsOneRecordAndDeletesTheSecondCopy)
{
    const fs::path a = source("a.png", "same bytes");
    const fs::path again = source("other/a.png", "same bytes");
    const auto results = importBatch(m_lib, { a, again });
    ASSERT_TRUE(results[0] && results[1]);
    EXPECT_EQ(results[1]->filePath, results[0]->filePath); // the first record comes back
    EXPECT_EQ(results[0]->uniqueId, contentHashFileName(a));
    EXPECT_EQ(results[0]->type, MediaType::Photo);
    EXPECT_EQ(results[0]->addedAtMs, 1234);
    EXPECT_EQ(results[0]->folderId, m_lib);
    EXPECT_EQ(m_store->findFolder(m_lib)->assets.size(), 1u);
    EXPECT_EQ(filesIn(m_dir / m_lib), std::vector<std::string> { "a.png" }); // "a (1).png" was deleted
}

TEST_F(MediaImport, SameNamesGetFreeNumberedNamesAndKeepTheirDisplayName)
{
    const auto results = importBatch(
        m_lib, { source("1/clip.mp4", "one"), source("2/clip.mp4", "two"), source("3/clip.mp4", "three") });
    std::vector<std::string> names;
    for (const auto& r : results) {
        ASSERT_TRUE(r);
        EXPECT_EQ(lower(r->displayName), "clip.mp4");
        EXPECT_EQ(r->type, MediaType::Video);
        names.push_back(lower(r->filePath.filename().string()));
    }
    EXPECT_EQ(names, (std::vector<std::string> { "clip.mp4", "clip (1).mp4", "clip (2).mp4" }));
    EXPECT_EQ(uniqueDestinationPath(m_dir / m_lib, "clip.mp4").filename(), "clip (3).mp4");
    EXPECT_EQ(uniqueDestinationPath(m_dir / m_lib, "new.mp4").filename(), "new.mp4");
    EXPECT_EQ(uniqueDestinationPath(m_dir / m_lib, ".hidden").filename(), ".hidden"); // free
}

TEST_F(MediaImport, SeveralBatchesAtOnceNeverShareAFile)
{
    std::vector<std::shared_ptr<ImportBatch<MediaAsset>>> batches;
    constexpr int kBatches = 4;
    constexpr int kFiles = 6;
    for (int b = 0; b < kBatches; ++b) {
        std::vector<fs::path> files;
        for (int i = 0; i < kFiles; ++i)
            files.push_back(source(std::to_string(b) + "/" + std::to_string(i) + "/clip.mp4",
                "content " + std::to_string(b) + "-" + std::to_string(i)));
        batches.push_back(start(m_lib, files));
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(batches.begin(), batches.end(), [](const auto& b) { return b->committed == kFiles; });
    }));
    const auto& assets = m_store->findFolder(m_lib)->assets;
    ASSERT_EQ(assets.size(), static_cast<std::size_t>(kBatches * kFiles));
    std::vector<std::string> contents;
    for (const MediaAsset& a : assets)
        contents.push_back(readFile(a.filePath));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(std::unique(contents.begin(), contents.end()), contents.end()); // every copy holds its own bytes
    EXPECT_EQ(filesIn(m_dir / m_lib).size(), static_cast<std::size_t>(kBatches * kFiles));
}

TEST_F(MediaImport, RefusedCommitsDeleteTheirPreparedCopy)
{
    struct Case {
        const char* name;
        std::string folder;
        const char* logged;
    };
    const std::string gone = m_store->createFolder("Gone");
    const std::vector<Case> cases = {
        { "folder deleted between prepare and commit", gone,
            "[error] MediaLibraryStore::commitPreparedImport: folder not found: " },
        { "read-only Default", "default",
            "[warning] MediaLibraryStore::commitPreparedImport: read-only folder rejects import: default" },
        { "unknown folder", "userlib-nope", "folder not found: userlib-nope" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dest = m_dir / c.folder;
        // The folder goes while its file is being prepared: the preparation ends after the deletion.
        if (c.folder == gone) {
            ASSERT_TRUE(m_store->deleteFolder(gone));
        }
        auto prepared = MediaLibraryStore::prepareImport(dest, source(c.folder + "/x.png", c.folder), {}, "");
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(fs::exists(prepared->filePath));
        LogCapture log;
        EXPECT_FALSE(m_store->commitPreparedImport(c.folder, *prepared, 1));
        EXPECT_TRUE(log.contains(c.logged)) << log.dump();
        EXPECT_FALSE(fs::exists(prepared->filePath));
    }
    EXPECT_TRUE(m_store->findFolder("default")->assets.empty());
}

TEST_F(MediaImport, FavoriteAcceptsDirectImports)
{
    const auto results = importBatch("favorite", { source("f.jpg", "fav") });
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(m_store->findFolder("favorite")->assets.size(), 1u);
}

TEST_F(MediaImport, UnusableSourcesPrepareNothingAndLeaveNoFile)
{
    struct Case {
        const char* name;
        fs::path path;
        const char* logged;
    };
    fs::create_directories(m_user.root() / "sources" / "folder.mp4");
    const std::vector<Case> cases = {
        { "unsupported type", source("notes.txt", "text"),
            "[warning] MediaLibraryStore::prepareImport: unsupported media type '.txt' for " },
        { "no extension", source("README", "text"), "unsupported media type '' for " },
        { "vanished source", m_user.root() / "sources" / "vanished.mp4",
            "[error] MediaLibraryStore::prepareImport: copy failed " },
        { "a folder named like a video", m_user.root() / "sources" / "folder.mp4", "copy failed " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(MediaLibraryStore::prepareImport(m_dir / m_lib, c.path, {}, ""));
        EXPECT_TRUE(log.contains(c.logged)) << log.dump();
        EXPECT_TRUE(filesIn(m_dir / m_lib).empty());
    }
}

TEST_F(MediaImport, UpperCaseExtensionsAreTakenAndVideosProbed)
{
    int probes = 0;
    const DurationProbe probe = [&](const fs::path&) {
        ++probes;
        return std::int64_t { 777 };
    };
    auto photo = MediaLibraryStore::prepareImport(m_dir / m_lib, source("PHOTO.JPG", "jpg"), probe, "");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->type, MediaType::Photo);
    EXPECT_EQ(photo->durationUs, 0);
    EXPECT_EQ(photo->uniqueId.substr(16), ".JPG"); // letter case of the source kept
    auto video = MediaLibraryStore::prepareImport(m_dir / m_lib, source("MOVIE.MOV", "mov"), probe, "requested.mov");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->uniqueId, "requested.mov");
    EXPECT_EQ(video->durationUs, 777);
    EXPECT_EQ(probes, 1);
}

TEST_F(MediaImport, AFileNameThatIsNotUtf8IsImportedSavedAndFoundAgain)
{
    const fs::path bad = source(std::string("bad\xFF") + "name.png", "not utf-8 name");
    ASSERT_TRUE(fs::exists(bad));
    LogCapture log;
    const auto results = importBatch(m_lib, { bad });
    ASSERT_TRUE(results[0]) << log.dump();
    EXPECT_TRUE(fs::exists(results[0]->filePath));
    EXPECT_EQ(results[0]->displayName, "bad\xEF\xBF\xBDname.png"); // U+FFFD
    // The saved file is valid JSON (the strict writer accepted it) and names the copy.
    ASSERT_TRUE(parseJsonFile(m_dir / "media_library.json").has_value());
    EXPECT_EQ(log.count("failed to write"), 0) << log.dump();
    MediaLibraryStore reloaded(m_dir, m_dir);
    reloaded.load({});
    const MediaFolder* lib = reloaded.findFolder(m_lib);
    ASSERT_TRUE(lib && lib->assets.size() == 1u);
    EXPECT_TRUE(fs::exists(lib->assets[0].filePath));
    EXPECT_EQ(readFile(lib->assets[0].filePath), "not utf-8 name");
}

TEST_F(MediaImport, ARecordTheJsonWriterRefusesIsAFailedSaveNotAnException)
{
    // Built-in records come from the owner: an id that is not UTF-8 must not throw out of save.
    LogCapture log;
    EXPECT_NO_THROW(m_store->ensureBuiltinAsset("default", "x\xFF.png", "x", m_dir / "x.png", MediaType::Photo, 1));
    EXPECT_TRUE(log.contains("[warning] MediaLibraryStore::save: failed to write media_library.json")) << log.dump();
    EXPECT_EQ(m_store->findFolder("default")->assets.size(), 1u); // memory keeps it
    EXPECT_TRUE(parseJsonFile(m_dir / "media_library.json").has_value()); // the previous file stays
}

} // namespace
} // namespace kx::test

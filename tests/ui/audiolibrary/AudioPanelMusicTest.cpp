// The Music branch over a scripted music client: pack list and track caches with their age rule,
// one fetch per pack in flight, downloads with progress and their failures.
#include "AudioPanelTestSupport.h"
#include "service/CloudMusicClient.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

using namespace kx;
using namespace kx::audio;

namespace {

// Records requests; the test answers them.
class ScriptedClient final : public CloudMusicClient {
public:
    using CloudMusicClient::CloudMusicClient;
    std::vector<PackListDone> listRequests;
    std::vector<std::pair<std::string, PackTracksDone>> trackRequests;
    std::vector<std::array<QString, 3>> downloads;

    void fetchPackList(QObject*, PackListDone done) override { listRequests.push_back(std::move(done)); }
    void fetchPackTracks(QObject*, const std::string& packId, PackTracksDone done) override
    {
        trackRequests.emplace_back(packId, std::move(done));
    }
    void startTrackDownload(const QString& id, const QString& url, const QString& dest) override
    {
        downloads.push_back({ id, url, dest });
    }
    void finish(const QString& id, bool ok) { emit trackDownloadFinished(id, ok, ok ? QString() : QStringLiteral("Download failed")); }
    void progress(const QString& id, int percent) { emit trackDownloadProgress(id, percent); }
};

struct MusicPanel {
    test::AudioPanelUnderTest base { true };
    test::TempDir cache;
    ScriptedClient* client = nullptr;
    std::int64_t clock = 1'000'000;
    std::unique_ptr<AudioPanelViewModel> vm;

    MusicPanel() { open(); }
    void open()
    {
        base.listTester.reset();
        base.navTester.reset();
        base.vm.reset();
        vm.reset();
        AudioPanelOptions options = base.options();
        options.musicCacheDir = cache.path();
        options.nowSeconds = [this] { return clock; };
        options.makeCloudClient = [this](QObject* parent) { return client = new ScriptedClient(parent); };
        vm = std::make_unique<AudioPanelViewModel>(nullptr, nullptr, std::move(options));
    }
    AudioPanelViewModel* operator->() const { return vm.get(); }
};

CloudMusicTrack track(const std::string& md5, const std::string& title, const std::string& url)
{
    CloudMusicTrack t;
    t.md5 = md5;
    t.title = title;
    t.downloadUrl = url;
    t.durationUs = 30'000'000;
    return t;
}

} // namespace

TEST(AudioMusic, FetchedPacksAreSortedCachedAndTheirTracksFetchedOnce)
{
    test::IsolatedUserFolders folders;
    MusicPanel panel;
    ASSERT_EQ(panel.client->listRequests.size(), 1u); // no cache: fetched at start
    panel->refreshMusicListIfNeeded(); // in flight: no second request
    EXPECT_EQ(panel.client->listRequests.size(), 1u);
    panel.client->listRequests[0]({ { "b", "Beta", 2 }, { "a", "Alpha", 1 }, { "c", "Gamma", 2 } }, true);
    ASSERT_EQ(panel->musicPacks().size(), 3u);
    EXPECT_EQ(panel->musicPacks()[0].folderId, "folder-a");
    EXPECT_EQ(panel->musicPacks()[1].folderId, "folder-b"); // equal keys keep the service's order
    EXPECT_EQ(panel->musicPacks()[2].folderId, "folder-c");
    ASSERT_EQ(panel.client->trackRequests.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(panel->musicListCachePath()));
    EXPECT_TRUE(panel->navModel()->rows()[1].expandable);

    // Selecting a pack whose tracks are still on their way asks nothing more.
    panel->selectNode(QStringLiteral("folder-a"));
    EXPECT_EQ(panel.client->trackRequests.size(), 3u);
    panel.client->trackRequests[0].second(
        { track("m1", "Song", "https://h/item/5/song.ogg"), track("../evil", "Bad", "https://h/x.mp3") }, true);
    ASSERT_EQ(panel->listModel()->rowCount(), 2);
    const AudioAsset* song = panel->findAsset("folder-a,m1");
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->filePath, panel->musicCacheDir() / "downloads" / "folder-a,m1.ogg");
    EXPECT_TRUE(panel->findAsset("folder-a,../evil")->filePath.empty()); // never a path outside the cache
    EXPECT_TRUE(std::filesystem::exists(panel->musicPackCachePath("a")));
    EXPECT_TRUE(panel->musicPackCachePath("..").empty());
}

TEST(AudioMusic, CachedListIsShownAndRefetchedOnlyWhenADayOld)
{
    test::IsolatedUserFolders folders;
    MusicPanel panel;
    panel.client->listRequests[0]({ { "a", "Alpha", 1 } }, true);
    panel.client->trackRequests[0].second({ track("m1", "Song", "https://h/item/5/song.mp3") }, true);
    const struct {
        std::int64_t age;
        std::size_t requests;
    } cases[] = { { 86'399, 0u }, { 86'400, 1u } };
    const std::int64_t fetchedAt = panel.clock;
    for (const auto& c : cases) {
        panel.clock = fetchedAt + c.age;
        panel.open(); // a restart
        EXPECT_EQ(panel.client->listRequests.size(), c.requests) << c.age;
        ASSERT_EQ(panel->musicPacks().size(), 1u); // shown from the cache at once
        EXPECT_TRUE(panel->musicPacks()[0].assets.empty());
    }
    // A failed refetch keeps the cached branch; the pack's tracks come from their cache.
    test::LogCapture log;
    panel.client->listRequests[0]({}, false);
    EXPECT_EQ(log.count("refreshMusicListIfNeeded failed, keeping cached Music branch"), 1);
    EXPECT_EQ(panel->musicPacks().size(), 1u);
    panel->selectNode(QStringLiteral("folder-a"));
    EXPECT_EQ(panel.client->trackRequests.size(), 0u);
    EXPECT_EQ(panel->listModel()->rowCount(), 1);
    EXPECT_EQ(panel->findAsset("folder-a,m1")->downloadUrl, "https://h/item/5/song.mp3");
}

TEST(AudioMusic, DamagedCachesReadAsAbsent)
{
    test::IsolatedUserFolders folders;
    test::TempDir cache;
    for (const char* text : { "", "not json", "[1]", R"({"fetchedAt":"x","packs":{}})" }) {
        std::ofstream(cache.path() / "pack-list.json") << text;
        MusicPanel panel;
        std::filesystem::copy_file(cache.path() / "pack-list.json", panel.cache.path() / "pack-list.json",
            std::filesystem::copy_options::overwrite_existing);
        panel.open();
        EXPECT_TRUE(panel->musicPacks().empty()) << text;
        EXPECT_EQ(panel.client->listRequests.size(), 1u) << text;
    }
}

TEST(AudioMusic, DownloadsShowProgressAndFailuresClearOnlyThePlayingId)
{
    test::IsolatedUserFolders folders;
    MusicPanel panel;
    panel.client->listRequests[0]({ { "a", "Alpha", 1 } }, true);
    panel.client->trackRequests[0].second(
        { track("m1", "Song", "https://h/item/5/song.mp3"), track("m2", "Other", "https://h/item/6/o.mp3") }, true);
    panel->selectNode(QStringLiteral("folder-a"));
    const QString id = QStringLiteral("folder-a,m1");
    const int row = panel->listModel()->indexOf(id);

    panel->selectRow(id);
    ASSERT_EQ(panel.client->downloads.size(), 1u);
    EXPECT_EQ(panel.client->downloads[0][2], toQString(panel->findAsset("folder-a,m1")->filePath));
    EXPECT_EQ(panel->playingId(), id);
    EXPECT_EQ(panel->listModel()->data(panel->listModel()->index(row), AudioListModel::DownloadProgressRole).toInt(), 0);
    EXPECT_TRUE(panel->assetFileUrl(id).isEmpty());
    panel->selectRow(id); // a second start is ignored
    EXPECT_EQ(panel.client->downloads.size(), 1u);
    panel.client->progress(id, 55);
    EXPECT_EQ(panel->listModel()->data(panel->listModel()->index(row), AudioListModel::DownloadProgressRole).toInt(), 55);

    panel.client->finish(id, false);
    EXPECT_TRUE(panel->playingId().isEmpty());
    EXPECT_EQ(panel->playingName(), QStringLiteral("Song"));
    EXPECT_EQ(panel->listModel()->data(panel->listModel()->index(row), AudioListModel::DownloadProgressRole).toInt(), -1);

    // A later success makes the row downloaded.
    panel->selectRow(id);
    ASSERT_EQ(panel.client->downloads.size(), 2u);
    std::filesystem::create_directories(panel->musicCacheDir() / "downloads");
    std::ofstream(toFsPath(panel.client->downloads[1][2])) << "mp3";
    panel.client->finish(id, true);
    EXPECT_TRUE(panel->listModel()->data(panel->listModel()->index(row), AudioListModel::DownloadedRole).toBool());
    EXPECT_EQ(panel->playingId(), id);
    EXPECT_FALSE(panel->assetFileUrl(id).isEmpty());
}

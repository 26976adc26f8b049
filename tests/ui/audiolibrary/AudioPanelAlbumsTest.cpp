// The audio panel's albums and imports: first-run albums, create/rename/delete with name
// conflicts, removal, imports with progress, routing by duration and video hand-off.
#include "AudioPanelTestSupport.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"

#include <QDesktopServices>
#include <QSettings>
#include <QSignalSpy>
#include <QUrl>

using namespace kx;
using namespace kx::audio;
using kx::test::AudioPanelUnderTest;

namespace {

// Audio-only mp3 of the given length, copied under `name` into `dir`.
QString stageAudio(const std::filesystem::path& dir, const std::string& name, double seconds)
{
    test::ClipSpec spec;
    spec.video = false;
    spec.container = "mp3";
    spec.audioCodec = "libmp3lame";
    spec.durationSec = seconds;
    const std::filesystem::path target = dir / name;
    std::filesystem::copy_file(test::makeClip(spec), target, std::filesystem::copy_options::overwrite_existing);
    return toQString(target);
}

} // namespace

TEST(AudioAlbums, CreateRenameAndDeleteWithNameConflicts)
{
    test::IsolatedUserFolders folders;
    AudioPanelUnderTest panel;
    QSignalSpy conflict(panel.vm.get(), &AudioPanelViewModel::nameConflict);

    panel->createAlbum(QStringLiteral("yourmusic"), QStringLiteral("  my music "));
    EXPECT_EQ(conflict.size(), 1);
    EXPECT_EQ(panel->store().yourMusic().size(), 2u);
    {
        test::LogCapture log;
        panel->createAlbum(QStringLiteral("music"), QStringLiteral("x"));
        EXPECT_EQ(log.count("AudioPanelViewModel::createAlbum: 'music' is not a user-album branch"), 1);
    }
    panel->createAlbum(QStringLiteral("yoursoundfx"), QStringLiteral(" Rain "));
    const std::string rain = panel.albumId(AudioBranch::YourSoundFx, "Rain");
    ASSERT_FALSE(rain.empty());
    EXPECT_EQ(panel->selectedNodeId().toStdString(), rain);
    EXPECT_TRUE(panel->importVisible());
    EXPECT_EQ(panel->emptyText(), QStringLiteral("Import Music"));
    EXPECT_TRUE(panel.navIds().contains(QString::fromStdString(rain)));

    const std::string myMusic = panel.albumId(AudioBranch::YourMusic, "My Music");
    panel->renameFolder(QString::fromStdString(myMusic), QStringLiteral("my music")); // letter case only
    EXPECT_EQ(panel->findCustomFolder(myMusic)->displayName, "my music");
    panel->renameFolder(QString::fromStdString(myMusic), QStringLiteral("My Effect")); // other branch only
    EXPECT_EQ(panel->findCustomFolder(myMusic)->displayName, "My Effect");
    panel->renameFolder(QString::fromStdString(myMusic), QStringLiteral("extracted FROM video"));
    EXPECT_EQ(conflict.size(), 2);
    EXPECT_EQ(panel->findCustomFolder(myMusic)->displayName, "My Effect");

    // Deleting another album keeps the selection; deleting the selected one goes to favourites.
    QSignalSpy selection(panel.vm.get(), &AudioPanelViewModel::selectionChanged);
    panel->deleteFolder(QString::fromStdString(myMusic));
    EXPECT_EQ(panel->selectedNodeId().toStdString(), rain);
    EXPECT_EQ(selection.size(), 0);
    panel->deleteFolder(QString::fromStdString(rain));
    EXPECT_EQ(panel->selectedNodeId(), QStringLiteral("favorites"));
    EXPECT_EQ(selection.size(), 1);
    EXPECT_EQ(QSettings().value(AudioPanelViewModel::kLastNodeKey).toString(), QStringLiteral("favorites"));

    // Creating in the selected branch needs a user branch or album.
    test::LogCapture log;
    panel->createFolderInSelectedBranch(QStringLiteral("Loose"));
    EXPECT_EQ(log.count("AudioPanelViewModel::createFolderInSelectedBranch: not a custom branch"), 1);
    panel->selectNode(QStringLiteral("yourmusic"));
    panel->createFolderInSelectedBranch(QStringLiteral("Loose"));
    EXPECT_FALSE(panel.albumId(AudioBranch::YourMusic, "Loose").empty());
    EXPECT_EQ(panel->selectedNodeId(), QStringLiteral("yourmusic"));
}

TEST(AudioAlbums, ImportFilesRemoveAndOpenFolder)
{
    test::IsolatedUserFolders folders;
    test::TempDir staging;
    AudioPanelUnderTest panel;
    const std::string album = panel.albumId(AudioBranch::YourMusic, "My Music");
    panel->selectNode(QString::fromStdString(album));
    const QString song = stageAudio(staging.path(), "song.mp3", 2.0);
    const QString text = toQString(staging.path() / "notes.txt");
    std::ofstream(toFsPath(text)) << "not audio";
    panel.probe->durations["song.mp3"] = 2'000'000;

    test::UrlRecorder opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    panel->showFolderInExplorer(QString::fromStdString(album)); // empty album: its media folder is made
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(toFsPath(opened.urls[0].toLocalFile())));

    QSignalSpy list(panel.vm.get(), &AudioPanelViewModel::listChanged);
    panel->importToSelectedFolder({ song, text });
    EXPECT_EQ(panel->pendingImportCount(), 2);
    ASSERT_TRUE(test::spinUntil([&] { return panel->pendingImportCount() == 0; }));
    EXPECT_EQ(panel.log->batches, std::vector<int>({ 2 }));
    EXPECT_EQ(panel.log->done, std::vector<QString>({ song }));
    EXPECT_EQ(panel.log->failed, std::vector<QString>({ text }));
    EXPECT_EQ(list.size(), 1); // one refresh for the whole batch
    ASSERT_EQ(panel->listModel()->rowCount(), 1);
    const AudioAsset entry = panel->listModel()->assets()[0];
    EXPECT_TRUE(entry.removable);
    EXPECT_EQ(panel->listModel()->data(panel->listModel()->index(0), AudioListModel::CustomRole).toBool(), true);

    panel->showFolderInExplorer(QString::fromStdString(album)); // now the folder of the first entry
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(toFsPath(opened.urls[1].toLocalFile()), entry.filePath.parent_path());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    // Catalogue sounds are not removable; removing the loaded entry closes the mini player.
    {
        test::LogCapture log;
        panel->removeAsset(QStringLiteral("folder-1,rain.mp3"));
        EXPECT_EQ(log.count("AudioPanelViewModel::removeAsset: not a removable asset: folder-1,rain.mp3"), 1);
    }
    const QString id = QString::fromStdString(entry.uniqueId);
    panel->toggleFavorite(id);
    panel->selectRow(id);
    EXPECT_EQ(panel->listModel()->selectedId(), id);
    QSignalSpy player(panel.vm.get(), &AudioPanelViewModel::playerChanged);
    panel->removeAsset(id);
    EXPECT_EQ(player.size(), 1);
    EXPECT_TRUE(panel->playingId().isEmpty());
    EXPECT_EQ(panel->listModel()->rowCount(), 0);
    EXPECT_FALSE(panel->favorites().contains(entry.uniqueId));

    test::LogCapture log;
    panel->selectNode(QStringLiteral("favorites"));
    panel->importToSelectedFolder({ song });
    EXPECT_EQ(log.count("AudioPanelViewModel::importToSelectedFolder: no custom folder selected"), 1);
    panel->importToNode(QStringLiteral("userfolder-none"), { song });
    EXPECT_EQ(panel->pendingImportCount(), 0);
}

TEST(AudioAlbums, DurationRoutingSplitsAtFiveSeconds)
{
    test::IsolatedUserFolders folders;
    test::TempDir staging;
    AudioPanelUnderTest panel;
    const QString shortFile = stageAudio(staging.path(), "short.mp3", 1.0);
    const QString longFile = stageAudio(staging.path(), "long.mp3", 1.2);
    panel.probe->durations["short.mp3"] = 4'999'999;
    panel.probe->durations["long.mp3"] = 5'000'000;

    panel->importAutoRoutedByDuration({ shortFile, longFile });
    ASSERT_TRUE(test::spinUntil([&] { return panel->pendingRoutingCount() == 0 && panel->pendingImportCount() == 0; }));
    const std::string soundAlbum = panel.albumId(AudioBranch::YourSoundFx, "New Album");
    const std::string musicAlbum = panel.albumId(AudioBranch::YourMusic, "New Album");
    ASSERT_FALSE(soundAlbum.empty());
    ASSERT_FALSE(musicAlbum.empty());
    ASSERT_EQ(panel->findCustomFolder(soundAlbum)->assets.size(), 1u);
    EXPECT_EQ(panel->findCustomFolder(soundAlbum)->assets[0].kind, AudioKind::SoundEffect);
    ASSERT_EQ(panel->findCustomFolder(musicAlbum)->assets.size(), 1u);
    EXPECT_EQ(panel->selectedNodeId(), QStringLiteral("favorites")); // both branches: selection kept
    EXPECT_TRUE(panel.navIds().contains(QString::fromStdString(soundAlbum)));
    EXPECT_TRUE(panel.navIds().contains(QString::fromStdString(musicAlbum)));

    // An unreadable file goes to Your Music's album, reused by name, and that album is selected.
    const QString unknown = stageAudio(staging.path(), "unknown.mp3", 1.5); // other content
    panel->importAutoRoutedByDuration({ unknown });
    ASSERT_TRUE(test::spinUntil([&] { return panel->pendingRoutingCount() == 0 && panel->pendingImportCount() == 0; }));
    EXPECT_EQ(panel->selectedNodeId().toStdString(), musicAlbum);
    EXPECT_EQ(panel->findCustomFolder(musicAlbum)->assets.size(), 2u);
    EXPECT_EQ(panel->store().yourMusic().size(), 3u);
}

TEST(AudioAlbums, VideoFilesAreAnnouncedAndStillImported)
{
    test::IsolatedUserFolders folders;
    test::TempDir staging;
    AudioPanelUnderTest panel;
    test::ClipSpec spec;
    spec.container = "mov";
    const QString movie = toQString(staging.path() / "clip.mov");
    std::filesystem::copy_file(test::makeClip(spec), toFsPath(movie));
    QSignalSpy videos(panel.vm.get(), &AudioPanelViewModel::videoFilesImported);
    const std::string album = panel.albumId(AudioBranch::YourMusic, "My Music");
    panel->importToNode(QString::fromStdString(album), { movie });
    ASSERT_EQ(videos.size(), 1);
    EXPECT_EQ(videos[0][0].toStringList(), QStringList({ movie }));
    ASSERT_TRUE(test::spinUntil([&] { return panel->pendingImportCount() == 0; }));
    EXPECT_EQ(panel->findCustomFolder(album)->assets.size(), 1u);
}

// Imports into the media library (routing, progress, one list rebuild per idle point) and the
// hand-off of library assets to the timeline.
#include "MediaPanelImportSupport.h"
#include "session/EditorSession.h"
#include "session/ImportProgressTracker.h"
#include "utils/DebugSwitches.h"

#include <QSignalSpy>
#include <QDateTime>
#include <QThreadPool>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

TEST(MediaPanelImport, ProgressPerFileAndOneRebuildAtTheEnd)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    ImportedFiles files = stageFixtures();
    const std::string library = firstUserLibrary(panel);
    panel->selectNode(QString::fromStdString(library));
    QSignalSpy list(panel.vm.get(), &media::MediaPanelViewModel::listChanged);
    const auto before = QDateTime::currentMSecsSinceEpoch();
    panel->importToSelectedFolder({ files.photo, files.text, files.video });
    EXPECT_EQ(panel->pendingImportCount(), 3);
    ASSERT_TRUE(spinUntil([&] { return panel->pendingImportCount() == 0; }));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(panel.log->batches, std::vector<int>({ 3 }));
    EXPECT_EQ(panel.log->done, std::vector<QString>({ files.photo, files.video }));
    EXPECT_EQ(panel.log->failed, std::vector<QString>({ files.text }));
    ASSERT_EQ(panel.gridIds().size(), 2);
    const media::MediaAsset* photo = findByName(panel, "photo.jpg");
    const media::MediaAsset* video = findByName(panel, "clip.mp4");
    ASSERT_TRUE(photo && video);
    EXPECT_GE(photo->addedAtMs, before);
    EXPECT_EQ(video->addedAtMs, photo->addedAtMs + 2);
    EXPECT_FALSE(photo->favorite);
    EXPECT_EQ(video->type, media::MediaType::Video);
    EXPECT_NEAR(static_cast<double>(video->durationUs), 2e6, 1e5);
    EXPECT_EQ(video->filePath.parent_path(), panel->libraryRoot() / library);
    EXPECT_EQ(panel->gridModel()->data(panel->gridModel()->index(1), media::MediaGridModel::DurationLabelRole),
        QStringLiteral("0:02"));
}

TEST(MediaPanelImport, OverlappingBatchesRebuildOnceAndOtherFoldersNotAtAll)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    ImportedFiles files = stageFixtures();
    const std::string library = firstUserLibrary(panel);
    panel->selectNode(QString::fromStdString(library));
    QSignalSpy list(panel.vm.get(), &media::MediaPanelViewModel::listChanged);
    panel->importToSelectedFolder({ files.photo });
    panel->importToSelectedFolder({ files.video, files.text });
    ASSERT_TRUE(spinUntil([&] { return panel->pendingImportCount() == 0; }));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(panel.gridIds().size(), 2);

    panel->createLibrary("Elsewhere");
    const QString elsewhere = panel->selectedNodeId();
    panel->selectNode(QString::fromStdString(library));
    list.clear();
    panel->importToFolder(elsewhere, { files.photo });
    ASSERT_TRUE(spinUntil([&] { return panel->pendingImportCount() == 0; }));
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(panel->store().findFolder(elsewhere.toStdString())->assets.size(), 1u);

    // A batch that commits nothing does not rebuild either.
    panel->importToSelectedFolder({ files.text });
    ASSERT_TRUE(spinUntil([&] { return panel->pendingImportCount() == 0; }));
    EXPECT_EQ(list.count(), 0);
}

TEST(MediaPanelImport, RoutingOfTheEntryPoints)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    ImportedFiles files = stageFixtures();

    // Into the Favorite view: the favourite folder, flagged, shown there after the batch.
    panel->importToSelectedFolder({ files.photo });
    ASSERT_TRUE(spinUntil([&] { return panel->pendingImportCount() == 0; }));
    EXPECT_EQ(panel->store().findFolder("favorite")->assets.size(), 1u);
    EXPECT_EQ(panel.gridIds().size(), 1);
    EXPECT_TRUE(findByName(panel, "photo.jpg")->favorite);

    // Video files passed on by the audio panel while the Default library is shown: favourites,
    // without a progress dialog.
    panel->selectNode("default");
    panel.log->batches.clear();
    panel->importVideoFilesFromAudio({ files.video });
    ASSERT_TRUE(spinUntil([&] { return panel->pendingImportCount() == 0; }));
    EXPECT_TRUE(panel.log->batches.empty());
    const media::MediaAsset* video = findByName(panel, "clip.mp4");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->folderId, "favorite");
    EXPECT_TRUE(video->favorite);

    // A folder that does not exist: nothing started, nothing counted.
    EXPECT_FALSE(panel->importPathsToFolder("userlib-gone", { files.photo }, false, true));
    EXPECT_EQ(panel->pendingImportCount(), 0);
    EXPECT_TRUE(panel.log->batches.empty());
    EXPECT_FALSE(panel->importPathsToFolder("favorite", {}, false, true));
    panel->importToNode("default", { files.photo }); // read-only: committed nowhere, reported done
    ASSERT_TRUE(spinUntil([&] { return panel->pendingImportCount() == 0; }));
    EXPECT_EQ(panel->store().findFolder("default")->assets.size(), 10u);
}

TEST(MediaPanelImport, ResultsArrivingAfterTheViewModelIsGoneAreDropped)
{
    IsolatedUserFolders user;
    ImportedFiles files = stageFixtures();
    {
        PanelUnderTest panel;
        panel->importToFolder(QString::fromStdString(firstUserLibrary(panel)), { files.photo, files.video });
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    SUCCEED(); // nothing touched the destroyed view model (the sanitizer build checks)
}

TEST(MediaPanelTimeline, AddToTimelineAndDragUrls)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    const ImportedFiles files = importFixtures(panel);
    const media::MediaAsset* photo = findByName(panel, "photo.jpg");
    const media::MediaAsset* video = findByName(panel, "clip.mp4");
    ASSERT_TRUE(photo && video);
    panel.log->insertionMs = 1234;
    panel->addToTimeline(QString::fromStdString(video->uniqueId));
    panel->addToTimeline(QString::fromStdString(photo->uniqueId));
    panel->addToTimeline("missing");
    ASSERT_EQ(panel.log->inserts.size(), 2u);
    EXPECT_TRUE(panel.log->inserts[0].video);
    EXPECT_EQ(toFsPath(panel.log->inserts[0].path), video->filePath);
    EXPECT_EQ(panel.log->inserts[0].insertionMs, 1234);
    EXPECT_FALSE(panel.log->inserts[1].video);
    EXPECT_EQ(panel.log->inserts[1].trackUuid, QString());
    EXPECT_EQ(panel.log->inserts[1].insertionMs, 1234);

    const QStringList urls = panel->assetFileUrls(
        { QString::fromStdString(photo->uniqueId), "missing", QString::fromStdString(video->uniqueId) });
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(QUrl(urls[0]).toLocalFile(), toQString(photo->filePath));
    EXPECT_TRUE(urls[1].startsWith(QStringLiteral("file:///")));
    EXPECT_EQ(panel->assetFileUrl("missing"), QString());
}

TEST(MediaPanelImport, AudioOnlyPathsAndTheDialogFilter)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    struct Case {
        const char* path;
        bool audioOnly;
    };
    const Case cases[] = { { "/m/a.mp3", true }, { "/m/c.MP3", true }, { "/m/c.mp4", false }, { "/m/b.jpg", false },
        { "/m/v.opus", true }, { "/m/song", false }, { "/m/.wav", false }, { "/m/x.tar.flac", true },
        { "/m/clip.webm", false }, { "/m/a.mp3/", false } };
    for (const Case& c : cases)
        EXPECT_EQ(panel->isAudioOnlyPath(QString::fromLatin1(c.path)), c.audioOnly) << c.path;
    const QStringList filters = panel->importNameFilters();
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Video & Image Files (*.mp4 *.mov")));
    EXPECT_TRUE(filters[0].endsWith(QStringLiteral("*.rw2 *.dng)")));
}

TEST(MediaPanelCovers, RealCoversFitTheBox)
{
    IsolatedUserFolders user;
    auto options = testOptions();
    options.thumbDecoder = nullptr; // the program's own decoding
    PanelUnderTest panel(options);
    const ImportedFiles files = importFixtures(panel);
    panel->selectNode(QString::fromStdString(files.library));
    ASSERT_TRUE(spinUntil([&] { return panel->pendingThumbCount() == 0; }));
    for (const char* name : { "photo.jpg", "clip.mp4" }) {
        const media::MediaAsset* a = findByName(panel, name);
        ASSERT_NE(a, nullptr);
        ASSERT_FALSE(a->thumbPath.empty()) << name;
        QImage cover(toQString(a->thumbPath));
        ASSERT_FALSE(cover.isNull()) << name;
        EXPECT_EQ(cover.width(), 240) << name; // 4:3 sources fitted into 240 x 240
        EXPECT_EQ(cover.height(), 180) << name;
    }
}

// The real session: progress reaches its tracker, and with thumbnails counted in the progress a
// library batch still ends (library items have no timeline thumbnail).
TEST(MediaPanelWithSession, ImportProgressEndsAlsoWhenThumbnailsCount)
{
    IsolatedUserFolders user;
    ImportedFiles files = stageFixtures();
    for (bool withThumbnails : { false, true }) {
        SCOPED_TRACE(withThumbnails);
        debug::switches().importProgressIncludesThumbnails.set(withThumbnails);
        EditorSession session(nullptr);
        media::MediaPanelViewModel panel(&session);
        ImportProgressTracker* tracker = session.importProgressTracker();
        ASSERT_NE(tracker, nullptr);
        std::string library;
        for (const auto& folder : panel.store().folders())
            if (!folder.builtin)
                library = folder.folderId;
        panel.importToFolder(QString::fromStdString(library), { files.photo, files.text });
        EXPECT_TRUE(tracker->active());
        ASSERT_TRUE(spinUntil([&] { return panel.pendingImportCount() == 0; }));
        EXPECT_FALSE(tracker->active());
        EXPECT_EQ(tracker->doneCount(), 1);
        EXPECT_EQ(tracker->failedCount(), 1);
        EXPECT_EQ(panel.store().findFolder(library)->assets.size(), 1u);
    }
    debug::switches().importProgressIncludesThumbnails.reset();
}

} // namespace
} // namespace kx::test

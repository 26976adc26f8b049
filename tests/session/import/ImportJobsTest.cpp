// The import jobs end to end: a dropped video's placeholder, the probe and the copy applied to it,
// the failures that remove it again, cancelling, the three-job limit, and closing the project or
// the session while jobs run.
#include "ImportFixture.h"

#include "core/media/MediaSourceReader.h"
#include "project/assets/ImportAsset.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>

#include <set>

namespace kx::test {
namespace {

MediaSourceReader::Info probe(const std::filesystem::path& file)
{
    MediaSourceReader reader;
    EXPECT_EQ(reader.open(file.string()), 0);
    return reader.info();
}

std::set<std::string> filesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    // Top level only: the atlas keeps its sidecars in a folder of its own.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file())
            names.insert(e.path().filename().string());
    return names;
}

TEST_F(ImportTest, DroppedVideoBecomesTheHashedCopyWithProbedLengthAndRotation)
{
    open([](ProjectBuilder& b) { b.main({ kSecond }); });
    const auto source = clip(1.5, 90);
    const MediaSourceReader::Info info = probe(source);
    ASSERT_GT(info.durationUs, 0);
    ASSERT_EQ(info.rotationDeg, 90);

    // Dropped at the start: the placeholder is there in the same turn, 2 s long, pushing m0.
    const QString uuid = importer().addVideoSlice(q(source), 0);
    ASSERT_FALSE(uuid.isEmpty());
    const VideoSlice* placeholder = slice(uuid);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->displayDurationUs, ImportController::kPlaceholderLengthUs);
    EXPECT_EQ(placeholder->mediaInfo.imagePath, source.string());
    EXPECT_EQ(placeholder->mediaInfo.type, media_type::Video);
    EXPECT_EQ(project().findVideoSlice("m0")->startTimeUs, ImportController::kPlaceholderLengthUs);
    EXPECT_EQ(session->selectedClipId(), uuid);

    ASSERT_TRUE(waitIdle());
    const VideoSlice* done = slice(uuid);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->displayDurationUs, info.durationUs);
    EXPECT_EQ(done->mediaInfo.durationUs, info.durationUs);
    EXPECT_EQ(done->rotation, 1);
    // Displayed size: coded 320 x 240 turned a quarter.
    EXPECT_EQ(done->mediaInfo.imageWidth, 240);
    EXPECT_EQ(done->mediaInfo.imageHeight, 320);
    EXPECT_TRUE(done->mediaInfo.hasAudio);
    EXPECT_EQ(done->mediaInfo.videoCodecName, "h264");
    // m0 follows the real length.
    EXPECT_EQ(project().findVideoSlice("m0")->startTimeUs, info.durationUs);

    // The slice points at the hashed copy, byte for byte the source.
    const std::filesystem::path copy = done->mediaInfo.imagePath;
    EXPECT_EQ(copy.parent_path(), assetDir());
    EXPECT_EQ(copy.filename().string(), contentHashFileName(source));
    EXPECT_EQ(copy.stem().string().size(), 16u);
    EXPECT_EQ(readFile(copy), readFile(source));

    // The media identifier is the SHA-256 of the file, computed in the background.
    QFile f(q(source));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string sha = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
    ASSERT_TRUE(waitFor([&] { return !slice(uuid)->mediaInfo.mediaIdentifier.empty(); }));
    EXPECT_EQ(slice(uuid)->mediaInfo.mediaIdentifier, sha);

    // One undo step removes the import and closes its room; redo brings it back.
    stack().undo();
    EXPECT_EQ(slice(uuid), nullptr);
    EXPECT_EQ(project().findVideoSlice("m0")->startTimeUs, 0);
    stack().redo();
    ASSERT_NE(slice(uuid), nullptr);
    EXPECT_EQ(project().findVideoSlice("m0")->startTimeUs, info.durationUs);
}

TEST_F(ImportTest, WithoutBackupTheSliceKeepsTheSourceAndAProvisionalKey)
{
    prefs->setBackupUsedMaterials(false);
    openEmpty();
    const auto source = clip(1.0);
    const QString uuid = importer().addVideoSlice(q(source));
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(slice(uuid), nullptr);
    EXPECT_EQ(slice(uuid)->mediaInfo.imagePath, source.string());
    EXPECT_TRUE(filesIn(assetDir()).count(contentHashFileName(source)) == 0);

    const std::string key = provisionalMediaKey(source);
    EXPECT_EQ(key.rfind(source.string() + "|" + std::to_string(std::filesystem::file_size(source)) + "|", 0), 0u);
    EXPECT_EQ(provisionalSourceKey(source), key);
    // Unreadable: the two keys differ on purpose.
    const auto missing = dir / "missing.mp4";
    EXPECT_EQ(provisionalSourceKey(missing), "");
    EXPECT_EQ(provisionalMediaKey(missing), missing.string() + "|0|-9223372036854775808");
}

TEST_F(ImportTest, FailuresRemoveThePlaceholderCountAndLeaveNothingHalfCopied)
{
    const auto good = clip(1.0);
    const auto textFile = dir / "notes.mp4";
    writeFile(textFile, "this is plain text, not a movie\n");
    const auto truncated = dir / "cut.mp4";
    writeFile(truncated, readFile(good).substr(0, 1500));
    const auto empty = dir / "empty.mp4";
    writeFile(empty, "");
    ClipSpec audioOnly;
    audioOnly.video = false;
    audioOnly.container = "m4a";
    const auto audio = makeClip(audioOnly);

    struct Case {
        const char* name;
        std::function<std::filesystem::path()> prepare;
        const char* reason;
    };
    const Case cases[] = {
        { "text renamed .mp4", [&] { return textFile; }, "probe-open-failed" },
        { "truncated", [&] { return truncated; }, "probe-open-failed" },
        { "zero bytes", [&] { return empty; }, "probe-open-failed" },
        { "audio only", [&] { return audio; }, "no-video-stream" },
        { "deleted while queued",
            [&] {
                const auto copy = dir / "vanishing.mp4";
                std::filesystem::copy_file(good, copy, std::filesystem::copy_options::overwrite_existing);
                return copy;
            },
            "probe-open-failed" },
        { "unwritable Asset folder",
            [&] {
                // A file where the folder should be: creating it fails even for a privileged user.
                std::filesystem::remove_all(assetDir());
                writeFile(assetDir(), "in the way");
                return good;
            },
            "copy-failed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<EditorSession>(prefs.get());
        TempDir projectDir("kx-import-fail");
        ASSERT_TRUE(createOpenProject(project(), projectDir.path()));
        ProjectBuilder b(project());
        b.main({ kSecond });
        b.apply();
        session->rebuildUuidIndex();
        const std::filesystem::path file = c.prepare();
        LogCapture log;
        const bool vanishing = std::string(c.name) == "deleted while queued";
        tracker().beginBatch(vanishing ? 4 : 1);
        std::vector<QString> blockers;
        if (vanishing) // three jobs in front, so this one waits in the queue
            for (int i = 0; i < 3; ++i)
                blockers.push_back(importer().addVideoSlice(q(good)));
        const QString uuid = importer().addVideoSlice(q(file), 0);
        ASSERT_FALSE(uuid.isEmpty());
        ASSERT_NE(slice(uuid), nullptr);
        if (vanishing) {
            EXPECT_EQ(importer().queuedImportJobs(), 1);
            std::filesystem::remove(file);
        }
        ASSERT_TRUE(waitIdle());

        EXPECT_EQ(slice(uuid), nullptr);
        EXPECT_EQ(project().findVideoSlice("m0")->startTimeUs, 0) << "the following slice moved back";
        EXPECT_EQ(tracker().failedCount(), 1);
        EXPECT_FALSE(tracker().active());
        EXPECT_TRUE(log.contains(c.reason));
        EXPECT_TRUE(log.contains("removing placeholder"));
        // Nothing half-copied: the Asset folder holds at most complete copies of good files.
        for (const std::string& name : filesIn(assetDir()))
            EXPECT_EQ(name, contentHashFileName(good));
        for (const QString& other : blockers)
            EXPECT_NE(slice(other), nullptr);
    }
}

TEST_F(ImportTest, AtMostThreeJobsRunAndCancelStopsTheQueuedOnes)
{
    open([](ProjectBuilder& b) { b.main({ kSecond }); });
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(clip(0.4 + 0.04 * i));
    int maxRunning = 0;
    int starts = 0;
    importer().setJobStartHook([&](int running) {
        maxRunning = std::max(maxRunning, running);
        ++starts;
    });

    tracker().beginBatch(static_cast<int>(files.size()));
    std::vector<QString> uuids;
    for (const auto& f : files)
        uuids.push_back(importer().addVideoSlice(q(f)));
    EXPECT_EQ(importer().runningImportJobs(), 3);
    EXPECT_EQ(importer().queuedImportJobs(), 5);
    tracker().cancel();
    EXPECT_FALSE(tracker().active());

    // A file imported after the cancel is not affected.
    const auto later = clip(0.7);
    const QString after = importer().addVideoSlice(q(later));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(maxRunning, 3);
    EXPECT_EQ(starts, 9);

    int removed = 0;
    for (std::size_t i = 0; i < uuids.size(); ++i) {
        const VideoSlice* s = slice(uuids[i]);
        if (!s) {
            ++removed;
            continue;
        }
        // A job past its check completed normally.
        EXPECT_EQ(std::filesystem::path(s->mediaInfo.imagePath).parent_path(), assetDir());
    }
    EXPECT_GE(removed, 5) << "every queued job reports its cancellation";
    ASSERT_NE(slice(after), nullptr);
    EXPECT_EQ(std::filesystem::path(slice(after)->mediaInfo.imagePath).parent_path(), assetDir());

    // The main track stays packed: m0 and the survivors follow each other without holes.
    std::int64_t end = 0;
    for (const auto& [uuid, start, length, gap] : mainLayout()) {
        EXPECT_EQ(start, end) << uuid;
        end = start + length;
    }
}

TEST_F(ImportTest, ResultsOfAClosedProjectAreDropped)
{
    open([](ProjectBuilder& b) { b.main({ kSecond }); });
    const auto source = clip(1.0);
    QSignalSpy settled(&importer(), &ImportController::importJobSettled);
    for (int i = 0; i < 4; ++i)
        importer().addVideoSlice(q(source));
    const std::uint64_t generation = importer().projectGeneration();
    session->closeProject();
    EXPECT_NE(importer().projectGeneration(), generation);
    EXPECT_EQ(importer().queuedImportJobs(), 0) << "the waiting job is dropped";

    // A new project opened meanwhile is never touched by the old jobs.
    TempDir other("kx-import-other");
    ASSERT_TRUE(createOpenProject(project(), other.path()));
    const PageState fresh = page();
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(waitFor([&] { return settled.count() == 3; }));
    for (const QList<QVariant>& args : settled)
        EXPECT_FALSE(args.at(1).toBool());
    EXPECT_EQ(importer().runningImportJobs(), 0) << "their slots are free again";
    EXPECT_EQ(page().videoTracks, fresh.videoTracks);
}

TEST_F(ImportTest, DestroyingTheSessionWhileJobsRunIsSafe)
{
    openEmpty();
    for (int i = 0; i < 3; ++i)
        importer().addVideoSlice(q(clip(1.0)));
    session.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST_F(ImportTest, RefusalsAddNothing)
{
    LogCapture log;
    EXPECT_TRUE(importer().addVideoSlice("/x.mp4").isEmpty());
    EXPECT_TRUE(log.contains("addVideoSlice: no open project"));
    EXPECT_TRUE(importer().addPhotoSlice("/x.png").isEmpty());
    openEmpty();
    // An overlay target in an empty project.
    EXPECT_TRUE(importer().addVideoSliceToTrack(q(clip(1.0)), "ov1", 0).isEmpty());
    EXPECT_TRUE(log.contains("addVideoSlice reject: project is empty"));
    EXPECT_TRUE(importer().addPhotoSliceToTrack("/x.png", "ov1", 0).isEmpty());
    EXPECT_EQ(importer().runningImportJobs(), 0);
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

TEST_F(ImportTest, TheSessionExposesTheImporterAndItsProgressToQml)
{
    openEmpty();
    auto* importerObject = session->property("importer").value<QObject*>();
    ASSERT_EQ(importerObject, &importer());
    QString uuid;
    const QString path = q(clip(1.0));
    ASSERT_TRUE(QMetaObject::invokeMethod(
        importerObject, "addVideoSlice", Q_RETURN_ARG(QString, uuid), Q_ARG(QString, path), Q_ARG(qint64, -1)));
    EXPECT_NE(slice(uuid), nullptr);
    auto* progress = session->property("importProgress").value<QObject*>();
    ASSERT_EQ(progress, &tracker());
    tracker().beginBatch(2);
    EXPECT_EQ(progress->property("totalCount").toInt(), 2);
    EXPECT_TRUE(progress->property("active").toBool());
    EXPECT_DOUBLE_EQ(progress->property("fraction").toDouble(), 0.0);
    ASSERT_TRUE(QMetaObject::invokeMethod(progress, "cancel"));
    EXPECT_FALSE(progress->property("active").toBool());
    ASSERT_TRUE(waitIdle());
}

} // namespace
} // namespace kx::test

// Photo imports and thumbnails: sizes of PNG, EXIF-turned JPEG, HEIC, DNG and SVG pictures, the
// 256-pixel thumbnails in the Thumb folder, the bake of missing photo thumbnails on open, the
// filmstrip atlas kicked off once per source file, and the back-fills and lookups.
#include "ImportFixture.h"

#include "../../core/photo/PhotoFixtureWriters.h"

#include "core/atlas/ThumbnailAtlasRegistry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QSignalSpy>

namespace kx::test {
namespace {
using namespace photo;

std::string sha256Of(const std::filesystem::path& file)
{
    QFile f(toQString(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

TEST_F(ImportTest, PhotosGetTheirDisplayedSizeAndA256Thumbnail)
{
    open([](ProjectBuilder& b) { b.main({ kSecond }); });
    const std::string jpeg = lavfiImageBytes(dir.path(), "base.jpg", "testsrc2=s=400x300");
    const auto exif = dir / "turned.jpg";
    writeFile(exif, withExifOrientation(jpeg, 6));
    const auto dng = dir / "camera.dng";
    DngSpec dngSpec;
    dngSpec.previewJpeg = lavfiImageBytes(dir.path(), "preview.jpg", "testsrc2=s=160x120");
    dngSpec.previewWidth = 160;
    dngSpec.previewHeight = 120;
    writeFile(dng, makeDng(dngSpec));
    const auto svg = dir / "shape.svg";
    writeFile(svg,
        "\xEF\xBB\xBF\n\n  <svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\">"
        "<rect width=\"120\" height=\"80\" fill=\"red\"/></svg>");
    const auto noSize = dir / "nosize.svg";
    writeFile(noSize, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\"></svg>");

    struct Case {
        const char* name;
        std::filesystem::path file;
        int width;
        int height;
    };
    const Case cases[] = {
        { "png", makeImage(320, 200, "png"), 320, 200 },
        { "jpeg turned by EXIF", exif, 300, 400 },
        { "heic", heifEncode(dir.path(), "photo", "testsrc2=s=256x128"), 256, 128 },
        { "dng", dng, 0, 0 }, // sized by the RAW path; checked below as positive
        { "svg with byte order mark", svg, 120, 80 },
        { "svg without a size", noSize, 1080, 1080 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uuid = importer().addPhotoSlice(q(c.file));
        ASSERT_FALSE(uuid.isEmpty());
        EXPECT_EQ(slice(uuid)->mediaInfo.type, media_type::Photo);
        EXPECT_EQ(slice(uuid)->mediaInfo.imageWidth, 0) << "sized by the job";
        ASSERT_TRUE(waitIdle());
        const VideoSlice* s = slice(uuid);
        ASSERT_NE(s, nullptr);
        if (c.width > 0) {
            EXPECT_EQ(s->mediaInfo.imageWidth, c.width);
            EXPECT_EQ(s->mediaInfo.imageHeight, c.height);
        } else {
            EXPECT_GT(s->mediaInfo.imageWidth, 0);
            EXPECT_GT(s->mediaInfo.imageHeight, 0);
        }
        EXPECT_EQ(std::filesystem::path(s->mediaInfo.imagePath).parent_path(), assetDir());
        EXPECT_EQ(readFile(s->mediaInfo.imagePath), readFile(c.file));
        const std::filesystem::path thumb = s->mediaInfo.imagePreviewPath;
        EXPECT_EQ(thumb, projectThumbDir(project().directory()) / (uuid.toStdString() + ".png"));
        const QImage image(q(thumb));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(std::max(image.width(), image.height()), ImportController::kThumbnailSize);
        EXPECT_EQ(s->mediaInfo.imagePreviewFrameCount, 1);
        ASSERT_TRUE(waitFor([&] { return !slice(uuid)->mediaInfo.mediaIdentifier.empty(); }));
        EXPECT_EQ(slice(uuid)->mediaInfo.mediaIdentifier, sha256Of(c.file));
    }

    // A broken picture: the slice goes, the track closes up, the tracker counts the failure.
    const auto broken = dir / "broken.png";
    writeFile(broken, "no picture here");
    tracker().beginBatch(1);
    const std::size_t before = page().videoTracks.front().items.size();
    const QString bad = importer().addPhotoSlice(q(broken));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(slice(bad), nullptr);
    EXPECT_EQ(page().videoTracks.front().items.size(), before);
    EXPECT_EQ(tracker().failedCount(), 1);
}

TEST_F(ImportTest, FillStyleOfNewSlices)
{
    open([](ProjectBuilder& b) { b.main({ 10 * kSecond }); });
    const QString png = q(makeImage(64, 48, "png"));
    struct Case {
        const char* pip;
        const char* media;
        std::string track;
        int mode;
        double scale;
    };
    const Case cases[] = {
        { "default", "fill", "ov1", scale_mode::Fit, 0.8 },
        { "fit", "fill", "ov1", scale_mode::Fit, 1.0 },
        { "fill", "fit", "ov1", scale_mode::Fill, 1.0 },
        { "default", "fit", "", scale_mode::Fit, 1.0 },
        { "default", "fill", "", scale_mode::Fill, 1.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pip) + "/" + c.media + "/" + c.track);
        prefs->setPipFillMode(c.pip);
        prefs->setMediaFillMode(c.media);
        const QString uuid = importer().addPhotoSliceToTrack(png, QString::fromStdString(c.track), 1000);
        ASSERT_FALSE(uuid.isEmpty());
        EXPECT_EQ(slice(uuid)->scaleMode, c.mode);
        EXPECT_DOUBLE_EQ(slice(uuid)->transform.scale, c.scale);
    }
    ASSERT_TRUE(waitIdle());
}

TEST_F(ImportTest, AtlasIsKickedOffOncePerSourceFile)
{
    openEmpty();
    const auto source = clip(1.0);
    ThumbnailAtlasRegistry* atlas = session->atlasRegistry();
    ASSERT_NE(atlas, nullptr);
    // Two slices of the same file: the second joins the first build.
    importer().applyImportThumbnailKickoff("s1", q(source), kSecond, 0, 0);
    importer().applyImportThumbnailKickoff("s2", q(source), kSecond, kSecond, 0);
    EXPECT_EQ(importer().pendingAssetHash("s1"), "s1");
    EXPECT_EQ(importer().pendingAssetHash("s2"), "s1");
    EXPECT_EQ(session->pendingAssetHash("s2"), "s1");
    EXPECT_EQ(importer().pendingBuildKeyOf("s2"), "s1");
    EXPECT_NE(atlas->stateFor("s1"), ThumbnailAtlasRegistry::Missing);
    EXPECT_EQ(atlas->stateFor("s2"), ThumbnailAtlasRegistry::Missing);

    // Another file starts its own build; a file without a provisional key always does.
    const auto other = clip(1.2);
    importer().applyImportThumbnailKickoff("s3", q(other), kSecond, 0, 0);
    EXPECT_EQ(importer().pendingAssetHash("s3"), "s3");
    importer().applyImportThumbnailKickoff("s4", q(dir / "gone.mp4"), kSecond, 0, 0);
    importer().applyImportThumbnailKickoff("s5", q(dir / "gone.mp4"), kSecond, 0, 0);
    EXPECT_EQ(importer().pendingAssetHash("s5"), "s5");

    // Forgetting members: only the last one releases the build key.
    EXPECT_EQ(importer().forgetPendingSlice("s1"), "");
    EXPECT_EQ(importer().forgetPendingSlice("s2"), "s1");
    EXPECT_EQ(importer().pendingAssetHash("s2"), "");
    EXPECT_EQ(importer().forgetPendingSlice("unknown"), "");
}

TEST_F(ImportTest, ImportedVideoRekeysItsProvisionalAtlas)
{
    openEmpty();
    const auto source = clip(1.0);
    QSignalSpy pending(session.get(), &EditorSession::pendingAssetHashChanged);
    const QString uuid = importer().addVideoSlice(q(source));
    ASSERT_TRUE(waitIdle());
    ThumbnailAtlasRegistry* atlas = session->atlasRegistry();
    const QString hash
        = QString::fromStdString(std::filesystem::path(slice(uuid)->mediaInfo.imagePath).stem().string());
    // Once the provisional build is ready it moves to the content hash and the slice stops waiting.
    ASSERT_TRUE(waitFor([&] { return atlas->stateFor(hash) == ThumbnailAtlasRegistry::Ready; }, 30000));
    EXPECT_EQ(importer().pendingAssetHash(uuid), "");
    EXPECT_EQ(importer().pendingBuildKeyOf(uuid), "");
    EXPECT_GE(pending.count(), 2);
}

TEST_F(ImportTest, PhotoThumbnailsMissingOnOpenAreBakedOnceAndSaved)
{
    std::filesystem::path folder;
    const auto png = makeImage(100, 50, "png");
    {
        ASSERT_TRUE(createOpenProject(project(), dir.path()));
        ProjectBuilder b(project());
        b.main({ kSecond });
        for (int i = 0; i < 3; ++i) {
            VideoSlice p;
            p.uuid = "p" + std::to_string(i);
            p.mediaInfo.type = media_type::Photo;
            p.mediaInfo.imagePath = png.string();
            p.startTimeUs = i * kSecond;
            p.displayDurationUs = kSecond;
            b.page().videoTracks[1].items.push_back(p);
        }
        b.applyAsEdit();
        folder = project().directory();
        session->closeProject();
    }
    QSignalSpy changed(session.get(), &EditorSession::clipChanged);
    session->openProject(q(folder));
    ASSERT_TRUE(session->hasProject());
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < 3; ++i)
            if (project().findVideoSlice("p" + std::to_string(i))->mediaInfo.imagePreviewPath.empty())
                return false;
        return !project().isDirty();
    }));
    for (int i = 0; i < 3; ++i) {
        const std::string preview = project().findVideoSlice("p" + std::to_string(i))->mediaInfo.imagePreviewPath;
        EXPECT_TRUE(std::filesystem::exists(preview));
    }
    // Each touched track is announced once.
    int trackAnnouncements = 0;
    for (const QList<QVariant>& args : changed)
        if (args.at(1).toInt() == -1 && args.at(3).toString() == "ov1")
            ++trackAnnouncements;
    EXPECT_EQ(trackAnnouncements, 1);

    // Re-opening finds them and bakes nothing.
    const std::string before = project().findVideoSlice("p0")->mediaInfo.imagePreviewPath;
    session->closeProject();
    session->openProject(q(folder));
    EXPECT_TRUE(importer().photosWithoutPreview().empty());
    EXPECT_EQ(project().findVideoSlice("p0")->mediaInfo.imagePreviewPath, before);
}

TEST_F(ImportTest, LookupsAndAudioBackfill)
{
    ClipSpec silent;
    silent.audio = false;
    const auto mute = makeClip(silent);
    const auto withAudio = clip(1.0);
    open([&](ProjectBuilder& b) {
        b.main({ kSecond, kSecond });
        b.page().videoTracks[0].items[0].mediaInfo.imagePath = withAudio.string();
        b.page().videoTracks[0].items[1].mediaInfo.imagePath = mute.string();
        b.page().videoTracks[0].items[0].mediaInfo.hasAudio = false;
        b.page().videoTracks[0].items[1].mediaInfo.hasAudio = false;
        VideoSlice p;
        p.uuid = "photo";
        p.mediaInfo.type = media_type::Photo;
        p.mediaInfo.imagePath = "/pictures/a.png";
        p.startTimeUs = 500000;
        p.displayDurationUs = kSecond;
        b.page().videoTracks[1].items.push_back(p);
    });
    ASSERT_FALSE(project().findVideoSlice("m0")->mediaInfo.hasAudio);
    importer().ensureSliceAudioProbed("m0");
    EXPECT_TRUE(project().findVideoSlice("m0")->mediaInfo.hasAudio);
    importer().ensureSliceAudioProbed("m1");
    EXPECT_FALSE(project().findVideoSlice("m1")->mediaInfo.hasAudio);

    EXPECT_EQ(importer().activePhotoAssetPathAt(500), "/pictures/a.png");
    EXPECT_EQ(importer().activePhotoAssetPathAt(1499), "/pictures/a.png");
    EXPECT_EQ(importer().activePhotoAssetPathAt(1500), "") << "the end belongs to what follows";
    EXPECT_EQ(importer().placeholderHeroContentHash(""), "");
    importer().setPlaceholderHeroContentHash("x", "abc");
    EXPECT_EQ(importer().placeholderHeroContentHash("x"), "abc");
}

} // namespace
} // namespace kx::test

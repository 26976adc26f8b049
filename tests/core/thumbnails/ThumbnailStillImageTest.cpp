// Still images through the extractor: EXIF orientation, the decoder chain for HEIC/HEIF, camera
// RAW and misnamed files, SVG, animated images and bad input.
#include "core/thumbnails/ThumbnailExtractor.h"

#include "core/photo/PhotoFixtureWriters.h"
#include "core/thumbnails/ThumbnailTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kx::ThumbnailExtractor;
using kx::test::LogCapture;
using kx::test::readFile;
using kx::test::writeFile;
using kx::test::thumbs::quadrants;
using namespace kx::test::photo;

class ThumbnailStill : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<kx::test::TempDir>("kx-thumb-still");
        s_jpeg = lavfiImageBytes(s_dir->path(), "quad.jpg", quadrantLavfi(64, 32));
        s_heicWithThumb = heifEncode(s_dir->path(), "thumb", quadrantLavfi(128, 64), { "-t", "32" });
        s_dngPreview = lavfiImageBytes(s_dir->path(), "preview.jpg", quadrantLavfi(320, 240));
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static QString write(const std::string& name, const std::string& bytes)
    {
        const auto path = s_dir->path() / name;
        writeFile(path, bytes);
        return QString::fromStdString(path.string());
    }

    static inline std::unique_ptr<kx::test::TempDir> s_dir;
    static inline std::string s_jpeg;
    static inline std::filesystem::path s_heicWithThumb;
    static inline std::string s_dngPreview;
};

TEST_F(ThumbnailStill, ExifOrientationIsApplied)
{
    struct Case {
        int orientation;
        int fitW, fitH;
        const char* corners;
    };
    // Source 64 x 32: red, green / blue, white.
    const Case cases[] = {
        { 1, 200, 100, "RGBW" }, { 2, 200, 100, "GRWB" }, // mirrored
        { 3, 200, 100, "WBGR" }, // half turn
        { 6, 100, 200, "BRWG" }, // shown a quarter turn clockwise
        { 8, 100, 200, "GWRB" }, // a quarter turn anticlockwise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const QString path
            = write("exif" + std::to_string(c.orientation) + ".jpg", withExifOrientation(s_jpeg, c.orientation));
        const QImage fit = ThumbnailExtractor::extractImageFit(path, 200, 200);
        ASSERT_FALSE(fit.isNull());
        EXPECT_EQ(fit.width(), c.fitW);
        EXPECT_EQ(fit.height(), c.fitH);
        EXPECT_EQ(quadrants(fit), c.corners);
        const QImage cell = ThumbnailExtractor::extractImage(path, 48, 48);
        ASSERT_FALSE(cell.isNull());
        EXPECT_EQ(cell.size(), QSize(48, 48));
        EXPECT_EQ(quadrants(cell), c.corners);
    }
}

TEST_F(ThumbnailStill, HeifEmbeddedThumbnailIsUsedOnlyWhenLargeEnough)
{
    const QString path = QString::fromStdString(s_heicWithThumb.string());
    {
        LogCapture log;
        const QImage small = ThumbnailExtractor::extractImage(path, 32, 32);
        ASSERT_FALSE(small.isNull());
        EXPECT_EQ(small.size(), QSize(32, 32));
        EXPECT_TRUE(log.contains("[HEIF] decodeHeifThumbnail decoded embedded thumbnail"));
        EXPECT_FALSE(log.contains("[HEIF] decodeHeifImage decoded"));
        EXPECT_FALSE(log.contains("QImageReader failed")); // HEIC never goes to Qt's reader
    }
    {
        LogCapture log;
        const QImage large = ThumbnailExtractor::extractImage(path, 64, 64);
        ASSERT_FALSE(large.isNull());
        EXPECT_EQ(large.size(), QSize(64, 64));
        const int thumb = log.indexOf("[HEIF] decodeHeifThumbnail decoded embedded thumbnail");
        ASSERT_GE(thumb, 0);
        EXPECT_GT(log.indexOf("[HEIF] decodeHeifImage decoded", thumb), thumb);
        EXPECT_EQ(quadrants(large), "RGBW");
    }
    {
        // Fit: the decoded picture is scaled to the box.
        const QImage fit = ThumbnailExtractor::extractImageFit(path, 300, 300);
        EXPECT_EQ(fit.size(), QSize(300, 150));
    }
}

TEST_F(ThumbnailStill, DecoderChainOrder)
{
    DngSpec noPreview;
    DngSpec withPreview;
    withPreview.previewJpeg = s_dngPreview;
    withPreview.previewWidth = 320;
    withPreview.previewHeight = 240;
    const std::string heic = readFile(s_heicWithThumb);
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::vector<const char*> logOrder; // these lines, in this order
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        { "plain.jpg", s_jpeg, true, {}, { "QImageReader failed", "all decoders failed" } },
        { "jpeg-named.heic", s_jpeg, true,
            { "[HEIF] decodeHeifThumbnail: read_from_file failed", "[HEIF] decodeHeifImage: read_from_file failed",
                "[HEIC] decodeHeicImage decoded" },
            { "Thumbnail: avformat_open_input failed", "all decoders failed" } },
        { "header-only.heic", heic.substr(0, 40), false,
            { "[HEIF] decodeHeifThumbnail:", "[HEIF] decodeHeifImage:", "[HEIC] decodeHeicImage:",
                "Thumbnail: avformat_open_input failed for", "Thumbnail: all decoders failed for" },
            { "camera RAW" } },
        { "text.jpg", "not a picture", false,
            { "Thumbnail: QImageReader failed for", "Thumbnail: all decoders failed for" }, { "[HEIF]" } },
        // FFmpeg's TIFF decoder develops this DNG's raw data itself: LibRaw is not needed.
        { "preview.dng", makeDng(withPreview), true, {}, { "QImageReader failed", "trying libraw" } },
        // Without a picture in its first directory FFmpeg cannot read it: LibRaw's half size takes over.
        { "nopreview.dng", makeDng(noPreview), true,
            { "Thumbnail: FFmpeg fallback failed for camera RAW", "RawImageDecoder: half_size fallback decode" },
            { "QImageReader failed" } },
        { "empty.heic", "", false, { "Thumbnail: all decoders failed for" }, {} },
        { "empty.dng", "", false, { "trying libraw", "Thumbnail: all decoders failed for" }, {} },
        { "empty.png", "", false, { "QImageReader failed", "Thumbnail: all decoders failed for" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.bytes);
        LogCapture log;
        const QImage image = ThumbnailExtractor::extractImage(path, 40, 30);
        EXPECT_EQ(!image.isNull(), c.ok);
        if (c.ok) {
            EXPECT_EQ(image.size(), QSize(40, 30));
        }
        int at = -1;
        for (const char* line : c.logOrder) {
            const int next = log.indexOf(line, at + 1);
            EXPECT_GT(next, at) << "missing or out of order: " << line;
            at = std::max(at, next);
        }
        for (const char* line : c.absent) {
            EXPECT_FALSE(log.contains(line)) << line;
        }
    }
}

TEST_F(ThumbnailStill, RawFallbackInAFitIsLimitedButNotFitted)
{
    // No preview, turned a quarter: LibRaw's half-size development is 640 x 960 after orientation.
    DngSpec spec;
    spec.orientation = 6;
    spec.rawWidth = 1920;
    spec.rawHeight = 1280;
    const QString path = write("portrait.dng", makeDng(spec));
    const QImage fit = ThumbnailExtractor::extractImageFit(path, 960, 540);
    ASSERT_FALSE(fit.isNull());
    EXPECT_EQ(fit.size(), QSize(640, 960));
}

TEST_F(ThumbnailStill, SvgVariants)
{
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
                            "<rect width='50' height='50' fill='#ff0000'/><rect x='50' width='50' height='50' "
                            "fill='#0000ff'/></svg>";
    const QString bom = write("bom.svg", "\xEF\xBB\xBF\r\n\n  \t" + svg);
    QImage fit = ThumbnailExtractor::extractImageFit(bom, 200, 200);
    ASSERT_FALSE(fit.isNull());
    EXPECT_EQ(fit.size(), QSize(200, 100));
    EXPECT_EQ(kx::test::thumbs::colourAt(fit, 20, 50), 'R');
    EXPECT_EQ(kx::test::thumbs::colourAt(fit, 180, 50), 'B');
    const QImage cell = ThumbnailExtractor::extractImage(bom, 40, 40);
    EXPECT_EQ(cell.size(), QSize(40, 40));
    EXPECT_EQ(cell.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(ThumbnailExtractor::decodeThumbnailCell(nullptr, bom, 0, 40, 40).size(), QSize(40, 40));

    // No intrinsic size: drawn at the requested size.
    const QString unsized = write(
        "unsized.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect width='10' height='10' fill='#00ff00'/></svg>");
    const QImage unsizedCell = ThumbnailExtractor::extractImage(unsized, 30, 20);
    EXPECT_EQ(unsizedCell.size(), QSize(30, 20));

    LogCapture log;
    const QString broken = write("broken.svg", "<svg><rect");
    EXPECT_TRUE(ThumbnailExtractor::extractImage(broken, 30, 30).isNull());
    EXPECT_TRUE(ThumbnailExtractor::extractImageFit(broken, 30, 30).isNull());
    EXPECT_TRUE(log.contains("Thumbnail: failed to load SVG"));
}

TEST_F(ThumbnailStill, AnimatedImageStartingTransparentGivesItsMostVisibleFrame)
{
    const auto gif = s_dir->path() / "anim.gif";
    int rc = 0;
    std::string err;
    kx::test::runProgram(
        { KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
            "color=c=red:s=32x32:d=0.5:r=10,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(N,"
            "1),0,255)',split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_"
            "threshold=128",
            "-f", "gif", gif.string() },
        &rc, &err);
    ASSERT_EQ(rc, 0) << err;
    const QImage image = ThumbnailExtractor::extractImageFit(QString::fromStdString(gif.string()), 32, 32);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(qAlpha(image.pixel(16, 16)), 200);
    EXPECT_GT(qRed(image.pixel(16, 16)), 200);
}

TEST_F(ThumbnailStill, NonPositiveSizesGiveNull)
{
    const QString jpg = write("size.jpg", s_jpeg);
    const QString svg = write("size.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    for (const QSize size : { QSize(0, 10), QSize(10, 0), QSize(-5, 10) }) {
        for (const QString& path : { jpg, svg }) {
            EXPECT_TRUE(ThumbnailExtractor::extractImage(path, size.width(), size.height()).isNull());
            EXPECT_TRUE(ThumbnailExtractor::extractImageFit(path, size.width(), size.height()).isNull());
            EXPECT_TRUE(
                ThumbnailExtractor::decodeThumbnailCell(nullptr, path, 0, size.width(), size.height()).isNull());
        }
    }
    EXPECT_TRUE(ThumbnailExtractor::decodeThumbnailCell(nullptr, QString(), 0, 10, 10).isNull());
    // Without a GUI application there is no pixmap, and no crash.
    EXPECT_TRUE(ThumbnailExtractor::extract(jpg, 10, 10).isNull());
}

} // namespace

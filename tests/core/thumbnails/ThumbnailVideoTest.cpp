// Video thumbnails: cells through the shared media source cache, first frames through FFmpeg and
// through a private reader, stream rotation, HDR tone mapping and 10-bit frames.
#include "core/hdr/HdrToneMapping.h"
#include "core/thumbnails/ThumbnailExtractor.h"

#include "core/photo/PhotoFixtureWriters.h"
#include "core/thumbnails/ThumbnailTestSupport.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using kx::ThumbnailExtractor;
using kx::VideoFrameYuv420;
using kx::test::LogCapture;
using kx::test::thumbs::gradientFrame;
using kx::test::thumbs::quadrants;
using kx::test::thumbs::ScriptedSourceCache;

class ThumbnailVideo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<kx::test::TempDir>("kx-thumb-video");
        // A 320 x 240 clip of four coloured quadrants, and a copy marked as turned 90 degrees.
        s_clip = s_dir->path() / "quad.mp4";
        int rc = 0;
        std::string err;
        kx::test::runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                                 kx::test::photo::quadrantLavfi(320, 240) + ",format=yuv420p", "-t", "0.4", "-r", "25",
                                 "-c:v", "libx264", "-pix_fmt", "yuv420p", s_clip.string() },
            &rc, &err);
        ASSERT_EQ(rc, 0) << err;
        s_rotated = s_dir->path() / "quad-rot90.mp4";
        std::filesystem::copy_file(s_clip, s_rotated);
        kx::test::setMp4Rotation(s_rotated, 90);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

    static inline std::unique_ptr<kx::test::TempDir> s_dir;
    static inline std::filesystem::path s_clip;
    static inline std::filesystem::path s_rotated;
};

TEST_F(ThumbnailVideo, FirstFrameCellsAndFits)
{
    const QImage cell = ThumbnailExtractor::extractImage(q(s_clip), 64, 64);
    ASSERT_FALSE(cell.isNull());
    EXPECT_EQ(cell.size(), QSize(64, 64));
    EXPECT_EQ(cell.format(), QImage::Format_RGB888);
    EXPECT_EQ(quadrants(cell), "RGBW");

    const QImage fit = ThumbnailExtractor::extractVideoFirstFrameImageFit(q(s_clip), 96, 96);
    ASSERT_FALSE(fit.isNull());
    EXPECT_EQ(fit.size(), QSize(96, 72));
    EXPECT_EQ(quadrants(fit), "RGBW");

    LogCapture log;
    const QImage viaChain = ThumbnailExtractor::extractImageFit(q(s_clip), 96, 96);
    EXPECT_EQ(viaChain.size(), QSize(96, 72));
    EXPECT_TRUE(log.contains("Thumbnail: QImageReader failed for")); // a video is not a still image
}

TEST_F(ThumbnailVideo, RotationIsAppliedToFirstFramesButNotToCells)
{
    // Turned a quarter clockwise: red goes top-right.
    const QImage fit = ThumbnailExtractor::extractVideoFirstFrameImageFit(q(s_rotated), 96, 96);
    ASSERT_FALSE(fit.isNull());
    EXPECT_EQ(fit.size(), QSize(72, 96));
    EXPECT_EQ(quadrants(fit), "BRWG");
    EXPECT_EQ(ThumbnailExtractor::extractImageFit(q(s_rotated), 96, 96).size(), QSize(72, 96));

    const QImage cell = ThumbnailExtractor::extractImage(q(s_rotated), 64, 48);
    EXPECT_EQ(cell.size(), QSize(64, 48));
    EXPECT_EQ(quadrants(cell), "RGBW");
}

TEST_F(ThumbnailVideo, CellThroughTheSharedCache)
{
    ScriptedSourceCache cache;
    cache.frame = gradientFrame(64, 36);
    LogCapture log;
    const QImage cell = ThumbnailExtractor::decodeThumbnailCell(&cache, q(s_clip), 2'000'000, 32, 32);
    ASSERT_FALSE(cell.isNull());
    EXPECT_EQ(cell.size(), QSize(32, 32));
    EXPECT_EQ(cache.lastWantUs, 2'000'000);
    EXPECT_EQ(cache.lastWidth, 32);
    EXPECT_EQ(cache.lastHeight, 32);
    EXPECT_EQ(cache.lastBudgetUs, 0);
    EXPECT_LT(qRed(cell.pixel(1, 16)), qRed(cell.pixel(30, 16))); // the gradient survives

    // A negative time is read at 0; a failed read logs the time as asked.
    cache.rc = -11;
    EXPECT_TRUE(ThumbnailExtractor::decodeThumbnailCell(&cache, q(s_clip), -5, 32, 32).isNull());
    EXPECT_EQ(cache.lastWantUs, 0);
    EXPECT_TRUE(log.contains("decodeThumbnailCell: readVideoFrameAt rc=-11 for"));
    EXPECT_TRUE(log.contains("us=-5"));

    // An empty frame counts as a failure too.
    cache.rc = 0;
    cache.frame = VideoFrameYuv420 {};
    EXPECT_TRUE(ThumbnailExtractor::decodeThumbnailCell(&cache, q(s_clip), 0, 32, 32).isNull());

    const int readsBefore = cache.reads;
    EXPECT_TRUE(ThumbnailExtractor::decodeThumbnailCell(nullptr, q(s_clip), 0, 32, 32).isNull());
    EXPECT_TRUE(log.contains("decodeThumbnailCell: video '"));
    EXPECT_TRUE(log.contains("requested without MediaSourceCache"));
    EXPECT_EQ(cache.reads, readsBefore);
}

TEST_F(ThumbnailVideo, FrameToImageCropsTheCoveredCell)
{
    const VideoFrameYuv420 frame = gradientFrame(1920, 1080);
    const QImage cell = ThumbnailExtractor::frameToImage(frame, 100, 100);
    ASSERT_EQ(cell.size(), QSize(100, 100));
    // The cell is the 100 x 100 window at x = 39 of the frame scaled to 178 x 100.
    const QImage scaled = ThumbnailExtractor::frameToImage(frame, 178, 100);
    ASSERT_EQ(scaled.size(), QSize(178, 100));
    EXPECT_EQ(cell, scaled.copy(39, 0, 100, 100));

    // NV12 holds the same picture as I420.
    VideoFrameYuv420 nv12 = gradientFrame(64, 36);
    nv12.layout = VideoFrameYuv420::Layout::NV12;
    nv12.u.assign(std::size_t(64) * 18, 128);
    nv12.strideU = 64;
    nv12.v.clear();
    nv12.strideV = 0;
    EXPECT_EQ(ThumbnailExtractor::frameToImage(nv12, 32, 18),
        ThumbnailExtractor::frameToImage(gradientFrame(64, 36), 32, 18));
}

TEST_F(ThumbnailVideo, HdrFramesAreToneMappedAfterScaling)
{
    for (const int transfer : { kx::kTransferPq, kx::kTransferHlg }) {
        SCOPED_TRACE(transfer);
        const QImage sdr = ThumbnailExtractor::frameToImage(gradientFrame(64, 36, 1), 40, 30);
        const QImage hdr = ThumbnailExtractor::frameToImage(gradientFrame(64, 36, transfer), 40, 30);
        ASSERT_FALSE(sdr.isNull());
        ASSERT_FALSE(hdr.isNull());
        QImage expected = sdr.copy();
        for (int y = 0; y < expected.height(); ++y) {
            kx::toneMapHdrRow(expected.scanLine(y), expected.width(), 3, 0, 1, 2, transfer);
        }
        EXPECT_EQ(hdr, expected);
        EXPECT_NE(hdr, sdr);
    }
    // Any other transfer leaves the pixels alone.
    EXPECT_EQ(ThumbnailExtractor::frameToImage(gradientFrame(64, 36, 14), 40, 30),
        ThumbnailExtractor::frameToImage(gradientFrame(64, 36, 1), 40, 30));
}

TEST_F(ThumbnailVideo, TenBitFramesAreRefusedInCells)
{
    VideoFrameYuv420 p010;
    p010.width = 64;
    p010.height = 36;
    p010.layout = VideoFrameYuv420::Layout::P010;
    p010.strideY = 128;
    p010.strideU = 128;
    p010.y.assign(128 * 36, 0);
    p010.u.assign(128 * 18, 0);
    LogCapture log;
    EXPECT_TRUE(ThumbnailExtractor::frameToImage(p010, 32, 32).isNull());
    ScriptedSourceCache cache;
    cache.frame = p010;
    EXPECT_TRUE(ThumbnailExtractor::decodeThumbnailCell(&cache, q(s_clip), 0, 32, 32).isNull());
    EXPECT_EQ(log.count("ThumbnailExtractor: P010 (10-bit) thumbnail source not supported"), 2);

    // Short planes are refused rather than read past their end.
    VideoFrameYuv420 shortPlanes = gradientFrame(64, 36);
    shortPlanes.y.resize(100);
    EXPECT_TRUE(ThumbnailExtractor::frameToImage(shortPlanes, 32, 32).isNull());
}

TEST_F(ThumbnailVideo, BrokenVideoFailsCleanly)
{
    const auto truncated = s_dir->path() / "truncated.mp4";
    const std::string bytes = kx::test::readFile(s_clip);
    kx::test::writeFile(truncated, bytes.substr(0, bytes.size() / 4));
    const auto empty = s_dir->path() / "empty.mp4";
    kx::test::writeFile(empty, "");
    LogCapture log;
    for (const auto& path : { truncated, empty, s_dir->path() / "missing.mp4" }) {
        EXPECT_TRUE(ThumbnailExtractor::extractImage(q(path), 32, 32).isNull()) << path;
        EXPECT_TRUE(ThumbnailExtractor::extractImageFit(q(path), 32, 32).isNull()) << path;
    }
    EXPECT_TRUE(log.contains("Thumbnail: avformat_open_input failed for"));
}

} // namespace

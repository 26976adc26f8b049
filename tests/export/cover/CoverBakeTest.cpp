// Cover bake and cover art: the crop / fit / paste geometry, the limited-range BT.709 frame and
// its NV12 twin against a conversion computed here, the JPEG against the picture, and failures.

#include "export/CoverBake.h"
#include "core/media/VideoFrameYuv420.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

using cover_detail::fitCoverToCanvas;

QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    img.fill(c);
    return img;
}

bool isBlack(const QImage& img, int x, int y)
{
    const QColor c = img.pixelColor(x, y);
    return c.red() == 0 && c.green() == 0 && c.blue() == 0 && c.alpha() == 255;
}

TEST(CoverFit, CropScaleAndPasteFollowTheFitMode)
{
    const QColor grey(200, 200, 200);
    // 1600 x 1200 cover on a portrait canvas: the 675-wide centre crop fills 1080 x 1920.
    {
        QImage cover = solid(1600, 1200, Qt::red);
        for (int y = 0; y < 1200; ++y)
            for (int x = 462; x < 462 + 675; ++x)
                cover.setPixelColor(x, y, grey);
        for (const auto [rw, rh] : { std::pair { 1080, 1920 }, std::pair { 0, 0 } }) {
            const QImage canvas = fitCoverToCanvas(cover, 1080, 1920, rw, rh, cover_fit::Fit);
            ASSERT_EQ(canvas.size(), QSize(1080, 1920));
            EXPECT_EQ(canvas.format(), QImage::Format_RGBA8888);
            for (const QPoint p :
                { QPoint(2, 2), QPoint(1077, 2), QPoint(2, 1917), QPoint(1077, 1917), QPoint(540, 960) })
                EXPECT_EQ(canvas.pixelColor(p), grey) << "crop ref " << rw << " at " << p.x() << "," << p.y();
        }
    }
    // Square cover, landscape canvas, portrait crop reference.
    const QImage square = solid(1000, 1000, grey);
    struct Case {
        int fitMode;
        int barWidth; // black columns on each side
    };
    for (const Case c : { Case { cover_fit::Fit, 656 }, Case { cover_fit::Fill, 0 }, Case { cover_fit::Stretch, 0 },
             Case { 9, 656 } }) {
        SCOPED_TRACE(c.fitMode);
        const QImage canvas = fitCoverToCanvas(square, 1920, 1080, 1080, 1920, c.fitMode);
        ASSERT_EQ(canvas.size(), QSize(1920, 1080));
        if (c.barWidth > 0) {
            EXPECT_TRUE(isBlack(canvas, c.barWidth - 1, 540));
            EXPECT_FALSE(isBlack(canvas, c.barWidth, 540));
            EXPECT_FALSE(isBlack(canvas, 1920 - c.barWidth - 1, 540));
            EXPECT_TRUE(isBlack(canvas, 1920 - c.barWidth, 540));
        } else {
            for (const QPoint p : { QPoint(0, 0), QPoint(1919, 0), QPoint(0, 1079), QPoint(1919, 1079) })
                EXPECT_FALSE(isBlack(canvas, p.x(), p.y()));
        }
    }
}

TEST(CoverFit, FillShowsTheMiddleRowsOfTheScaledCrop)
{
    // Top half blue, bottom half yellow: fill keeps rows 1165..2244 of 3410, the seam at canvas row 540.
    QImage cover = solid(1000, 1000, Qt::blue);
    for (int y = 500; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            cover.setPixelColor(x, y, Qt::yellow);
    const QImage canvas = fitCoverToCanvas(cover, 1920, 1080, 1080, 1920, cover_fit::Fill);
    EXPECT_EQ(canvas.pixelColor(960, 500), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(960, 580), QColor(Qt::yellow));
}

TEST(CoverFit, TransparentPixelsStayTransparent)
{
    QImage cover(64, 64, QImage::Format_RGBA8888);
    cover.fill(Qt::transparent);
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x)
            cover.setPixelColor(x, y, Qt::green);
    const QImage canvas = fitCoverToCanvas(cover, 64, 64, 0, 0, cover_fit::Fit);
    EXPECT_EQ(canvas.pixelColor(2, 2).alpha(), 0) << "pasted, not blended over black";
    EXPECT_EQ(canvas.pixelColor(32, 32), QColor(Qt::green));
    EXPECT_TRUE(fitCoverToCanvas(QImage(), 64, 64, 0, 0, 0).isNull());
}

// 16 x 16 blocks of solid colours, so chroma can be checked inside blocks.
QImage blockPattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    const QColor colours[] = { QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 255),
        QColor(0, 0, 0), QColor(30, 200, 120), QColor(240, 180, 20), QColor(90, 60, 200) };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, colours[((x / 16) + 3 * (y / 16)) % 8]);
    return img;
}

struct Yuv {
    double y, u, v;
};

Yuv bt709Limited(QColor c)
{
    const double r = c.red(), g = c.green(), b = c.blue();
    return { 16.0 + 219.0 * (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0,
        128.0 + 224.0 * (-0.114572 * r - 0.385428 * g + 0.5 * b) / 255.0,
        128.0 + 224.0 * (0.5 * r - 0.454153 * g - 0.045847 * b) / 255.0 };
}

TEST(CoverBake, FrameAndNv12MatchBt709LimitedRange)
{
    test::TempDir dir;
    const int W = 256, H = 128;
    const QImage pattern = blockPattern(W, H);
    const std::string path = (dir.path() / "cover.png").string();
    ASSERT_TRUE(pattern.save(QString::fromStdString(path)));

    VideoFrameYuv420 frame;
    std::vector<std::uint8_t> nv12;
    ASSERT_TRUE(bakeCoverFrame(path, W, H, W, H, cover_fit::Fit, true, frame, &nv12));
    ASSERT_EQ(frame.width, W);
    ASSERT_EQ(frame.height, H);
    EXPECT_EQ(frame.layout, VideoFrameYuv420::Layout::I420);
    EXPECT_EQ(frame.strideY, W);
    EXPECT_EQ(frame.strideU, W / 2);
    ASSERT_EQ(frame.y.size(), std::size_t(W * H));
    ASSERT_EQ(frame.u.size(), std::size_t(W / 2 * H / 2));
    ASSERT_EQ(nv12.size(), std::size_t(W * H * 3 / 2));

    int checkedChroma = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Yuv ref = bt709Limited(pattern.pixelColor(x, y));
            ASSERT_NEAR(frame.y[std::size_t(y * W + x)], ref.y, 2.0) << x << "," << y;
            ASSERT_NEAR(nv12[std::size_t(y * W + x)], ref.y, 2.0) << x << "," << y;
            // Chroma only well inside a block (bicubic reaches two samples across an edge).
            if (x % 16 < 6 || x % 16 > 9 || y % 16 < 6 || y % 16 > 9 || x % 2 || y % 2)
                continue;
            const std::size_t c = std::size_t((y / 2) * (W / 2) + x / 2);
            const std::size_t uv = std::size_t(W * H + (y / 2) * W + (x / 2) * 2);
            EXPECT_NEAR(frame.u[c], ref.u, 2.0) << x << "," << y;
            EXPECT_NEAR(frame.v[c], ref.v, 2.0) << x << "," << y;
            EXPECT_NEAR(nv12[uv], ref.u, 2.0) << x << "," << y;
            EXPECT_NEAR(nv12[uv + 1], ref.v, 2.0) << x << "," << y;
            ++checkedChroma;
        }
    }
    EXPECT_GT(checkedChroma, 50);

    // NV12 wanted without a buffer: only the frame.
    VideoFrameYuv420 only;
    EXPECT_TRUE(bakeCoverFrame(path, W, H, W, H, cover_fit::Fit, true, only, nullptr));
    EXPECT_EQ(only.y, frame.y);
}

double psnr(const QImage& a, const QImage& b)
{
    double se = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            for (const double d :
                { double(p.red() - q.red()), double(p.green() - q.green()), double(p.blue() - q.blue()) })
                se += d * d;
        }
    const double mse = se / (3.0 * a.width() * a.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(CoverArt, JpegDecodesToTheFittedPicture)
{
    test::TempDir dir;
    const int W = 320, H = 180;
    QImage picture(W, H, QImage::Format_RGBA8888);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            picture.setPixelColor(x, y, QColor(x * 255 / W, y * 255 / H, 128));
    const std::string path = (dir.path() / "cover.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));

    std::vector<std::uint8_t> fromPath;
    ASSERT_TRUE(encodeCoverArtJpeg(path, W, H, W, H, cover_fit::Fit, fromPath));
    std::vector<std::uint8_t> fromPicture;
    ASSERT_TRUE(encodeCoverArtJpeg(picture, W, H, W, H, cover_fit::Fit, fromPicture));
    for (const auto* bytes : { &fromPath, &fromPicture }) {
        ASSERT_GE(bytes->size(), 4u);
        EXPECT_EQ((*bytes)[0], 0xFF);
        EXPECT_EQ((*bytes)[1], 0xD8) << "a JPEG file";
        const QImage decoded = QImage::fromData(bytes->data(), static_cast<int>(bytes->size()), "JPEG");
        ASSERT_EQ(decoded.size(), QSize(W, H));
        EXPECT_GT(psnr(decoded, picture), 35.0);
    }
}

TEST(CoverArt, MissingCoverMeansNoCover)
{
    test::TempDir dir;
    const std::string missing = (dir.path() / "none.png").string();
    test::LogCapture log;
    VideoFrameYuv420 frame;
    frame.width = 7;
    std::vector<std::uint8_t> nv12 { 1, 2, 3 };
    EXPECT_FALSE(bakeCoverFrame(missing, 64, 64, 0, 0, 0, true, frame, &nv12));
    EXPECT_EQ(frame.width, 0);
    std::vector<std::uint8_t> jpeg { 1, 2, 3 };
    EXPECT_FALSE(encodeCoverArtJpeg(missing, 64, 64, 0, 0, 0, jpeg));
    EXPECT_TRUE(jpeg.empty());
    EXPECT_FALSE(encodeCoverArtJpeg(QImage(), 64, 64, 0, 0, 0, jpeg));
    EXPECT_TRUE(jpeg.empty());
    EXPECT_TRUE(log.contains("buildCoverCanvas: cover image '" + missing + "' could not be loaded"));
    EXPECT_TRUE(
        log.contains("bakeCoverFrame: cover '" + missing + "' unavailable; falling back to first composed frame"));
    EXPECT_TRUE(log.contains("encodeCoverArtJpeg: cover '" + missing + "' unavailable"));
    EXPECT_TRUE(log.contains("encodeCoverArtJpeg: composed cover frame is empty"));

    // A damaged file is the same as a missing one.
    const auto damaged = dir.path() / "damaged.png";
    FILE* f = std::fopen(damaged.string().c_str(), "wb");
    std::fputs("\x89PNG\r\n\x1a\nnot really", f);
    std::fclose(f);
    EXPECT_FALSE(bakeCoverFrame(damaged.string(), 64, 64, 0, 0, 0, false, frame, nullptr));
    EXPECT_FALSE(encodeCoverArtJpeg(damaged.string(), 64, 64, 0, 0, 0, jpeg));
}

} // namespace
} // namespace kx

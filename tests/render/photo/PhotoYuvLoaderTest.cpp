#include "render/photo/PhotoYuvLoader.h"
#include "render/photo/PhotoCacheKeys.h"

#include "core/media/VideoFrameYuv420.h"
#include "core/photo/PhotoFixtureWriters.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kx {
namespace {

RgbaPremulImage solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    RgbaPremulImage img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < w * h; ++i) {
        img.pixels.insert(img.pixels.end(), { r, g, b, a });
    }
    return img;
}

// Independent double-precision reference of the limited-range BT.709 conversion.
void referenceYuv(const RgbaPremulImage& in, std::vector<int>& y, std::vector<int>& u, std::vector<int>& v)
{
    const int w = in.width & ~1;
    const int h = in.height & ~1;
    auto px = [&](int x, int yy, double* rgb) {
        const std::uint8_t* p = &in.pixels[(std::size_t(yy) * in.width + x) * 4];
        const double a = p[3] / 255.0;
        for (int c = 0; c < 3; ++c) {
            rgb[c] = a > 1.0 / 255.0 ? std::min(1.0, (p[c] / 255.0) / a) : 0.0;
        }
    };
    auto toByte = [](double d) { return int(std::clamp(std::floor(d + 0.5), 0.0, 255.0)); };
    y.assign(std::size_t(w) * h, 0);
    u.assign(std::size_t(w / 2) * (h / 2), 0);
    v = u;
    for (int yy = 0; yy < h; ++yy) {
        for (int x = 0; x < w; ++x) {
            double c[3];
            px(x, yy, c);
            y[std::size_t(yy) * w + x] = toByte(219.0 * (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) + 16.0);
        }
    }
    for (int by = 0; by < h / 2; ++by) {
        for (int bx = 0; bx < w / 2; ++bx) {
            double s[3] = { 0, 0, 0 };
            for (int d = 0; d < 4; ++d) {
                double c[3];
                px(bx * 2 + (d & 1), by * 2 + (d >> 1), c);
                for (int k = 0; k < 3; ++k) {
                    s[k] += c[k] / 4.0;
                }
            }
            u[std::size_t(by) * (w / 2) + bx]
                = toByte(224.0 * (-0.114572 * s[0] - 0.385428 * s[1] + 0.5 * s[2]) + 128.0);
            v[std::size_t(by) * (w / 2) + bx]
                = toByte(224.0 * (0.5 * s[0] - 0.454153 * s[1] - 0.045847 * s[2]) + 128.0);
        }
    }
}

TEST(PhotoYuv, ConversionMatchesReferenceOnOddSizedRandomPicture)
{
    std::mt19937 rng(7);
    RgbaPremulImage img;
    img.width = 37;
    img.height = 23;
    for (int i = 0; i < img.width * img.height; ++i) {
        const int a = int(rng() % 256);
        for (int c = 0; c < 3; ++c) {
            img.pixels.push_back(std::uint8_t(a == 0 ? 0 : rng() % (a + 1)));
        }
        img.pixels.push_back(std::uint8_t(a));
    }
    VideoFrameYuv420 frame;
    ASSERT_TRUE(convertRgbaPremulToYuv420(img, &frame));
    EXPECT_EQ(frame.width, 36);
    EXPECT_EQ(frame.height, 22);
    EXPECT_EQ(frame.strideY, 36);
    EXPECT_EQ(frame.strideU, 18);
    ASSERT_EQ(frame.y.size(), 36u * 22u);
    ASSERT_EQ(frame.u.size(), 18u * 11u);
    std::vector<int> y, u, v;
    referenceYuv(img, y, u, v);
    for (std::size_t i = 0; i < y.size(); ++i) {
        ASSERT_LE(std::abs(int(frame.y[i]) - y[i]), 1) << i;
    }
    for (std::size_t i = 0; i < u.size(); ++i) {
        ASSERT_LE(std::abs(int(frame.u[i]) - u[i]), 1) << i;
        ASSERT_LE(std::abs(int(frame.v[i]) - v[i]), 1) << i;
    }
}

TEST(PhotoYuv, ConversionEdgeValues)
{
    struct Case {
        std::uint8_t r, g, b, a;
        int y, u, v;
    };
    const Case cases[] = {
        { 255, 255, 255, 255, 235, 128, 128 }, { 0, 0, 0, 255, 16, 128, 128 }, { 0, 0, 0, 0, 16, 128, 128 },
        { 1, 1, 1, 1, 16, 128, 128 }, // alpha byte 1 counts as transparent
    };
    for (const Case& c : cases) {
        VideoFrameYuv420 f;
        ASSERT_TRUE(convertRgbaPremulToYuv420(solid(3, 3, c.r, c.g, c.b, c.a), &f));
        EXPECT_EQ(f.width, 2);
        EXPECT_EQ(f.u.size(), 1u);
        EXPECT_EQ(f.y[0], c.y);
        EXPECT_EQ(f.u[0], c.u);
        EXPECT_EQ(f.v[0], c.v);
    }
    test::LogCapture log;
    VideoFrameYuv420 f;
    EXPECT_FALSE(convertRgbaPremulToYuv420(solid(1, 4, 0, 0, 0, 255), &f));
    EXPECT_TRUE(log.contains("even-dim crop collapsed to 0x4 (input 1x4)"));
    EXPECT_FALSE(convertRgbaPremulToYuv420(RgbaPremulImage {}, &f));
    EXPECT_FALSE(convertRgbaPremulToYuv420(solid(2, 2, 0, 0, 0, 255), nullptr));
}

TEST(PhotoYuv, AlphaFrameOnlyForTranslucentEvenArea)
{
    VideoFrameYuv420 alpha;
    EXPECT_FALSE(solid(4, 4, 9, 9, 9, 255).extractAlpha(alpha));
    EXPECT_TRUE(alpha.y.empty());

    RgbaPremulImage oddOnly = solid(5, 4, 9, 9, 9, 255);
    oddOnly.pixels[(0 * 5 + 4) * 4 + 3] = 0; // dropped odd column
    EXPECT_FALSE(oddOnly.extractAlpha(alpha));

    RgbaPremulImage one = solid(5, 5, 9, 9, 9, 255);
    one.pixels[(1 * 5 + 2) * 4 + 3] = 254;
    ASSERT_TRUE(one.extractAlpha(alpha));
    EXPECT_EQ(alpha.width, 4);
    EXPECT_EQ(alpha.height, 4);
    ASSERT_EQ(alpha.y.size(), 16u);
    EXPECT_EQ(alpha.y[1 * 4 + 2], 254);
    EXPECT_EQ(alpha.y[0], 255);
    EXPECT_EQ(alpha.u, std::vector<std::uint8_t>(4, 128));
    EXPECT_EQ(alpha.v, std::vector<std::uint8_t>(4, 128));
}

TEST(PhotoYuv, DownscaleKeepsEvenSidesOfAtLeastTwo)
{
    RgbaPremulImage big = solid(400, 300, 10, 20, 30, 255);
    EXPECT_TRUE(big.downscaleToLongEdge(1));
    EXPECT_EQ(big.width, 2);
    EXPECT_EQ(big.height, 2);
    RgbaPremulImage img = solid(400, 300, 10, 20, 30, 255);
    EXPECT_TRUE(img.downscaleToLongEdge(157));
    EXPECT_EQ(img.width, 156); // lroundf(157) rounded down to even
    EXPECT_EQ(img.height, 118);
    EXPECT_TRUE(img.downscaleToLongEdge(0));
    EXPECT_EQ(img.width, 156);
}

TEST(PhotoYuv, SmallHelpers)
{
    VideoFrameYuv420 f;
    f.layout = VideoFrameYuv420::Layout::NV12;
    fillBlackYuv420(f, 6, 4);
    EXPECT_EQ(f.y, std::vector<std::uint8_t>(24, 16));
    EXPECT_EQ(f.u, std::vector<std::uint8_t>(6, 128));
    EXPECT_EQ(f.strideU, 3);
    EXPECT_EQ(f.layout, VideoFrameYuv420::Layout::NV12);
    EXPECT_EQ(alignmentAnchor(0, 0.3), 0.0);
    EXPECT_EQ(alignmentAnchor(1, 0.3), 0.3);
    EXPECT_EQ(alignmentAnchor(2, 0.3), 1.0);
    for (const char* p : { "a.HEIC", "b.heif", "c.avif", "d.jxl", "e.psd", "f.CR2", "g.dng" }) {
        EXPECT_TRUE(isNonQtPhotoPath(QString::fromUtf8(p))) << p;
    }
    EXPECT_FALSE(isNonQtPhotoPath(QStringLiteral("x.jpg")));
    EXPECT_TRUE(isValidRgbaBuffer(std::vector<std::uint8_t>(8), 2, 1));
    EXPECT_FALSE(isValidRgbaBuffer(std::vector<std::uint8_t>(7), 2, 1));
    EXPECT_FALSE(isValidRgbaBuffer({}, 0, 0));

    QImage frame(3, 1, QImage::Format_ARGB32);
    frame.fill(qRgba(255, 0, 0, 128));
    const RgbaPremulImage fr = loadAnimatedPhotoFrameRgba(frame);
    ASSERT_EQ(fr.width, 3);
    EXPECT_EQ(fr.pixels[3], 128);
    EXPECT_NEAR(fr.pixels[0], 128, 1);
    EXPECT_FALSE(loadAnimatedPhotoFrameRgba(QImage()).isValid());
}

TEST(PhotoCacheKeys, VariantAndCacheKeys)
{
    const SvgColorMap map { { "FF0000", "00FF00" }, { "0000FF", "FFFFFF" } };
    EXPECT_EQ(svgColorMapSignature(map), "0000FF>FFFFFF;FF0000>00FF00;");
    EXPECT_EQ(makePhotoVariantKey("/a.svg", {}), "/a.svg");
    EXPECT_EQ(makePhotoVariantKey("/a.svg", map), "/a.svg#0000FF>FFFFFF;FF0000>00FF00;");
    EXPECT_EQ(makePhotoCacheKey("/a.png", 512), "/a.png|512");
    EXPECT_EQ(makePhotoCacheKey("/a.png", -3), "/a.png|0");
    struct Case {
        const char* key;
        int edge;
    };
    for (const Case& c : { Case { "", 0 }, Case { "abc", 0 }, Case { "a|", 0 }, Case { "a|b|640", 640 },
             Case { "a|99999999999", 0 }, Case { "a|12x", 12 }, Case { "a|x", 0 } }) {
        EXPECT_EQ(parsePhotoCacheKeyEdge(c.key), c.edge) << c.key;
    }
}

// ---- files ---------------------------------------------------------------------------------------

class PhotoLoad : public ::testing::Test {
protected:
    test::TempDir dir { "kx-photo" };

    std::string write(const std::string& name, const std::string& bytes)
    {
        test::writeFile(dir / name, bytes);
        return (dir / name).string();
    }
};

TEST_F(PhotoLoad, JpegWithOrientationIsReadScaledAndUpright)
{
    // Stored 400x300 landscape, tagged as rotated 90 degrees: displayed 300x400.
    const std::string jpeg = test::photo::lavfiImageBytes(dir.path(), "src.jpg", test::photo::quadrantLavfi(400, 300));
    const std::string path = write("rot.jpg", test::photo::withExifOrientation(jpeg, 6));
    RgbaPremulImage img;
    ASSERT_TRUE(loadPhotoToRgbaPremul(path, &img, 200));
    EXPECT_EQ(img.width, 150);
    EXPECT_EQ(img.height, 200);
    RgbaPremulImage full;
    ASSERT_TRUE(loadPhotoToRgbaPremul(path, &full, 0));
    EXPECT_EQ(full.width, 300);
    EXPECT_EQ(full.height, 400);
}

TEST_F(PhotoLoad, PngWithAlphaIsPremultiplied)
{
    QImage src(6, 4, QImage::Format_ARGB32);
    src.fill(qRgba(200, 100, 50, 128));
    const std::string path = (dir / "a.png").string();
    ASSERT_TRUE(src.save(QString::fromStdString(path)));
    RgbaPremulImage img;
    ASSERT_TRUE(loadPhotoToRgbaPremul(path, &img, 0));
    ASSERT_EQ(img.width, 6);
    EXPECT_EQ(img.pixels[3], 128);
    EXPECT_NEAR(img.pixels[0], 100, 1);
    EXPECT_NEAR(img.pixels[1], 50, 1);
    VideoFrameYuv420 alpha;
    EXPECT_TRUE(img.extractAlpha(alpha));
}

TEST_F(PhotoLoad, SvgSizesColourMapAndSvgz)
{
    const std::string red
        = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#ff0000"/></svg>)";
    const std::string path = write("r.svg", "\xEF\xBB\xBF\n  " + red);
    RgbaPremulImage img;
    ASSERT_TRUE(loadPhotoToRgbaPremul(path, &img, 0));
    EXPECT_EQ(img.width, 40);
    EXPECT_EQ(img.height, 20);
    EXPECT_EQ(img.pixels[0], 255);
    ASSERT_TRUE(loadPhotoToRgbaPremul(path, &img, 30, { { "FF0000", "00FF00" } }));
    EXPECT_EQ(img.width, 30);
    EXPECT_EQ(img.height, 14); // lroundf(15) rounded down to even
    EXPECT_EQ(img.pixels[0], 0);
    EXPECT_EQ(img.pixels[1], 255);

    // Compressed: the colour map cannot apply, the file is rendered without recolouring.
    const std::string plain = write("z.svg", red);
    int rc = 0;
    test::runProgram({ "gzip", "-kS", "z", plain }, &rc);
    ASSERT_EQ(rc, 0);
    test::LogCapture log;
    ASSERT_TRUE(loadPhotoToRgbaPremul(plain + "z", &img, 0, { { "FF0000", "00FF00" } }));
    // Qt reads the gzip bytes itself; the rewrite gives up on them, so the colours stay.
    EXPECT_TRUE(log.contains("rewrite aborted on parse error"));
    EXPECT_EQ(img.pixels[0], 255);
}

TEST_F(PhotoLoad, BadInputFailsWithTheRightLine)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* line;
    };
    const Case cases[] = {
        { "zero.jpg", "", "bad file size" },
        { "text.jpg", "this is not a picture\n", "all decoders failed" },
        { "broken.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect></svg>)", "QSvgRenderer failed" },
        { "trunc.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "all decoders failed" },
    };
    for (const Case& c : cases) {
        const std::string path = write(c.name, c.bytes);
        test::LogCapture log;
        RgbaPremulImage img;
        EXPECT_FALSE(loadPhotoToRgbaPremul(path, &img, 0)) << c.name;
        EXPECT_TRUE(log.contains(c.line)) << c.name;
    }
    test::LogCapture log;
    RgbaPremulImage img;
    EXPECT_FALSE(loadPhotoToRgbaPremul((dir / "missing.png").string(), &img, 0));
    EXPECT_TRUE(log.contains("file missing"));
    EXPECT_FALSE(loadPhotoToRgbaPremul("", &img, 0));
    EXPECT_FALSE(loadPhotoToRgbaPremul(dir.path().string(), &img, 0));
    EXPECT_FALSE(loadPhotoToRgbaPremul("x.png", nullptr, 0));
}

TEST_F(PhotoLoad, HeicGoesToLibheifFirstUnderAnyCase)
{
    const auto heic = test::photo::heifEncode(dir.path(), "h", "color=c=blue:s=128x64");
    const std::string upper = (dir / "UP.HEIC").string();
    std::filesystem::rename(heic, upper);
    test::LogCapture log;
    RgbaPremulImage img;
    ASSERT_TRUE(loadPhotoToRgbaPremul(upper, &img, 0));
    EXPECT_TRUE(log.contains("libheif succeeded"));
    EXPECT_FALSE(log.contains("QImage::isNull"));
    EXPECT_EQ(img.width, 128);
    EXPECT_EQ(img.height, 64);
}

TEST_F(PhotoLoad, AvifAndJxlGoStraightToFfmpeg)
{
    struct Case {
        const char* name;
        std::vector<std::string> codec;
    };
    const Case cases[] = {
        { "one.avif", { "-c:v", "libaom-av1", "-still-picture", "1" } },
        { "one.jxl", { "-c:v", "libjxl" } },
    };
    for (const Case& c : cases) {
        const auto out = dir / c.name;
        std::vector<std::string> argv { KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=green:s=64x48",
            "-frames:v", "1" };
        argv.insert(argv.end(), c.codec.begin(), c.codec.end());
        argv.push_back(out.string());
        int rc = 0;
        std::string err;
        test::runProgram(argv, &rc, &err);
        ASSERT_EQ(rc, 0) << err;
        test::LogCapture log;
        RgbaPremulImage img;
        const bool ok = loadPhotoToRgbaPremul(out.string(), &img, 0);
        EXPECT_FALSE(log.contains("QImage::isNull")) << c.name;
        EXPECT_FALSE(log.contains("libheif")) << c.name;
        EXPECT_TRUE(ok) << c.name;
        if (ok) {
            EXPECT_TRUE(log.contains("FFmpeg fallback succeeded")) << c.name;
            EXPECT_EQ(img.width, 64);
            EXPECT_EQ(img.height, 48);
        }
    }
}

TEST_F(PhotoLoad, CameraRawTriesLibrawFirst)
{
    test::photo::DngSpec spec;
    const std::string path = write("cam.dng", test::photo::makeDng(spec));
    test::LogCapture log;
    RgbaPremulImage img;
    const bool ok = loadPhotoToRgbaPremul(path, &img, 0);
    EXPECT_TRUE(log.contains("camera RAW path="));
    EXPECT_FALSE(log.contains("QImage::isNull"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(img.isValid());
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) {
        ASSERT_EQ(img.pixels[i], 255);
    }
}

} // namespace
} // namespace kx

// Camera RAW stills through LibRaw on hand-built DNG files: embedded preview versus half-size
// development, orientation, long-edge limits, pixel helpers and damaged input.
#include "core/raw/RawImageDecoder.h"
#include "core/raw/RawImageOps.h"

#include "core/photo/PhotoFixtureWriters.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kx::test::photo;
using kx::DecodedPhoto;
using kx::test::LogCapture;
using kx::test::readFile;
using kx::test::writeFile;

class RawDecoder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<kx::test::TempDir>("kx-raw");
        s_preview = lavfiImageBytes(s_dir->path(), "preview.jpg", quadrantLavfi(320, 240));
        s_tinyPreview = lavfiImageBytes(s_dir->path(), "tiny.jpg", quadrantLavfi(160, 120));
        s_bigPreview = lavfiImageBytes(s_dir->path(), "big.jpg", quadrantLavfi(1536, 1024));
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::string dng(const std::string& name, const DngSpec& spec)
    {
        const auto path = s_dir->path() / name;
        writeFile(path, makeDng(spec));
        return path.string();
    }
    static DngSpec withPreview(const std::string& jpeg, int w, int h, int orientation = 1)
    {
        DngSpec spec;
        spec.previewJpeg = jpeg;
        spec.previewWidth = w;
        spec.previewHeight = h;
        spec.orientation = orientation;
        return spec;
    }

    static inline std::unique_ptr<kx::test::TempDir> s_dir;
    static inline std::string s_preview;
    static inline std::string s_tinyPreview;
    static inline std::string s_bigPreview;
};

// Colour at (x, y) of an RGB record: 'R', 'G', 'B', 'W' or '?'.
char colourAt(const DecodedPhoto& p, int x, int y)
{
    const std::size_t at = (std::size_t(y) * p.width + x) * 3;
    const int r = p.pixels[at], g = p.pixels[at + 1], b = p.pixels[at + 2];
    if (r > 180 && g > 180 && b > 180) {
        return 'W';
    }
    if (r > 180 && g < 80 && b < 80) {
        return 'R';
    }
    if (r < 80 && g > 180 && b < 80) {
        return 'G';
    }
    if (r < 80 && g < 80 && b > 180) {
        return 'B';
    }
    return '?';
}

std::string corners(const DecodedPhoto& p)
{
    return { colourAt(p, p.width / 4, p.height / 4), colourAt(p, 3 * p.width / 4, p.height / 4),
        colourAt(p, p.width / 4, 3 * p.height / 4), colourAt(p, 3 * p.width / 4, 3 * p.height / 4) };
}

TEST_F(RawDecoder, PreviewPathVersusHalfSizeDevelopment)
{
    struct Case {
        const char* name;
        DngSpec spec;
        int limit;
        int width;
        int height;
        const char* path; // which log line the decode ends with
        const char* corners; // quadrant colours of a preview result ("" for developed data)
    };
    const DngSpec noPreview;
    DngSpec noPreviewTurned;
    noPreviewTurned.orientation = 6;
    const Case cases[] = {
        { "preview, no limit", withPreview(s_preview, 320, 240), 0, 320, 240, "embedded-preview decode", "RGBW" },
        { "preview, limit above", withPreview(s_preview, 320, 240), 256, 256, 192, "embedded-preview decode", "RGBW" },
        { "preview, limit equal", withPreview(s_preview, 320, 240), 320, 320, 240, "embedded-preview decode", "RGBW" },
        { "preview too small", withPreview(s_tinyPreview, 160, 120), 1024, 64, 48, "half_size fallback decode", "" },
        { "big preview", withPreview(s_bigPreview, 1536, 1024), 1024, 1024, 683, "embedded-preview decode", "RGBW" },
        { "big preview, no limit", withPreview(s_bigPreview, 1536, 1024), 0, 1536, 1024, "embedded-preview decode",
            "RGBW" },
        // Orientation 6: the stored preview is turned a quarter clockwise.
        { "portrait preview", withPreview(s_preview, 320, 240, 6), 0, 240, 320, "embedded-preview decode", "BRWG" },
        { "no preview", noPreview, 1024, 64, 48, "half_size fallback decode", "" },
        { "no preview, half size limited", noPreview, 40, 40, 30, "half_size fallback decode", "" },
        { "no preview, portrait", noPreviewTurned, 0, 48, 64, "half_size fallback decode", "" },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dng("case" + std::to_string(index++) + ".dng", c.spec);
        LogCapture log;
        DecodedPhoto photo;
        ASSERT_TRUE(kx::decodeRawImagePreview(path, &photo, c.limit));
        EXPECT_EQ(photo.width, c.width);
        EXPECT_EQ(photo.height, c.height);
        EXPECT_TRUE(photo.isValidRgb());
        EXPECT_TRUE(log.contains(std::string("RawImageDecoder: ") + c.path));
        if (*c.corners) {
            EXPECT_EQ(corners(photo), c.corners);
        }
    }
}

TEST_F(RawDecoder, TooSmallPreviewIsReported)
{
    const std::string path = dng("tiny.dng", withPreview(s_tinyPreview, 160, 120));
    LogCapture log;
    DecodedPhoto photo;
    ASSERT_TRUE(kx::decodeRawImagePreview(path, &photo, 1024));
    const int small = log.indexOf("embedded preview 160x120 too small for maxLongEdge=1024");
    ASSERT_GE(small, 0);
    EXPECT_GT(log.indexOf("half_size fallback decode", small), small);
}

TEST_F(RawDecoder, FullDevelopmentIsOriented)
{
    DngSpec landscape;
    DngSpec portrait;
    portrait.orientation = 6;
    DecodedPhoto photo;
    ASSERT_TRUE(kx::decodeRawImage(dng("full.dng", landscape), &photo));
    EXPECT_EQ(photo.width, 128);
    EXPECT_EQ(photo.height, 96);
    EXPECT_TRUE(photo.isValidRgb());
    ASSERT_TRUE(kx::decodeRawImage(dng("full6.dng", portrait), &photo));
    EXPECT_EQ(photo.width, 96);
    EXPECT_EQ(photo.height, 128);

    // A path outside ASCII reaches LibRaw in the platform's native form.
    const auto unicode = s_dir->path() / std::filesystem::path(u8"снимок é.dng");
    writeFile(unicode, makeDng(landscape));
    ASSERT_TRUE(kx::decodeRawImage(reinterpret_cast<const char*>(unicode.u8string().c_str()), &photo));
    EXPECT_EQ(photo.width, 128);
}

TEST_F(RawDecoder, BadInputFailsCleanly)
{
    const std::string good = makeDng(withPreview(s_preview, 320, 240));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "empty.dng", "" },
        { "header.dng", good.substr(0, 16) },
        { "truncated.dng", good.substr(0, good.size() / 3) },
        { "text.cr2", "this is not a camera raw file\n" },
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = s_dir->path() / c.name;
        writeFile(path, c.bytes);
        DecodedPhoto photo;
        // A damaged file may still yield a picture of some kind; what matters is a clean answer.
        if (kx::decodeRawImagePreview(path.string(), &photo, 256)) {
            EXPECT_TRUE(photo.isValidRgb());
        }
        if (kx::decodeRawImage(path.string(), &photo)) {
            EXPECT_TRUE(photo.isValidRgb());
        }
    }
    DecodedPhoto photo;
    EXPECT_FALSE(kx::decodeRawImagePreview((s_dir->path() / "empty.dng").string(), &photo, 256));
    EXPECT_FALSE(kx::decodeRawImage((s_dir->path() / "missing.dng").string(), &photo));
    EXPECT_TRUE(log.contains("RawImageDecoder: open_file failed for"));
    EXPECT_FALSE(kx::decodeRawImage("x.dng", nullptr));
    EXPECT_FALSE(kx::decodeRawImagePreview("x.dng", nullptr, 0));
    EXPECT_TRUE(log.contains("RawImageDecoder::decodeRawImagePreview: out == nullptr (caller bug)"));
}

TEST(RawImagePath, Extensions)
{
    struct Case {
        const char* path;
        bool raw;
    };
    const Case cases[] = { { "a.CR2", true }, { "/x/y.dng", true }, { "IMG.Nef", true }, { "b.arw", true },
        { "c.raf", true }, { "d.rw2", true }, { "e.cr3", true }, { "f.cr2.jpg", false }, { "g.cr", false },
        { "dng", false }, { "", false } };
    for (const Case& c : cases) {
        EXPECT_EQ(kx::isRawImagePath(c.path), c.raw) << c.path;
    }
}

TEST(RawImageOps, BitmapShapeIsChecked)
{
    std::vector<unsigned char> storage(sizeof(libraw_processed_image_t) + 64, 7);
    auto* image = reinterpret_cast<libraw_processed_image_t*>(storage.data());
    image->type = LIBRAW_IMAGE_BITMAP;
    image->width = 4;
    image->height = 2;
    image->colors = 3;
    image->bits = 8;
    image->data_size = 24;
    DecodedPhoto photo;
    EXPECT_TRUE(kx::raw::copyBitmapToRgb8(*image, photo));
    EXPECT_EQ(photo.pixels.size(), 24u);

    LogCapture log;
    struct Case {
        LibRaw_image_formats type;
        int colors;
        int bits;
        unsigned dataSize;
    };
    const Case refused[] = { { LIBRAW_IMAGE_BITMAP, 4, 8, 32 }, { LIBRAW_IMAGE_BITMAP, 3, 16, 48 },
        { LIBRAW_IMAGE_JPEG, 3, 8, 24 }, { LIBRAW_IMAGE_BITMAP, 3, 8, 23 } };
    for (const Case& c : refused) {
        image->type = c.type;
        image->colors = static_cast<ushort>(c.colors);
        image->bits = static_cast<ushort>(c.bits);
        image->data_size = c.dataSize;
        EXPECT_FALSE(kx::raw::copyBitmapToRgb8(*image, photo));
    }
    EXPECT_EQ(log.count("RawImageDecoder: unexpected libraw output shape"), 3);
    EXPECT_TRUE(log.contains("RawImageDecoder: libraw data_size 23 smaller than expected 24 for 4x2"));
}

TEST(RawImageOps, FlipCodes)
{
    // 3 x 2 RGB record whose pixel value is its index.
    auto make = [] {
        DecodedPhoto p;
        p.width = 3;
        p.height = 2;
        for (int i = 0; i < 6; ++i) {
            p.pixels.insert(p.pixels.end(), 3, std::uint8_t(i));
        }
        return p;
    };
    auto ids = [](const DecodedPhoto& p) {
        std::string out;
        for (std::size_t i = 0; i < p.pixels.size(); i += 3) {
            out.push_back(char('0' + p.pixels[i]));
        }
        return out;
    };
    // Source rows: 012 / 345.
    struct Case {
        int flip;
        int width;
        const char* pixels;
    };
    const Case cases[] = {
        { 0, 3, "012345" }, { 1, 3, "210543" }, // mirror horizontally
        { 2, 3, "345012" }, // mirror vertically
        { 3, 3, "543210" }, // half turn
        { 4, 2, "031425" }, // transpose
        { 5, 2, "251403" }, // quarter turn anticlockwise
        { 6, 2, "304152" }, // quarter turn clockwise
        { 7, 2, "524130" }, // transpose with both mirrors
    };
    for (const Case& c : cases) {
        DecodedPhoto p = make();
        kx::raw::applyRawFlip(p, c.flip);
        EXPECT_EQ(p.width, c.width) << "flip " << c.flip;
        EXPECT_EQ(ids(p), c.pixels) << "flip " << c.flip;
    }
}

TEST(RawImageOps, DownscaleToLongEdge)
{
    struct Case {
        int w, h, limit, outW, outH;
    };
    const Case cases[] = { { 6000, 4000, 1024, 1024, 683 }, { 4000, 6000, 1024, 683, 1024 },
        { 800, 600, 1024, 800, 600 }, { 800, 600, 0, 800, 600 }, { 3000, 2, 100, 100, 1 } };
    for (const Case& c : cases) {
        DecodedPhoto p;
        p.width = c.w;
        p.height = c.h;
        p.pixels.assign(std::size_t(c.w) * c.h * 3, 128);
        kx::raw::downscaleToLongEdge(p, c.limit);
        EXPECT_EQ(p.width, c.outW) << c.w << "x" << c.h << " limit " << c.limit;
        EXPECT_EQ(p.height, c.outH);
        EXPECT_TRUE(p.isValidRgb());
        EXPECT_NEAR(p.pixels[p.pixels.size() / 2], 128, 1);
    }
}

} // namespace

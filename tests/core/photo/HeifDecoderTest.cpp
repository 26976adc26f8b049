// HEIF/HEIC stills through libheif (and the FFmpeg-based HEIC decoder where this FFmpeg can read
// the file): sizes, orientation, grids, embedded thumbnails, alpha and damaged input.
#include "core/heic/HeicPhotoDecoder.h"
#include "core/heif/HeifPhotoDecoder.h"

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

enum class Colour { Red, Green, Blue, White, Other };

const char* colourName(Colour c)
{
    switch (c) {
    case Colour::Red:
        return "red";
    case Colour::Green:
        return "green";
    case Colour::Blue:
        return "blue";
    case Colour::White:
        return "white";
    case Colour::Other:
        break;
    }
    return "other";
}

Colour classify(const DecodedPhoto& p, int x, int y, int channels = 4)
{
    const std::size_t at = (std::size_t(y) * p.width + x) * channels;
    const int r = p.pixels[at], g = p.pixels[at + 1], b = p.pixels[at + 2];
    auto hi = [](int v) { return v > 180; };
    auto lo = [](int v) { return v < 80; };
    if (hi(r) && lo(g) && lo(b)) {
        return Colour::Red;
    }
    if (lo(r) && hi(g) && lo(b)) {
        return Colour::Green;
    }
    if (lo(r) && lo(g) && hi(b)) {
        return Colour::Blue;
    }
    if (hi(r) && hi(g) && hi(b)) {
        return Colour::White;
    }
    return Colour::Other;
}

// Colours at the centres of the four quadrants: top-left, top-right, bottom-left, bottom-right.
std::string quadrants(const DecodedPhoto& p, int channels = 4)
{
    const int qx[] = { p.width / 4, 3 * p.width / 4 };
    const int qy[] = { p.height / 4, 3 * p.height / 4 };
    std::string out;
    for (int y : qy) {
        for (int x : qx) {
            out += std::string(out.empty() ? "" : " ") + colourName(classify(p, x, y, channels));
        }
    }
    return out;
}

class HeifDecoder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<kx::test::TempDir>("kx-heif");
        const auto& d = s_dir->path();
        s_quadrantFile = heifEncode(d, "quad", quadrantLavfi(128, 64));
        s_quadrant = extractHevcImage(readFile(s_quadrantFile));
        s_thumbFile = heifEncode(d, "thumb", quadrantLavfi(128, 64), { "-t", "32" });
        const char* colours[] = { "red", "lime", "blue", "white" };
        for (int i = 0; i < 4; ++i) {
            s_tiles.push_back(extractHevcImage(readFile(
                heifEncode(d, std::string("tile") + colours[i], std::string("color=c=") + colours[i] + ":s=64x64"))));
        }
        s_alphaFile
            = heifEncode(d, "alpha", "color=c=red@1.0:s=64x64[a];color=c=red@0.0:s=64x64[b];[a][b]hstack", {}, "rgba");
    }
    static void TearDownTestSuite()
    {
        s_tiles.clear();
        s_dir.reset();
    }

    static std::string write(const std::string& name, const std::string& bytes)
    {
        const auto path = s_dir->path() / name;
        writeFile(path, bytes);
        return path.string();
    }

    static inline std::unique_ptr<kx::test::TempDir> s_dir;
    static inline std::filesystem::path s_quadrantFile;
    static inline std::filesystem::path s_thumbFile;
    static inline std::filesystem::path s_alphaFile;
    static inline HevcImage s_quadrant;
    static inline std::vector<HevcImage> s_tiles;
};

TEST_F(HeifDecoder, OrientationPropertiesAreApplied)
{
    struct Case {
        const char* name;
        int irot;
        int imir;
        int width;
        int height;
        const char* corners; // TL TR BL BR
    };
    const Case cases[] = {
        { "plain", -1, -1, 128, 64, "red green blue white" },
        { "irot0", 0, -1, 128, 64, "red green blue white" },
        { "irot1", 1, -1, 64, 128, "green white red blue" }, // a quarter turn anticlockwise
        { "irot2", 2, -1, 128, 64, "white blue green red" },
        { "irot3", 3, -1, 64, 128, "blue red white green" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeifLayout layout;
        layout.tiles = { s_quadrant };
        layout.irot = c.irot;
        layout.imir = c.imir;
        const std::string path = write(std::string(c.name) + ".heic", buildHeif(layout));
        DecodedPhoto photo;
        ASSERT_TRUE(kx::decodeHeifImage(path, &photo));
        EXPECT_EQ(photo.width, c.width);
        EXPECT_EQ(photo.height, c.height);
        ASSERT_TRUE(photo.isValidRgba());
        EXPECT_EQ(quadrants(photo), c.corners);
    }
}

TEST_F(HeifDecoder, MirrorPropertyMirrorsAlongOneAxisPerValue)
{
    // Which axis value means which mirror has changed between libheif releases (1.15 mirrors
    // axis 0 top to bottom, unlike the HEIF standard); what holds everywhere is that each value is
    // a plain mirror and the two values are the two different ones.
    const std::string leftRight = "green red white blue";
    const std::string topBottom = "blue white red green";
    std::string seen[2];
    for (int axis = 0; axis < 2; ++axis) {
        HeifLayout layout;
        layout.tiles = { s_quadrant };
        layout.imir = axis;
        DecodedPhoto photo;
        ASSERT_TRUE(kx::decodeHeifImage(write("imir" + std::to_string(axis) + ".heic", buildHeif(layout)), &photo));
        EXPECT_EQ(photo.width, 128);
        EXPECT_EQ(photo.height, 64);
        seen[axis] = quadrants(photo);
        EXPECT_TRUE(seen[axis] == leftRight || seen[axis] == topBottom) << seen[axis];
    }
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(HeifDecoder, GridTilesArePlacedByTheirDimgOrder)
{
    HeifLayout layout;
    layout.tiles = s_tiles; // red, green, blue, white
    layout.rows = 2;
    layout.columns = 2;
    layout.dimgOrder = { 3, 1, 0, 2 };
    const std::string path = write("grid.heic", buildHeif(layout));
    DecodedPhoto photo;
    ASSERT_TRUE(kx::decodeHeifImage(path, &photo));
    EXPECT_EQ(photo.width, 128);
    EXPECT_EQ(photo.height, 128);
    EXPECT_EQ(quadrants(photo), "white green red blue");

    layout.outputWidth = 100; // the canvas cuts the right and bottom tiles
    layout.outputHeight = 90;
    const std::string cut = write("grid-cut.heic", buildHeif(layout));
    ASSERT_TRUE(kx::decodeHeifImage(cut, &photo));
    EXPECT_EQ(photo.width, 100);
    EXPECT_EQ(photo.height, 90);
    EXPECT_EQ(classify(photo, 10, 10), Colour::White);
    EXPECT_EQ(classify(photo, 90, 80), Colour::Blue);
}

TEST_F(HeifDecoder, EmbeddedThumbnailVersusFullDecode)
{
    LogCapture log;
    DecodedPhoto thumb;
    ASSERT_TRUE(kx::decodeHeifThumbnail(s_thumbFile.string(), &thumb));
    EXPECT_EQ(thumb.width, 32);
    EXPECT_EQ(thumb.height, 16);
    EXPECT_TRUE(thumb.isValidRgba());
    EXPECT_TRUE(log.contains("[HEIF] decodeHeifThumbnail decoded embedded thumbnail"));

    DecodedPhoto full;
    ASSERT_TRUE(kx::decodeHeifImage(s_thumbFile.string(), &full));
    EXPECT_EQ(full.width, 128);
    EXPECT_EQ(quadrants(full), "red green blue white");

    // Without a thumbnail item: a debug line only, and the full decode still works.
    const int warningsBefore = log.count("[warning]") + log.count("[error]");
    EXPECT_FALSE(kx::decodeHeifThumbnail(s_quadrantFile.string(), &thumb));
    EXPECT_TRUE(log.contains("[debug] [HEIF] decodeHeifThumbnail: no embedded thumbnail item path="));
    EXPECT_EQ(log.count("[warning]") + log.count("[error]"), warningsBefore);
    EXPECT_TRUE(kx::decodeHeifImage(s_quadrantFile.string(), &full));
}

TEST_F(HeifDecoder, AlphaIsKept)
{
    DecodedPhoto photo;
    ASSERT_TRUE(kx::decodeHeifImage(s_alphaFile.string(), &photo));
    ASSERT_EQ(photo.width, 128);
    EXPECT_GT(photo.pixels[(32 * 128 + 16) * 4 + 3], 240); // left half opaque
    EXPECT_LT(photo.pixels[(32 * 128 + 112) * 4 + 3], 16); // right half transparent
}

TEST_F(HeifDecoder, NonAsciiPathReachesLibheifAsUtf8)
{
    const auto path = s_dir->path() / std::filesystem::path(u8"фото ü.heic");
    std::filesystem::copy_file(s_quadrantFile, path);
    DecodedPhoto photo;
    EXPECT_TRUE(kx::decodeHeifImage(reinterpret_cast<const char*>(path.u8string().c_str()), &photo));
    EXPECT_EQ(photo.width, 128);
}

TEST_F(HeifDecoder, BadInputFailsCleanly)
{
    const std::string heic = readFile(s_quadrantFile);
    const std::string jpeg = lavfiImageBytes(s_dir->path(), "real.jpg", "testsrc2=s=64x32");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "empty.heic", "" },
        { "truncated.heic", heic.substr(0, heic.size() / 2) },
        { "header-only.heic", heic.substr(0, 40) },
        { "garbage.heic", std::string(2048, '\x5A') },
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        DecodedPhoto photo;
        EXPECT_FALSE(kx::decodeHeifImage(path, &photo));
        EXPECT_FALSE(kx::decodeHeifThumbnail(path, &photo));
        EXPECT_FALSE(kx::decodeHeicImage(path, &photo));
        int w = 0, h = 0;
        EXPECT_FALSE(kx::probeHeicSize(path, &w, &h));
    }
    DecodedPhoto photo;
    EXPECT_FALSE(kx::decodeHeifImage((s_dir->path() / "missing.heic").string(), &photo));
    EXPECT_FALSE(kx::decodeHeifImage(s_quadrantFile.string(), nullptr));
    EXPECT_TRUE(log.contains("[HEIF] decodeHeifImage: out == nullptr (caller bug)"));
    EXPECT_FALSE(kx::decodeHeicImage(s_quadrantFile.string(), nullptr));
    EXPECT_FALSE(kx::probeHeicSize(s_quadrantFile.string(), nullptr, nullptr));
    EXPECT_TRUE(log.contains("[HEIC] probeHeicSize: outW/outH == nullptr (caller bug)"));

    // A JPEG named .heic: libheif refuses it; FFmpeg's demuxer reads it as one picture.
    const std::string renamed = write("jpeg.heic", jpeg);
    EXPECT_FALSE(kx::decodeHeifImage(renamed, &photo));
    ASSERT_TRUE(kx::decodeHeicImage(renamed, &photo));
    EXPECT_EQ(photo.width, 64);
    EXPECT_EQ(photo.height, 32);
    EXPECT_TRUE(photo.isValidRgba());
    EXPECT_TRUE(log.contains("[HEIC] parseHeicMeta: no valid 'meta' box found"));
}

TEST_F(HeifDecoder, FfmpegHeicPathFallsThroughWhenTheDemuxerCannotReadHeif)
{
    // Whether FFmpeg's demuxer reads HEIF depends on its version; either way the call ends
    // cleanly, and a success has the oriented size.
    HeifLayout layout;
    layout.tiles = { s_quadrant };
    layout.irot = 1;
    const std::string path = write("rot.heic", buildHeif(layout));
    LogCapture log;
    DecodedPhoto photo;
    int w = 0, h = 0;
    if (kx::decodeHeicImage(path, &photo)) {
        EXPECT_EQ(photo.width, 64);
        EXPECT_EQ(photo.height, 128);
        ASSERT_TRUE(kx::probeHeicSize(path, &w, &h));
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 128);
    } else {
        EXPECT_TRUE(log.contains("[HEIC] decodeHeicImage: avformat_open_input failed")
            || log.contains("[HEIC] probeHeicHeader:"));
        EXPECT_FALSE(kx::probeHeicSize(path, &w, &h));
    }
}

} // namespace

TEST_F(HeifDecoder, GridDeclaringAHugeCanvasIsRefusedBeforeDecoding)
{
    // A few hundred KB whose grid names its four tiles 65,025 times for a 16000x16000 canvas
    // (a gigabyte of RGBA): refused from the declared size, not decoded.
    HeifLayout layout;
    layout.tiles = s_tiles;
    layout.rows = 255;
    layout.columns = 255;
    layout.outputWidth = 16000;
    layout.outputHeight = 16000;
    for (int k = 0; k < layout.rows * layout.columns; ++k)
        layout.dimgOrder.push_back(k % 4);
    const std::string path = write("grid-huge.heic", buildHeif(layout));
    kx::test::LogCapture log;
    DecodedPhoto photo;
    EXPECT_FALSE(kx::decodeHeifImage(path, &photo));
    EXPECT_TRUE(log.contains("declared size 16000x16000 outside the pixel limit"));
    EXPECT_TRUE(photo.pixels.empty());
}

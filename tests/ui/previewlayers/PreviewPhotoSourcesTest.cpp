// Photo sources in the preview item: stored orientations (EXIF) and HEIF files land upright over
// the main video, and a very large photo is decoded at the compose bound, never at full size.
#include "../previewitem/PreviewItemHarness.h"

#include "render/photo/PhotoPreviewCache.h"

#include <QImage>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace kx::test {
namespace {

const Rgb kVideo { 0x30, 0x80, 0xc0 };
const Rgb kRed { 0xd0, 0x30, 0x30 };
const Rgb kGreen { 0x30, 0xc0, 0x50 };
constexpr int kCanvasTop = 60; // 640 x 480 item over a 16:9 canvas: the canvas is 640 x 360 at y = 60

// A 2:1 picture whose left half is red and right half green.
QImage twoHalves(int w = 360, int h = 180)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(kGreen.r, kGreen.g, kGreen.b));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixelColor(x, y, QColor(kRed.r, kRed.g, kRed.b));
    return img;
}

// The APP1 segment of a big-endian EXIF block holding only the orientation tag.
std::string exifOrientationSegment(int orientation)
{
    const std::string tiff { "MM\x00\x2a\x00\x00\x00\x08" // header, IFD at 8
                             "\x00\x01" // one entry
                             "\x01\x12\x00\x03\x00\x00\x00\x01" // orientation, SHORT, count 1
                             "\x00",
        19 };
    std::string body = std::string("Exif\0\0", 6) + tiff + static_cast<char>(orientation) + std::string(2, '\0')
        + std::string(4, '\0'); // value padding, no next IFD
    const std::size_t length = body.size() + 2;
    return std::string { '\xff', '\xe1', static_cast<char>(length >> 8), static_cast<char>(length & 0xff) } + body;
}

// A JPEG of `img` carrying EXIF `orientation` (1 = as stored), inserted after the JFIF header.
std::filesystem::path orientedJpeg(const std::filesystem::path& dir, int orientation)
{
    const std::filesystem::path plain = dir / "plain.jpg";
    EXPECT_TRUE(twoHalves().save(QString::fromStdString(plain.string()), "JPG", 100));
    std::ifstream in(plain, std::ios::binary);
    std::string bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    std::size_t at = 2; // after SOI
    if (bytes.size() > 6 && static_cast<unsigned char>(bytes[3]) == 0xe0)
        at = 4 + ((static_cast<unsigned char>(bytes[4]) << 8) | static_cast<unsigned char>(bytes[5]));
    bytes.insert(at, exifOrientationSegment(orientation));
    const std::filesystem::path out = dir / ("oriented" + std::to_string(orientation) + ".jpg");
    std::ofstream(out, std::ios::binary) << bytes;
    return out;
}

// The two-halves picture encoded as HEIC with heif-enc (sides multiples of 64: one coded item).
std::filesystem::path heicPhoto(const std::filesystem::path& dir)
{
    const std::filesystem::path png = dir / "halves.png";
    EXPECT_TRUE(twoHalves(384, 192).save(QString::fromStdString(png.string())));
    const std::filesystem::path heic = dir / "halves.heic";
    int rc = 0;
    std::string err;
    runProgram({ "heif-enc", "-q", "95", png.string(), "-o", heic.string() }, &rc, &err);
    EXPECT_EQ(rc, 0) << err;
    return heic;
}

VideoSlice photoOver(const std::filesystem::path& file, int w, int h)
{
    VideoSlice s = makePhotoSlice("ph", 0, 2 * kSecond);
    s.mediaInfo.imagePath = file.string();
    s.mediaInfo.imageWidth = w;
    s.mediaInfo.imageHeight = h;
    s.transform.pipBaseRectVersion = 2;
    s.scaleMode = scale_mode::Fit; // the whole picture, so its orientation shows in its outline
    return s;
}

struct Probe {
    int x;
    int y;
    Rgb want;
};

struct OrientationCase {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> make;
    int shownW; // the upright picture's size
    int shownH;
    std::vector<Probe> probes;
    int tolerance;
};

TEST_F(PreviewItemTest, StoredOrientationsAndHeifPhotosLandUprightOverTheVideo)
{
    const auto clip = colourClip("0x3080c0");
    // Landscape 2:1 fits the canvas width (640 x 320); portrait 1:2 its height (180 x 360, centred).
    const int mid = kCanvasTop + 180;
    const std::vector<OrientationCase> cases {
        { "as stored", [](const auto& d) { return orientedJpeg(d, 1); }, 360, 180,
            { { 160, mid, kRed }, { 480, mid, kGreen }, { 320, kCanvasTop + 5, kVideo } }, 6 },
        { "mirrored", [](const auto& d) { return orientedJpeg(d, 2); }, 360, 180,
            { { 160, mid, kGreen }, { 480, mid, kRed } }, 6 },
        { "upside down", [](const auto& d) { return orientedJpeg(d, 3); }, 360, 180,
            { { 160, mid, kGreen }, { 480, mid, kRed } }, 6 },
        { "turned a quarter clockwise", [](const auto& d) { return orientedJpeg(d, 6); }, 180, 360,
            { { 320, kCanvasTop + 90, kRed }, { 320, kCanvasTop + 270, kGreen }, { 100, mid, kVideo },
                { 540, mid, kVideo } },
            6 },
        { "turned a quarter anticlockwise", [](const auto& d) { return orientedJpeg(d, 8); }, 180, 360,
            { { 320, kCanvasTop + 90, kGreen }, { 320, kCanvasTop + 270, kRed }, { 100, mid, kVideo } }, 6 },
        { "HEIC", [](const auto& d) { return heicPhoto(d); }, 384, 192,
            { { 160, mid, kRed }, { 480, mid, kGreen }, { 320, kCanvasTop + 5, kVideo } }, 10 },
    };
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::filesystem::path file = c.make(dir.path());
        openProject([&](ProjectBuilder& b) {
            b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond));
            b.page().videoTracks[1].items.push_back(photoOver(file, c.shownW, c.shownH));
        });
        showItem();
        const auto matches = [&](const QImage& img) {
            for (const Probe& p : c.probes)
                if (!near(pixel(img, p.x, p.y), p.want, c.tolerance))
                    return false;
            return true;
        };
        const QImage img = grabUntil(matches);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(pixel(img, p.x, p.y), p.want, c.tolerance))
                << p.x << "," << p.y << " " << str(pixel(img, p.x, p.y)) << " want " << str(p.want);
    }
}

TEST_F(PreviewItemTest, AHugePhotoIsDecodedAtTheComposeBoundOnly)
{
    // 12000 x 8000, left half red, right half green.
    const std::filesystem::path huge = dir.path() / "huge.jpg";
    int rc = 0;
    std::string err;
    runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                   "color=c=0xd03030:s=12000x8000,drawbox=x=6000:y=0:w=6000:h=8000:color=0x30c050:t=fill",
                   "-frames:v", "1", "-q:v", "2", "-pix_fmt", "yuvj420p", huge.string() },
        &rc, &err);
    ASSERT_EQ(rc, 0) << err;

    const auto clip = colourClip("0x3080c0");
    openProject([&](ProjectBuilder& b) {
        b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond));
        b.page().videoTracks[1].items.push_back(photoOver(huge, 12000, 8000));
    });
    showItem();
    // 3:2 fits the canvas height: 540 x 360 at x = 50.
    const int mid = kCanvasTop + 180;
    const std::vector<Probe> probes { { 185, mid, kRed }, { 455, mid, kGreen }, { 20, mid, kVideo } };
    const auto matches = [&](const QImage& img) {
        for (const Probe& p : probes)
            if (!near(pixel(img, p.x, p.y), p.want, 6))
                return false;
        return true;
    };
    const QImage img = grabUntil(matches);
    for (const Probe& p : probes)
        EXPECT_TRUE(near(pixel(img, p.x, p.y), p.want, 6)) << p.x << " " << str(pixel(img, p.x, p.y));

    // The cache holds a raster no larger than the compose size, and nothing that could stand in
    // for a full-size request (a full decode would serve every size).
    PhotoPreviewCache* cache = session->photoPreviewCache();
    ASSERT_NE(cache, nullptr);
    const RgbaPremulImage* shown = nullptr;
    for (const int edge : { 640, 960, 1280, 1920 })
        if (!shown)
            shown = cache->findReady(huge.string(), edge);
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(std::max(shown->width, shown->height), 1920);
    EXPECT_EQ(cache->findReady(huge.string(), 12000), nullptr);
    EXPECT_EQ(cache->findReady(huge.string(), 8000), nullptr);
}

} // namespace
} // namespace kx::test

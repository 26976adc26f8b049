// Each side of a main-track transition is drawn where the clip itself would be: scaled by its own
// transform, and cropped in the orientation it is shown in when it is turned by quarter turns.
// The incoming side is checked where the mix has completed (eased progress 1).
#include "../previewitem/PreviewItemHarness.h"

#include <QImage>

namespace kx::test {
namespace {

const Rgb kBlue { 0x30, 0x80, 0xc0 };
const Rgb kRed { 0xd0, 0x30, 0x30 };
const Rgb kGreen { 0x30, 0xc0, 0x50 };

std::filesystem::path solidPng(const std::filesystem::path& dir, const std::string& name, QRgb colour)
{
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(colour);
    const std::filesystem::path path = dir / name;
    EXPECT_TRUE(img.save(QString::fromStdString(path.string())));
    return path;
}

struct Probe {
    int x;
    int y;
    bool inside; // inside the incoming picture (else the empty canvas around it)
};

struct PlacementCase {
    const char* name;
    bool photos; // photo to photo (still plates), else video to video
    double scale; // the incoming layer's transform scale
    int quarterTurns;
    bool cropTopHalf; // crop to the top half of the shown picture
    Rgb want;
    std::vector<Probe> probes;
};

TEST_F(PreviewItemTest, TransitionSidesFollowTheirTransformAndTurnedCrop)
{
    // Canvas 1920 x 1080 in a 640 x 480 item: 640 x 360 at y 60 (one item pixel = 3 canvas pixels).
    // At scale 0.5 a covering 320 x 240 picture spans canvas 480..1440 x 180..900, that is item
    // 160..480 x 120..360; the rest of the canvas stays empty.
    const std::vector<Probe> halfSize { { 320, 240, true }, { 180, 140, true }, { 460, 340, true }, { 100, 240, false },
        { 560, 240, false }, { 320, 90, false } };
    // A red | blue picture turned a quarter clockwise shows red above blue; its top half is red
    // only and covers the canvas.
    const std::vector<Probe> turned { { 40, 80, true }, { 320, 240, true }, { 600, 400, true }, { 600, 80, true },
        { 40, 400, true } };
    const PlacementCase cases[] = {
        { "video scaled by half", false, 0.5, 0, false, kGreen, halfSize },
        { "photo scaled by half", true, 0.5, 0, false, kGreen, halfSize },
        { "video turned and cropped", false, 1.0, 1, true, kRed, turned },
    };
    const auto outgoing = colourClip("0x3080c0", {}, 320, 240, 3.0);
    const auto greenClip = colourClip("0x30c050", {}, 320, 240, 3.0);
    const auto halves = colourClip("0xd03030", "0x3080c0", 320, 240, 3.0);
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openProject([&](ProjectBuilder& b) {
            VideoSlice out;
            VideoSlice in;
            if (c.photos) {
                out = makePhotoSlice("m0", 0, 2 * kSecond);
                out.mediaInfo.imagePath = solidPng(dir.path(), "out.png", qRgb(kBlue.r, kBlue.g, kBlue.b)).string();
                in = makePhotoSlice("m1", 2 * kSecond, 2 * kSecond);
                in.mediaInfo.imagePath = solidPng(dir.path(), "in.png", qRgb(kGreen.r, kGreen.g, kGreen.b)).string();
                for (VideoSlice* s : { &out, &in }) {
                    s->mediaInfo.imageWidth = 320;
                    s->mediaInfo.imageHeight = 240;
                }
            } else {
                out = clipSlice("m0", outgoing, 0, 2 * kSecond);
                in = clipSlice("m1", c.quarterTurns != 0 ? halves : greenClip, 2 * kSecond, 2 * kSecond);
            }
            in.transform.scale = c.scale;
            in.rotation90Step() = c.quarterTurns;
            if (c.cropTopHalf)
                in.mCropRectF.bottom = 0.5;
            in.transition.type = static_cast<TransitionType>(3);
            in.transition.intervalUs = 600'000;
            b.mainSlice(out);
            b.mainSlice(in);
        });
        session->setPlayheadUs(1'700'000 + 570'000); // 95 % of the window: the mix has completed
        session->rebuildCompositionSnapshot();
        spin();
        showItem();
        const auto ready = [&](const QImage& i) {
            for (const Probe& p : c.probes)
                if (near(pixel(i, p.x, p.y), c.want, 4) != p.inside)
                    return false;
            return true;
        };
        const QImage img = grabUntil(ready);
        for (const Probe& p : c.probes) {
            const Rgb got = pixel(img, p.x, p.y);
            if (p.inside)
                EXPECT_TRUE(near(got, c.want, 4)) << p.x << "," << p.y << " " << str(got) << " want " << str(c.want);
            else
                EXPECT_FALSE(near(got, c.want, 40)) << p.x << "," << p.y << " " << str(got) << " should be empty";
        }
    }
}

// Each side is painted with its own canvas background and its own effect. Halfway through a
// dissolve of two fitted 4:3 clips (canvas columns 240..1680, item 80..560) over a red and a
// yellow background, the bands beside them are the mean of the two backgrounds (without the
// sides' own backgrounds they would show the frame's). A white flash on the incoming clip lifts
// its green towards white once the mix has completed.
TEST_F(PreviewItemTest, TransitionSidesCarryTheirBackgroundAndEffect)
{
    const Rgb yellow { 0xd0, 0xd0, 0x30 };
    const auto mean = [](const Rgb& a, const Rgb& b) {
        return Rgb { (a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2 };
    };
    const auto outgoing = colourClip("0x3080c0", {}, 320, 240, 3.0);
    const auto greenClip = colourClip("0x30c050", {}, 320, 240, 3.0);
    struct Case {
        const char* name;
        bool flash;
    };
    for (const Case c : { Case { "background", false }, Case { "flash", true } }) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openProject([&](ProjectBuilder& b) {
            VideoSlice out = clipSlice("m0", outgoing, 0, 2 * kSecond);
            VideoSlice in = clipSlice("m1", greenClip, 2 * kSecond, 2 * kSecond);
            in.transition.type = static_cast<TransitionType>(3);
            in.transition.intervalUs = 600'000;
            if (c.flash) {
                FxParameters fx;
                fx.uniqueKey = "flash_white";
                fx.length = 2.0;
                in.fxParametersArray.push_back(fx);
            } else {
                for (VideoSlice* s : { &out, &in })
                    s->scaleMode = scale_mode::Fit;
                out.backgroundModel.color = static_cast<std::int32_t>(0xffd03030u);
                in.backgroundModel.color = static_cast<std::int32_t>(0xffd0d030u);
            }
            b.mainSlice(out);
            b.mainSlice(in);
        });
        // Halfway (eased progress 0.5), or where the mix has completed.
        session->setPlayheadUs(c.flash ? 1'700'000 + 570'000 : 1'700'000 + 276'000);
        session->rebuildCompositionSnapshot();
        spin();
        showItem();
        if (!c.flash) {
            const Rgb band = mean(kRed, yellow);
            const Rgb centre = mean(kBlue, kGreen);
            const auto ready = [&](const QImage& i) {
                return near(pixel(i, 320, 240), centre, 4) && near(pixel(i, 40, 240), band, 4)
                    && near(pixel(i, 600, 240), band, 4);
            };
            const QImage img = grabUntil(ready);
            EXPECT_TRUE(near(pixel(img, 320, 240), centre, 4)) << str(pixel(img, 320, 240)) << " want " << str(centre);
            for (const int x : { 40, 600 })
                EXPECT_TRUE(near(pixel(img, x, 240), band, 4))
                    << x << " " << str(pixel(img, x, 240)) << " want " << str(band);
            continue;
        }
        const auto lifted = [](const Rgb& p) { return p.r > kGreen.r + 8 && p.b > kGreen.b + 8 && p.g >= kGreen.g; };
        const QImage img = grabUntil([&](const QImage& i) { return lifted(pixel(i, 320, 240)); });
        EXPECT_TRUE(lifted(pixel(img, 320, 240))) << str(pixel(img, 320, 240)) << " from " << str(kGreen);
    }
}

} // namespace
} // namespace kx::test

// Photo and transition layers in the preview item: a photo with alpha over the main video,
// blended and oriented, and the two sides of a main-track transition under the playhead.
#include "../previewitem/PreviewItemHarness.h"

#include <fstream>

#include "render/compositor/TransitionShaderRegistry.h"
#include "render/titles/TitleTemplateRegistry.h"

#include <nlohmann/json.hpp>

#include <QImage>
#include <QRect>

#include <cmath>
#include <functional>
#include <tuple>
#include <utility>

namespace kx::test {
namespace {

const Rgb kBlue { 0x30, 0x80, 0xc0 };
const Rgb kGreen { 0x30, 0xc0, 0x50 };

// 640 x 480 item over a 1920 x 1080 canvas: the canvas is 640 x 360 at y = 60.
constexpr int kCanvasTop = 60;

// A 16:9 PNG whose left half is `left` at `alpha` (straight colour) and whose right half is
// fully transparent.
std::filesystem::path halfPhoto(const std::filesystem::path& dir, QColor left, int alpha)
{
    QImage img(320, 180, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    left.setAlpha(alpha);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width() / 2; ++x)
            img.setPixelColor(x, y, left);
    const std::filesystem::path path = dir / "half.png";
    EXPECT_TRUE(img.save(QString::fromStdString(path.string())));
    return path;
}

VideoSlice photoOverlay(const std::filesystem::path& file, std::int64_t lengthUs)
{
    VideoSlice s = makePhotoSlice("ph", 0, lengthUs);
    s.mediaInfo.imagePath = file.string();
    s.mediaInfo.imageWidth = 320;
    s.mediaInfo.imageHeight = 180;
    s.transform.pipBaseRectVersion = 2;
    return s;
}

Rgb blendOver(const Rgb& src, int alpha, const Rgb& dst)
{
    const auto mix = [alpha](int s, int d) { return (s * alpha + d * (255 - alpha) + 127) / 255; };
    return { mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b) };
}

TEST_F(PreviewItemTest, APhotoWithAlphaBlendsOverTheVideoAndFollowsItsMirror)
{
    const auto clip = colourClip("0x3080c0");
    const auto photo = halfPhoto(dir.path(), QColor(0xd0, 0x30, 0x30), 128);
    const Rgb want = blendOver({ 0xd0, 0x30, 0x30 }, 128, kBlue);
    struct Case {
        const char* name;
        bool mirror;
    };
    for (const Case c : { Case { "plain", false }, Case { "mirrored", true } }) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openProject([&](ProjectBuilder& b) {
            b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond));
            VideoSlice ph = photoOverlay(photo, 2 * kSecond);
            ph.isMirror = c.mirror;
            b.page().videoTracks[1].items.push_back(ph);
        });
        showItem();
        // The photo covers the canvas; its coloured half lands left (right when mirrored).
        const int colouredX = c.mirror ? 480 : 160;
        const int clearX = c.mirror ? 160 : 480;
        const int y = kCanvasTop + 180;
        const QImage img = grabUntil([&](const QImage& i) { return near(pixel(i, colouredX, y), want, 3); });
        EXPECT_TRUE(near(pixel(img, colouredX, y), want, 3)) << str(pixel(img, colouredX, y)) << " want " << str(want);
        EXPECT_TRUE(near(pixel(img, clearX, y), kBlue, 3)) << str(pixel(img, clearX, y));
    }
}

// A photo with a video effect is drawn through the effect once its YUV version is ready: a white
// flash lays a little white over the opaque half of a half-transparent photo, and the transparent
// half shows the video under the same flash (the photo's alpha reaches the effect; without it the
// transparent half would turn black).
TEST_F(PreviewItemTest, APhotoWithAVideoEffectIsDrawnThroughIt)
{
    const auto clip = colourClip("0x3080c0");
    const auto photo = halfPhoto(dir.path(), QColor(0xd0, 0x30, 0x30), 255);
    const Rgb red { 0xd0, 0x30, 0x30 };
    openProject([&](ProjectBuilder& b) {
        b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond));
        VideoSlice ph = photoOverlay(photo, 2 * kSecond);
        FxParameters fx;
        fx.uniqueKey = "flash_white";
        fx.localStart = 0.0;
        fx.length = 2.0;
        ph.fxParametersArray.push_back(fx);
        b.page().videoTracks[1].items.push_back(ph);
    });
    session->setPlayheadUs(100'000); // the flash is just starting
    session->rebuildCompositionSnapshot();
    spin();
    showItem();
    const int y = kCanvasTop + 180;
    const QImage img = grabUntil([&](const QImage& i) { return !near(pixel(i, 160, y), red, 6); });
    const Rgb left = pixel(img, 160, y);
    ASSERT_FALSE(near(left, red, 6)) << "drawn without its effect: " << str(left);
    // The flash's share, read from the opaque half: left = red + (white - red) x share.
    const double share = (left.g - red.g) / (255.0 - red.g);
    EXPECT_GT(share, 0.02);
    EXPECT_LT(share, 0.9);
    const auto lift = [share](int c) { return static_cast<int>(std::lround(c + (255 - c) * share)); };
    const Rgb want { lift(kBlue.r), lift(kBlue.g), lift(kBlue.b) };
    EXPECT_TRUE(near(pixel(img, 480, y), want, 5)) << str(pixel(img, 480, y)) << " want " << str(want);
}

// A 2-frame GIF of 320 x 180: blue for its first 500 ms, red for the next 500 ms.
std::filesystem::path blinkingGif()
{
    ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.fpsNum = 2;
    spec.durationSec = 1.0;
    spec.audio = false;
    spec.videoSource = "color";
    spec.videoCodec = "gif";
    spec.container = "gif";
    spec.pixelFormat = "pal8";
    spec.extraArgs = { "-vf",
        "drawbox=x=0:y=0:w=iw:h=ih:color=0x3080c0:t=fill,"
        "drawbox=x=0:y=0:w=iw:h=ih:color=0xd03030:t=fill:enable='gte(t,0.5)'" };
    return makeClip(spec);
}

TEST_F(PreviewItemTest, AnAnimatedPhotoShowsTheFrameItsDelaysGiveForTheTime)
{
    const auto gif = blinkingGif();
    const auto clip = colourClip("0x30c050", {}, 320, 240, 3.0);
    struct Case {
        const char* name;
        std::int64_t atUs; // timeline; the photo starts at 0.2 s
        Rgb want;
    };
    const Case cases[] = {
        { "first frame", 400'000, kBlue },
        { "second frame", 900'000, { 0xd0, 0x30, 0x30 } },
        { "looped to the first frame", 1'300'000, kBlue },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openProject([&](ProjectBuilder& b) {
            b.mainSlice(clipSlice("m0", clip, 0, 3 * kSecond));
            VideoSlice ph = makePhotoSlice("gif", 200'000, 2 * kSecond);
            ph.mediaInfo.imagePath = gif.string();
            ph.mediaInfo.imageWidth = 320;
            ph.mediaInfo.imageHeight = 180;
            ph.mediaInfo.isAnimated = true;
            ph.transform.pipBaseRectVersion = 2;
            b.page().videoTracks[1].items.push_back(ph);
        });
        session->setPlayheadUs(c.atUs);
        session->rebuildCompositionSnapshot();
        spin();
        showItem();
        // The GIF's palette moves the colours by up to a dozen steps; the three are far apart.
        const QImage img = grabUntil([&](const QImage& i) { return near(pixel(i, 320, 240), c.want, 14); });
        EXPECT_TRUE(near(pixel(img, 320, 240), c.want, 14)) << str(pixel(img, 320, 240)) << " want " << str(c.want);
    }
}

TEST_F(PreviewItemTest, ARecolouredSvgMapsBothFillColours)
{
    const std::filesystem::path svg = dir.path() / "two.svg";
    {
        std::ofstream out(svg);
        out << R"(<svg xmlns="http://www.w3.org/2000/svg" width="320" height="180" viewBox="0 0 320 180">)"
               R"(<rect x="0" y="0" width="160" height="180" fill="#ff0000"/>)"
               R"(<rect x="160" y="0" width="160" height="180" fill="#0000ff"/></svg>)";
    }
    const auto clip = colourClip("0x3080c0");
    const auto fill = [&](ProjectBuilder& b, const char* colourMap) {
        b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond));
        VideoSlice ph = photoOverlay(svg, 2 * kSecond);
        ph.svgColorMap = colourMap;
        b.page().videoTracks[1].items.push_back(ph);
    };
    openProject([&](ProjectBuilder& b) { fill(b, R"({"FF0000":"00FF00","0000FF":"FFFF00"})"); });
    showItem();
    const Rgb green { 0, 255, 0 };
    const Rgb yellow { 255, 255, 0 };
    QImage img = grabUntil([&](const QImage& i) { return near(pixel(i, 160, 240), green, 3); });
    EXPECT_TRUE(near(pixel(img, 160, 240), green, 3)) << str(pixel(img, 160, 240));
    EXPECT_TRUE(near(pixel(img, 480, 240), yellow, 3)) << str(pixel(img, 480, 240));

    // A new colouring of the same size is drawn once decoded, not the picture uploaded before.
    ProjectBuilder edit(*session->project());
    fill(edit, R"({"FF0000":"FF00FF","0000FF":"00FFFF"})");
    edit.applyAsEdit();
    session->rebuildCompositionSnapshot();
    spin();
    const Rgb magenta { 255, 0, 255 };
    const Rgb cyan { 0, 255, 255 };
    img = grabUntil([&](const QImage& i) { return near(pixel(i, 160, 240), magenta, 3); });
    EXPECT_TRUE(near(pixel(img, 160, 240), magenta, 3)) << str(pixel(img, 160, 240));
    EXPECT_TRUE(near(pixel(img, 480, 240), cyan, 3)) << str(pixel(img, 480, 240));
}

TEST_F(PreviewItemTest, ACorruptPhotoDrawsNothingAndTheVideoStillShows)
{
    const auto clip = colourClip("0x3080c0");
    const std::filesystem::path bad = dir.path() / "broken.png";
    {
        std::ofstream out(bad, std::ios::binary);
        out << "\x89PNG\r\n\x1a\n truncated";
    }
    openProject([&](ProjectBuilder& b) {
        b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond));
        b.page().videoTracks[1].items.push_back(photoOverlay(bad, 2 * kSecond));
    });
    showItem();
    const QImage img = grabUntil([](const QImage& i) { return near(pixel(i, 160, 240), kBlue, 3); });
    for (const int x : { 160, 480 })
        EXPECT_TRUE(near(pixel(img, x, 240), kBlue, 3)) << x << " " << str(pixel(img, x, 240));
}

// Two solid clips joined by a transition of `type` over [1.7 s, 2.3 s), the playhead at `atUs`.
struct TransitionCase {
    const char* name;
    std::int32_t type;
    std::int64_t atUs;
    Rgb want;
    int tolerance;
    bool photos = false; // two solid photos in place of the two clips
};

// A solid 16:9 PNG of `colour`.
std::filesystem::path solidPhoto(const std::filesystem::path& dir, const std::string& name, const Rgb& colour)
{
    QImage img(320, 180, QImage::Format_RGB32);
    img.fill(QColor(colour.r, colour.g, colour.b));
    const std::filesystem::path path = dir / (name + ".png");
    EXPECT_TRUE(img.save(QString::fromStdString(path.string())));
    return path;
}

VideoSlice photoSlice(const std::string& uuid, const std::filesystem::path& file, std::int64_t startUs)
{
    VideoSlice s = makePhotoSlice(uuid, startUs, 2 * kSecond);
    s.mediaInfo.imagePath = file.string();
    s.mediaInfo.imageWidth = 320;
    s.mediaInfo.imageHeight = 180;
    return s;
}

TEST_F(PreviewItemTest, MainTrackTransitionsMixTheirTwoSidesUnderThePlayhead)
{
    const auto blue = colourClip("0x3080c0", {}, 320, 240, 3.0);
    const auto green = colourClip("0x30c050", {}, 320, 240, 3.0);
    const Rgb mean { (kBlue.r + kGreen.r) / 2, (kBlue.g + kGreen.g) / 2, (kBlue.b + kGreen.b) / 2 };
    // The standard easing completes the mix at 92 % of the window: raw 0.46 is eased 0.5.
    const std::int64_t halfwayUs = 1'700'000 + 276'000; // 0.46 of the 600 ms window
    const TransitionCase cases[] = {
        { "dissolve halfway", 3, halfwayUs, mean, 4 },
        { "dip to black at its peak", 1, halfwayUs, { 0, 0, 0 }, 4 },
        { "dissolve before the window", 3, 1'500'000, kBlue, 3 },
        { "dissolve between two photos halfway", 3, halfwayUs, mean, 4, true },
    };
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openProject([&](ProjectBuilder& b) {
            b.mainSlice(c.photos ? photoSlice("m0", solidPhoto(dir.path(), "blue", kBlue), 0)
                                 : clipSlice("m0", blue, 0, 2 * kSecond));
            VideoSlice in = c.photos ? photoSlice("m1", solidPhoto(dir.path(), "green", kGreen), 2 * kSecond)
                                     : clipSlice("m1", green, 2 * kSecond, 2 * kSecond);
            in.transition.type = static_cast<TransitionType>(c.type);
            in.transition.intervalUs = 600'000;
            b.mainSlice(in);
        });
        session->setPlayheadUs(c.atUs);
        session->rebuildCompositionSnapshot();
        spin();
        showItem();
        const QImage img = grabUntil([&](const QImage& i) { return near(pixel(i, 320, 240), c.want, c.tolerance); });
        EXPECT_TRUE(near(pixel(img, 320, 240), c.want, c.tolerance))
            << str(pixel(img, 320, 240)) << " want " << str(c.want);
    }
}

// Bounds of the pixels of `img` for which `match` holds; empty when none.
QRect boundsWhere(const QImage& img, const std::function<bool(const Rgb&)>& match)
{
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (match(pixel(img, x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

bool reddish(const Rgb& c)
{
    return c.r > 150 && c.b < 110;
}

// A string of full-block glyphs in solid red over the blue clip, its ink centred at (0.3, 0.6)
// of the canvas; with `editing` the text is the one being edited on the canvas.
struct TextCase {
    const char* name;
    std::string content;
    bool editing;
    bool drawn;
};

TEST_F(PreviewItemTest, PlainTextInkLandsAtItsAnchorUnlessEmptyOrBeingEdited)
{
    const auto clip = colourClip("0x3080c0");
    const TextCase cases[] = {
        { "block string", "\u2588\u2588\u2588", false, true },
        { "empty text", "", false, false },
        { "being edited", "\u2588\u2588\u2588", true, false },
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openProject([&](ProjectBuilder& b) {
            b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond));
            SubtitleItem t = makeTextItem("tx", 0, 2 * kSecond);
            t.content = c.content;
            t.fontFamily = "DejaVu Sans";
            t.fontPointSize = 39.0; // about 200 px on a 1920-px canvas
            t.fillColor = 0xFFD03030u;
            t.strokeWidth = 0.0;
            t.borderEnabled = false;
            t.shadowEnabled = false;
            t.posXNorm = 0.3;
            t.posYNorm = 0.6;
            b.page().subtitleTracks[0].items.push_back(t);
        });
        if (c.editing)
            vm->setEditingTextSliceUuid(QStringLiteral("tx"));
        showItem();
        const QImage img = grabUntil([&](const QImage& i) {
            return near(pixel(i, 600, 100), kBlue, 3) && (!c.drawn || !boundsWhere(i, reddish).isEmpty());
        });
        const QRect ink = boundsWhere(img, reddish);
        if (!c.drawn) {
            EXPECT_TRUE(ink.isEmpty()) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
            continue;
        }
        ASSERT_FALSE(ink.isEmpty());
        // The ink centre is the anchor: (0.3 x 640, 60 + 0.6 x 360) in the item.
        const double cx = (ink.left() + ink.right() + 1) / 2.0;
        const double cy = (ink.top() + ink.bottom() + 1) / 2.0;
        EXPECT_NEAR(cx, 0.3 * 640, 2.0);
        EXPECT_NEAR(cy, kCanvasTop + 0.6 * 360, 2.0);
        // Three blocks of a ~200-px font are several glyph heights wide and about one tall.
        EXPECT_GT(ink.width(), ink.height());
        EXPECT_GT(ink.height(), 20);
    }
}

// A two-line subtitle revealed line by line, one line a second: the first second shows only the
// top line, the next both.
TEST_F(PreviewItemTest, ALineByLineSubtitleRevealsItsLinesInTurn)
{
    const auto clip = colourClip("0x3080c0", {}, 320, 240, 3.0);
    openProject([&](ProjectBuilder& b) {
        b.mainSlice(clipSlice("m0", clip, 0, 3 * kSecond));
        SubtitleItem t = makeTextItem("tx", 0, 3 * kSecond);
        t.content = "\u2588\u2588\u2588\n\u2588\u2588\u2588";
        t.fontFamily = "DejaVu Sans";
        t.fontPointSize = 20.0;
        t.fillColor = 0xFFD03030u;
        t.strokeWidth = 0.0;
        t.borderEnabled = false;
        t.shadowEnabled = false;
        t.posXNorm = 0.5;
        t.posYNorm = 0.5;
        t.subtitleAnimation.type = 10;
        t.subtitleAnimation.interval = 1.0;
        b.page().subtitleTracks[0].items.push_back(t);
    });
    showItem();
    session->setPlayheadUs(1'500'000);
    session->rebuildCompositionSnapshot();
    spin();
    const QRect both
        = boundsWhere(grabUntil([](const QImage& i) { return !boundsWhere(i, reddish).isEmpty(); }), reddish);
    ASSERT_FALSE(both.isEmpty());
    session->setPlayheadUs(300'000);
    session->rebuildCompositionSnapshot();
    spin();
    const QRect top = boundsWhere(
        grabUntil([&](const QImage& i) { return boundsWhere(i, reddish).height() < both.height() * 3 / 4; }), reddish);
    ASSERT_FALSE(top.isEmpty());
    // The first line alone: the same top, about half the height.
    EXPECT_NEAR(top.top(), both.top(), 2);
    EXPECT_NEAR(top.height(), both.height() / 2.0, both.height() / 6.0);
    EXPECT_NEAR(top.width(), both.width(), 2);
}

// More texts than there are texture slots: every one is drawn, on the first frame and again
// after all of them changed (slots are re-filled, the rest drawn from their pixels).
TEST_F(PreviewItemTest, MoreTextsThanTextureSlotsAreAllDrawnAndRedrawnAfterAChange)
{
    const auto clip = colourClip("0x3080c0");
    constexpr int kCols = 5;
    constexpr int kRows = 4; // 20 texts
    const auto posOf = [](int i) { return std::pair { 0.1 + 0.2 * (i % kCols), 0.15 + 0.233 * (i / kCols) }; };
    const auto fill = [&](ProjectBuilder& b, const std::string& content) {
        b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond));
        for (int i = 0; i < kCols * kRows; ++i) {
            SubtitleItem t = makeTextItem("t" + std::to_string(i), 0, 2 * kSecond);
            t.content = content;
            t.fontFamily = "DejaVu Sans";
            t.fontPointSize = 8.0;
            t.fillColor = 0xFFD03030u;
            t.strokeWidth = 0.0;
            std::tie(t.posXNorm, t.posYNorm) = posOf(i);
            b.page().subtitleTracks[0].items.push_back(t);
        }
    };
    const auto allDrawn = [&](const QImage& img) {
        for (int i = 0; i < kCols * kRows; ++i) {
            const auto [x, y] = posOf(i);
            if (!reddish(pixel(img, static_cast<int>(x * 640), static_cast<int>(kCanvasTop + y * 360))))
                return false;
        }
        return true;
    };
    openProject([&](ProjectBuilder& b) { fill(b, "\u2588"); });
    showItem();
    EXPECT_TRUE(allDrawn(grabUntil(allDrawn)));

    ProjectBuilder edit(*session->project());
    fill(edit, "\u2588\u2588");
    edit.applyAsEdit();
    session->rebuildCompositionSnapshot();
    spin();
    EXPECT_TRUE(allDrawn(grabUntil(allDrawn)));
}

// A downloaded title template: a red plate of 200 x 80 layout units with one text field over
// it, in DejaVu Sans, placed at (0.7, 0.4) of the canvas.
TEST_F(PreviewItemTest, ATitleTemplateAppearsWithItsFieldAtItsAnchor)
{
    const char* dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(dejaVu))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::filesystem::path downloads = dir.path() / "titles";
    const std::filesystem::path payload = downloads / "md5plate" / "payload";
    std::filesystem::create_directories(payload / "fonts");
    std::filesystem::copy_file(dejaVu, payload / "fonts" / "DejaVuSans.ttf");
    QImage plate(8, 8, QImage::Format_ARGB32);
    plate.fill(qRgb(0xd0, 0x30, 0x30));
    ASSERT_TRUE(plate.save(QString::fromStdString((payload / "plate.png").string()), "PNG"));
    using nlohmann::json;
    const json meta = {
        { "titles",
            { { { "id", 1 }, { "text", "WWWW" }, { "fontPointSize", 30 },
                { "fontFilePath", "fonts/DejaVuSans.ttf" } } } },
        { "images", { { { "id", 5 }, { "path", "plate.png" } } } }, { "stacks", { { { "id", 10 }, { "axis", 2 } } } },
        { "layout",
            { { "id", 10 }, { "elements", { { { "id", 5 }, { "width", 200 }, { "height", 80 } }, { { "id", 1 } } } } } }
    };
    {
        std::ofstream out(payload / "meta.json");
        out << meta.dump();
    }
    tpl::setDownloadedTitleTemplateDir(downloads);

    const auto clip = colourClip("0x3080c0");
    openProject([&](ProjectBuilder& b) {
        b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond));
        SubtitleItem t = makeTextItem("tt", 0, 2 * kSecond);
        t.titleTemplateMd5 = "md5plate";
        t.titleTemplateTexts = { "WWWW" };
        t.posXNorm = 0.7;
        t.posYNorm = 0.4;
        b.page().subtitleTracks[0].items.push_back(t);
    });
    showItem();
    const QImage img = grabUntil([](const QImage& i) { return !boundsWhere(i, reddish).isEmpty(); });
    const QRect red = boundsWhere(img, reddish);
    ASSERT_FALSE(red.isEmpty());
    // The whole composition is centred on the anchor; the plate is its widest part.
    const QRect drawn = boundsWhere(img, [](const Rgb& c) {
        return !near(c, kBlue, 12) && !near(c, { 28, 30, 33 }, 1);
    });
    EXPECT_NEAR((drawn.left() + drawn.right() + 1) / 2.0, 0.7 * 640, 2.0);
    EXPECT_NEAR((drawn.top() + drawn.bottom() + 1) / 2.0, kCanvasTop + 0.4 * 360, 2.0);
    // The field's glyphs are drawn: pixels that are neither plate nor background.
    int glyph = 0;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y)
        for (int x = drawn.left(); x <= drawn.right(); ++x) {
            const Rgb c = pixel(img, x, y);
            glyph += !reddish(c) && !near(c, kBlue, 12) ? 1 : 0;
        }
    EXPECT_GT(glyph, 20);
    tpl::setDownloadedTitleTemplateDir({});
}

} // namespace
} // namespace kx::test

int main(int argc, char** argv)
{
    kx::registerTransitionShaders(); // as the application does at start-up
    return kx::test::runPreviewTests(argc, argv);
}

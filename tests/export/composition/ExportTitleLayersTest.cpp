// Title templates and text canvas decorations in exported frames: a template drawn centred on its
// anchor only while its item runs, and the cut-out, photo-frame and letterbox presets laying their
// plate over the canvas; checked on frames ffmpeg decodes from the file.

#include "export/ExportPipeline.h"
#include "export/ExportSegmentBuilder.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "render/titles/TitleTemplateRegistry.h"
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kx {
namespace {

using test::kSecond;

constexpr int kW = 320;
constexpr int kH = 180;

// Frame n of `file` as packed RGB.
std::string rgbFrame(const std::string& file, int n)
{
    return test::runProgram({ KX_FFMPEG, "-v", "error", "-i", file, "-map", "0:v:0", "-vf",
        "select=eq(n\\," + std::to_string(n) + "),format=rgb24", "-frames:v", "1", "-f", "rawvideo", "-" });
}

bool reddish(const std::string& rgb, int x, int y)
{
    const std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 3;
    if (i + 2 >= rgb.size())
        return false;
    return std::uint8_t(rgb[i]) > 150 && std::uint8_t(rgb[i + 1]) < 90 && std::uint8_t(rgb[i + 2]) < 90;
}

struct Bounds {
    int left = kW, top = kH, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

Bounds redBounds(const std::string& rgb)
{
    Bounds b;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (reddish(rgb, x, y)) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

std::string blueClip(const test::TempDir& dir, double seconds)
{
    const std::string path = (dir.path() / "blue.mp4").string();
    int rc = 0;
    test::runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                         "color=c=0x3080c0:size=320x180:rate=30:duration=" + std::to_string(seconds), "-vf",
                         "format=yuv420p", "-c:v", "libx264", "-g", "15", path },
        &rc);
    return rc == 0 ? path : std::string();
}

class TitleLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs Xvfb with the xcb platform";
        test::pinSoftwareRendererThreads();
        registerTransitionShaders();
        m_clip = blueClip(m_dir, 1.5);
        ASSERT_FALSE(m_clip.empty());
    }
    void TearDown() override { tpl::setDownloadedTitleTemplateDir({}); }

    std::string exportWith(const SubtitleItem& text, const std::string& name)
    {
        Project project;
        test::ProjectBuilder b(project, 0);
        VideoSlice s = test::makeVideoSlice("m", 0, 3 * kSecond / 2);
        s.mediaInfo.imagePath = m_clip;
        s.mediaInfo.durationUs = 3 * kSecond / 2;
        b.mainSlice(s);
        b.page().subtitleTracks[0].items.push_back(text);
        ExportConfig c;
        c.segments = buildExportSegments(b.page(), {});
        c.outputPath = (m_dir.path() / (name + ".mp4")).string();
        c.width = kW;
        c.height = kH;
        c.fps = 30;
        c.shaderDir = test::shaderSourceDir();
        ExportPipeline pipeline;
        EXPECT_EQ(pipeline.run(c, {}), 0);
        return c.outputPath;
    }

    test::TempDir m_dir;
    std::string m_clip;
};

// A downloaded template: a red plate of 200 x 80 layout units with one text field over it.
TEST_F(TitleLayers, TemplateIsDrawnCentredOnItsAnchorWhileItsItemRuns)
{
    const char* dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(dejaVu))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::filesystem::path downloads = m_dir.path() / "titles";
    const std::filesystem::path payload = downloads / "md5plate" / "payload";
    std::filesystem::create_directories(payload / "fonts");
    std::filesystem::copy_file(dejaVu, payload / "fonts" / "DejaVuSans.ttf");
    QImage plate(8, 8, QImage::Format_ARGB32);
    plate.fill(qRgb(0xd0, 0x30, 0x30));
    ASSERT_TRUE(plate.save(QString::fromStdString((payload / "plate.png").string()), "PNG"));
    {
        std::ofstream out(payload / "meta.json");
        out << R"({"titles":[{"id":1,"text":"WWWW","fontPointSize":30,"fontFilePath":"fonts/DejaVuSans.ttf"}],)"
               R"("images":[{"id":5,"path":"plate.png"}],"stacks":[{"id":10,"axis":2}],)"
               R"("layout":{"id":10,"elements":[{"id":5,"width":200,"height":80},{"id":1}]}})";
    }
    tpl::setDownloadedTitleTemplateDir(downloads);

    SubtitleItem t = test::makeTextItem("tt", kSecond / 2, kSecond);
    t.titleTemplateMd5 = "md5plate";
    t.titleTemplateTexts = { "WWWW" };
    t.posXNorm = 0.7;
    t.posYNorm = 0.4;
    const std::string out = exportWith(t, "template");

    EXPECT_TRUE(redBounds(rgbFrame(out, 5)).empty()) << "before the item";
    EXPECT_TRUE(redBounds(rgbFrame(out, 40)).empty()) << "after the item";
    const Bounds red = redBounds(rgbFrame(out, 22));
    ASSERT_FALSE(red.empty()) << "the template's plate is drawn";
    EXPECT_NEAR((red.left + red.right + 1) / 2.0, 0.7 * kW, 3.0);
    EXPECT_NEAR((red.top + red.bottom + 1) / 2.0, 0.4 * kH, 3.0);
    EXPECT_GT(red.right - red.left, 20);
    EXPECT_LT(red.right - red.left, kW * 7 / 10);
}

TEST_F(TitleLayers, CanvasDecorationsLayTheirPlateOverTheCanvas)
{
    struct Probe {
        int x, y;
        bool red;
    };
    struct Case {
        const char* name;
        std::int32_t titleType;
        bool background;
        std::vector<Probe> probes;
    };
    // Letterbox: bars of (180 - 320 / 2.5) / 2 = 26 rows; frame: 12 % of 180 = 21.6 pixels.
    const Case cases[] = {
        { "plain", 7, true, { { 5, 5, false }, { 160, 10, false }, { 5, 90, false } } },
        { "letterbox", 20, true, { { 5, 5, true }, { 160, 20, true }, { 160, 176, true }, { 5, 90, false } } },
        { "frame", 19, true, { { 5, 5, true }, { 10, 90, true }, { 310, 90, true }, { 160, 90, false } } },
        { "cutout", 18, true, { { 5, 5, true }, { 300, 170, true }, { 160, 30, true } } },
        { "cutout without its background", 18, false, { { 5, 5, false }, { 300, 170, false } } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SubtitleItem t = test::makeTextItem("deco", 0, 3 * kSecond / 2);
        t.content = "IIII";
        t.titleType = k.titleType;
        t.backgroundEnabled = k.background;
        t.backgroundColor = 0xFFE02020u;
        t.fillColor = 0xFFFFFFFFu;
        t.posYNorm = 0.85;
        const std::string rgb = rgbFrame(exportWith(t, "deco"), 10);
        ASSERT_EQ(rgb.size(), std::size_t(kW * kH * 3));
        for (const Probe& p : k.probes)
            EXPECT_EQ(reddish(rgb, p.x, p.y), p.red) << "at " << p.x << "," << p.y;
    }
}

// A text turns with its rotation about its centre: its background box, and the hole a cut-out
// plate punches for its glyphs, stand upright at 90 degrees.
TEST_F(TitleLayers, TextAndItsCutoutPlateTurnWithItsRotation)
{
    const auto holeBounds = [](const std::string& rgb) {
        Bounds b;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (!reddish(rgb, x, y)) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    };
    struct Case {
        const char* name;
        std::int32_t titleType;
        double rotation;
    };
    const Case cases[] = {
        { "box", 7, 0.0 },
        { "box turned", 7, 90.0 },
        { "cutout", 18, 0.0 },
        { "cutout turned", 18, 90.0 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SubtitleItem t = test::makeTextItem("turn", 0, 3 * kSecond / 2);
        t.content = "IIIIIIIIIIII";
        t.titleType = k.titleType;
        t.backgroundEnabled = true;
        t.backgroundColor = 0xFFE02020u;
        t.fillColor = 0xFFFFFFFFu;
        t.posXNorm = 0.5;
        t.posYNorm = 0.5;
        t.transform.rotationDeg = k.rotation;
        const std::string rgb = rgbFrame(exportWith(t, "turn"), 10);
        ASSERT_EQ(rgb.size(), std::size_t(kW * kH * 3));
        const Bounds b = k.titleType == 18 ? holeBounds(rgb) : redBounds(rgb);
        ASSERT_FALSE(b.empty());
        const int w = b.right - b.left + 1;
        const int h = b.bottom - b.top + 1;
        if (k.rotation == 0.0)
            EXPECT_GT(w, h * 2) << w << "x" << h;
        else
            EXPECT_GT(h, w * 2) << w << "x" << h;
        EXPECT_NEAR((b.left + b.right + 1) / 2.0, kW / 2.0, 4.0);
        EXPECT_NEAR((b.top + b.bottom + 1) / 2.0, kH / 2.0, 4.0);
    }
}

} // namespace
} // namespace kx

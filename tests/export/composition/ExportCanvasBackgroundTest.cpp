// Canvas backgrounds behind a base picture that does not fill the canvas (solid, gradient, the
// base blurred), and mosaic elements over a detailed base, exported and decoded with ffmpeg.

#include "export/ExportFrameAssembly.h"
#include "export/ExportPipeline.h"
#include "export/ExportSegmentBuilder.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

using test::kSecond;

// Full-range luma of frame n of `file` inside a rectangle.
std::string lumaRegion(const std::string& file, int n, int x, int y, int w, int h)
{
    const std::string vf = "select=eq(n\\," + std::to_string(n) + "),crop=" + std::to_string(w) + ":"
        + std::to_string(h) + ":" + std::to_string(x) + ":" + std::to_string(y) + ",format=gray";
    return test::runProgram(
        { KX_FFMPEG, "-v", "error", "-i", file, "-map", "0:v:0", "-vf", vf, "-frames:v", "1", "-f", "rawvideo", "-" });
}

double mean(const std::string& a)
{
    double s = 0.0;
    for (const char c : a)
        s += std::uint8_t(c);
    return a.empty() ? -1.0 : s / double(a.size());
}

// Horizontal neighbours (within rows of width w) whose luma differs by more than 3.
int edges(const std::string& a, int w)
{
    int n = 0;
    for (std::size_t i = 1; i < a.size(); ++i)
        if (i % std::size_t(w) != 0)
            n += std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(a[i - 1]))) > 3;
    return n;
}

std::string encode(const test::TempDir& dir, const std::string& name, const std::string& lavfi)
{
    const std::string path = (dir.path() / (name + ".mp4")).string();
    int rc = 0;
    test::runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", lavfi, "-vf", "format=yuv420p", "-c:v",
                         "libx264", "-g", "15", path },
        &rc);
    return rc == 0 ? path : std::string();
}

class CanvasLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs Xvfb with the xcb platform";
        test::pinSoftwareRendererThreads();
        registerTransitionShaders();
    }
    ExportConfig config(test::ProjectBuilder& b, const std::string& name) const
    {
        ExportConfig c;
        c.segments = buildExportSegments(b.page(), {});
        c.outputPath = (m_dir.path() / (name + ".mp4")).string();
        c.width = 320;
        c.height = 180;
        c.fps = 30;
        c.shaderDir = test::shaderSourceDir();
        return c;
    }
    test::TempDir m_dir;
};

TEST_F(CanvasLayers, BackgroundFillsTheBarsBesideAFittedBase)
{
    // A green square on a 16:9 canvas: bars 70 pixels wide on either side.
    const std::string green = encode(m_dir, "green", "color=c=0x30c030:size=180x180:rate=30:duration=0.5");
    ASSERT_FALSE(green.empty());
    const double greenY = mean(lumaRegion(green, 5, 20, 20, 140, 140));
    ASSERT_GT(greenY, 100.0);
    struct Case {
        const char* name;
        std::int32_t type;
        std::uint32_t colour;
        const char* gradient;
        double leftMin, leftMax, rightMin, rightMax;
    };
    const Case cases[] = {
        { "unset", 0, 0xFF000000u, "", 0, 24, 0, 24 },
        { "solid", 0, 0xFFFFFF00u, "", 225, 248, 225, 248 }, // yellow: luma 237
        { "gradient", 1, 0, "custom:0,0,1,0|0,ffffff|1,000000", 170, 255, 0, 80 },
        { "blur", 2, 0, "", greenY - 25, greenY + 25, greenY - 25, greenY + 25 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Project project;
        test::ProjectBuilder b(project, 0);
        VideoSlice s = test::makeVideoSlice("m", 0, kSecond / 2);
        s.mediaInfo.imagePath = green;
        s.mediaInfo.durationUs = kSecond / 2;
        s.scaleMode = scale_mode::Fit;
        s.backgroundModel.type = k.type;
        s.backgroundModel.color = static_cast<std::int32_t>(k.colour);
        s.backgroundModel.gradientId = k.gradient;
        b.mainSlice(s);
        ExportConfig c = config(b, k.name);
        ExportPipeline pipeline;
        ASSERT_EQ(pipeline.run(c, {}), 0);
        const double left = mean(lumaRegion(c.outputPath, 5, 4, 20, 56, 140));
        const double right = mean(lumaRegion(c.outputPath, 5, 260, 20, 56, 140));
        const double centre = mean(lumaRegion(c.outputPath, 5, 100, 40, 120, 100));
        EXPECT_GE(left, k.leftMin);
        EXPECT_LE(left, k.leftMax);
        EXPECT_GE(right, k.rightMin);
        EXPECT_LE(right, k.rightMax);
        EXPECT_NEAR(centre, greenY, 10) << "the base itself is drawn over its background";
    }
}

TEST_F(CanvasLayers, MosaicElementPixelatesWhatLiesUnderIt)
{
    const std::string detail = encode(m_dir, "detail",
        "nullsrc=size=320x180:rate=30:duration=0.5,geq=lum='if(mod(floor(X/4)+floor(Y/4),2),200,50)':cb=128:cr=128");
    ASSERT_FALSE(detail.empty());
    Project project;
    test::ProjectBuilder b(project, 1);
    VideoSlice base = test::makeVideoSlice("m", 0, kSecond / 2);
    base.mediaInfo.imagePath = detail;
    base.mediaInfo.durationUs = kSecond / 2;
    b.mainSlice(base);
    VideoSlice mosaic = test::makePhotoSlice("mosaic", 0, kSecond / 2);
    mosaic.mediaInfo.type = media_type::Mosaic;
    QImage element(160, 90, QImage::Format_RGBA8888);
    element.fill(Qt::transparent);
    mosaic.mediaInfo.imagePath = (m_dir.path() / "element.png").string();
    ASSERT_TRUE(element.save(QString::fromStdString(mosaic.mediaInfo.imagePath)));
    mosaic.mediaInfo.imageWidth = 160;
    mosaic.mediaInfo.imageHeight = 90;
    mosaic.mosaic.type = 1;
    mosaic.mosaic.size = 100.0; // cells about 19 canvas pixels wide
    b.page().videoTracks[1].items.push_back(mosaic);
    ExportConfig c = config(b, "mosaic");
    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);

    const ExportSegment* seg = nullptr;
    for (const ExportSegment& s : c.segments)
        if (s.uuid == "mosaic")
            seg = &s;
    ASSERT_NE(seg, nullptr);
    ASSERT_TRUE(seg->isMosaicMedia);
    const IntRect r = exportOverlayRect(*seg, 160, 90, 0, 320, 180);
    ASSERT_GT(r.w, 40);
    ASSERT_GT(r.h, 20);
    const int x = r.x + 4;
    const int y = r.y + 4;
    const int w = (r.w - 8) & ~1;
    const int h = (r.h - 8) & ~1;
    const int inside = edges(lumaRegion(c.outputPath, 5, x, y, w, h), w);
    const int source = edges(lumaRegion(detail, 5, x, y, w, h), w);
    ASSERT_GT(source, 200) << "the fixture has detail there";
    EXPECT_LT(inside, source / 2) << "blocks replace the detail inside the element";
    // Outside the element the base is untouched.
    const int ox = r.x > 40 ? 0 : std::min(300, r.x + r.w + 4);
    EXPECT_GT(
        edges(lumaRegion(c.outputPath, 5, ox, 0, 20, 180), 20), edges(lumaRegion(detail, 5, ox, 0, 20, 180), 20) / 2);
}

} // namespace
} // namespace kx

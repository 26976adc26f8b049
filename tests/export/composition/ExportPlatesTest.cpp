// Clip plates in exported frames: an effect pass drawn on the plate of the base and of an overlay
// only inside its window, a cutout matte read at the clip's source time less the matte's start,
// and transitions between different pictures (a dissolve, a wipe at the head of a clip, a matte
// transition without a matte pack) drawn from the two sides' plates; checked on frames ffmpeg
// decodes from the file.

#include "core/cache/MediaSourceCache.h"
#include "export/ExportFrameAssembly.h"
#include "export/ExportPipeline.h"
#include "export/ExportSegmentBuilder.h"
#include "project/catalog/MatteCatalog.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kx {
namespace {

using test::kSecond;

constexpr int kW = 320;
constexpr int kH = 180;

// Mean luma of frame n of `file` inside a rectangle.
double meanLuma(const std::string& file, int n, int x, int y, int w, int h)
{
    const std::string gray = test::runProgram({ KX_FFMPEG, "-v", "error", "-i", file, "-map", "0:v:0", "-vf",
        "select=eq(n\\," + std::to_string(n) + "),format=gray,crop=" + std::to_string(w) + ":" + std::to_string(h) + ":"
            + std::to_string(x) + ":" + std::to_string(y),
        "-frames:v", "1", "-f", "rawvideo", "-" });
    if (gray.size() != static_cast<std::size_t>(w) * h)
        return -1.0;
    double s = 0.0;
    for (const char c : gray)
        s += std::uint8_t(c);
    return s / double(gray.size());
}

// An H.264 clip of kW x kH at 30 fps drawn by a lavfi source graph.
std::string lavfiClip(const test::TempDir& dir, const std::string& name, const std::string& graph)
{
    const std::string path = (dir.path() / name).string();
    int rc = 0;
    test::runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-pix_fmt", "yuv420p", "-c:v",
                         "libx264", "-g", "15", path },
        &rc);
    return rc == 0 ? path : std::string();
}

std::string flatClip(const test::TempDir& dir, const std::string& name, int y, double seconds)
{
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02x%02x%02x", y, y, y);
    return lavfiClip(dir, name + ".mp4",
        std::string("color=c=") + colour + ":size=320x180:rate=30:duration=" + std::to_string(seconds));
}

class ExportPlates : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs Xvfb with the xcb platform";
        test::pinSoftwareRendererThreads();
        registerTransitionShaders();
    }

    ExportConfig configFor(const PageState& page, const std::string& name)
    {
        ExportConfig c;
        c.segments = buildExportSegments(page, {});
        c.outputPath = (m_dir.path() / (name + ".mp4")).string();
        c.width = kW;
        c.height = kH;
        c.fps = 30;
        c.shaderDir = test::shaderSourceDir();
        return c;
    }

    test::TempDir m_dir;
};

// A white flash over [0.5 s, 1.5 s) of its clip, at full strength in the middle of its window.
FxParameters whiteFlash()
{
    FxParameters fx;
    fx.uniqueKey = "flash_white";
    fx.localStart = 0.5;
    fx.length = 1.0;
    return fx;
}

TEST_F(ExportPlates, EffectPassRunsOnThePlateOfTheBaseAndOfAnOverlay)
{
    const std::string dark = flatClip(m_dir, "dark", 60, 2.0);
    const std::string mid = flatClip(m_dir, "mid", 120, 2.0);
    ASSERT_FALSE(dark.empty());
    ASSERT_FALSE(mid.empty());
    QImage still(kW, kH, QImage::Format_RGBA8888);
    still.fill(QColor(120, 120, 120));
    const std::string stillPath = (m_dir.path() / "mid.png").string();
    ASSERT_TRUE(still.save(QString::fromStdString(stillPath)));
    enum class Where { Base, VideoOverlay, PhotoOverlay };
    for (const Where where : { Where::Base, Where::VideoOverlay, Where::PhotoOverlay }) {
        const bool onOverlay = where != Where::Base;
        SCOPED_TRACE(static_cast<int>(where));
        Project project;
        test::ProjectBuilder b(project, 1);
        VideoSlice m = test::makeVideoSlice("m", 0, 2 * kSecond);
        m.mediaInfo.imagePath = dark;
        m.mediaInfo.durationUs = 2 * kSecond;
        if (!onOverlay)
            m.fxParametersArray = { whiteFlash() };
        b.mainSlice(m);
        if (where == Where::PhotoOverlay) {
            VideoSlice photo = test::makePhotoSlice("o", 0, 2 * kSecond);
            photo.mediaInfo.imagePath = stillPath;
            b.page().videoTracks[1].items.push_back(photo);
        } else {
            b.overlay("o", 0, 2 * kSecond);
            VideoSlice& o = b.page().videoTracks[1].items.back();
            o.mediaInfo.imagePath = mid;
            o.mediaInfo.durationUs = 2 * kSecond;
        }
        VideoSlice& o = b.page().videoTracks[1].items.back();
        o.transform.posXNorm = 0.7;
        o.transform.posYNorm = 0.4;
        o.transform.scale = 0.5;
        if (onOverlay)
            o.fxParametersArray = { whiteFlash() };
        ExportConfig c = configFor(b.page(), "fx" + std::to_string(static_cast<int>(where)));
        IntRect r {};
        for (const ExportSegment& s : c.segments)
            if (s.uuid == "o")
                r = exportOverlayRect(s, kW, kH, 0, kW, kH);
        ASSERT_GT(r.w, 8);
        ASSERT_GT(r.h, 8);
        ExportPipeline pipeline;
        ASSERT_EQ(pipeline.run(c, {}), 0);

        // Sample inside the overlay and in a corner of the base away from it.
        const auto overlayY = [&](int n) { return meanLuma(c.outputPath, n, r.x + 3, r.y + 3, r.w - 6, r.h - 6); };
        const auto baseY = [&](int n) { return meanLuma(c.outputPath, n, 2, kH - 22, 20, 20); };
        for (const int n : { 6, 54 }) {
            SCOPED_TRACE(n);
            EXPECT_NEAR(overlayY(n), 120, 6) << "outside the effect's window";
            EXPECT_NEAR(baseY(n), 60, 6);
        }
        // Frame 30 is the middle of the window: the flash covers its layer in white.
        EXPECT_GT(onOverlay ? overlayY(30) : baseY(30), 225.0);
        // (A flash is a flash of the whole picture: on an overlay it covers the canvas too.)
        if (!onOverlay) {
            EXPECT_NEAR(overlayY(30), 120, 6) << "the overlay, drawn over the base, keeps its look";
        }
    }
}

TEST_F(ExportPlates, CutoutMatteIsReadAtTheSourceTimeLessItsStart)
{
    const std::string light = flatClip(m_dir, "light", 200, 2.0);
    ASSERT_FALSE(light.empty());
    // Matte content: the left half kept over its first second, the right half after it.
    const std::string graph = "nullsrc=size=320x180:rate=30:duration=3,format=yuv420p,"
                              "geq=lum='if(lt(T\\,1)\\,if(lt(X\\,W/2)\\,255\\,0)\\,if(lt(X\\,W/2)\\,0\\,255))':"
                              "cb=128:cr=128";
    struct Case {
        const char* matteName;
        bool leftKept; // at 1.2 s of the clip
    };
    const Case cases[] = {
        { "clipkey_0_3000000.mp4", false }, // matte time 1.2 s
        { "clipkey_500000_3500000.mp4", true }, // matte time 0.7 s
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.matteName);
        const std::string matte = lavfiClip(m_dir, k.matteName, graph);
        ASSERT_FALSE(matte.empty());
        Project project;
        test::ProjectBuilder b(project, 0);
        VideoSlice m = test::makeVideoSlice("m", 0, 2 * kSecond);
        m.mediaInfo.imagePath = light;
        m.mediaInfo.durationUs = 2 * kSecond;
        b.mainSlice(m);
        ExportConfig c = configFor(b.page(), std::string("cutout-") + (k.leftKept ? "late" : "plain"));
        ASSERT_EQ(c.segments.size(), 1u);
        c.segments[0].cutoutEnabled = true;
        c.segments[0].edge.enabled = true;
        c.segments[0].cutoutMattePath = matte;
        ExportPipeline pipeline;
        ASSERT_EQ(pipeline.run(c, {}), 0);

        const double left = meanLuma(c.outputPath, 36, 20, 40, 100, 100);
        const double right = meanLuma(c.outputPath, 36, 200, 40, 100, 100);
        const double kept = k.leftKept ? left : right;
        const double cut = k.leftKept ? right : left;
        EXPECT_NEAR(kept, 200, 10) << "the clip shows where the matte keeps it";
        EXPECT_LT(cut, 40.0) << "and the black canvas where it cuts it";
    }
}

TEST_F(ExportPlates, MatteStartComesFromTheMatteNameOnce)
{
    struct Case {
        bool cutout;
        const char* path;
        std::int64_t start;
    };
    const Case cases[] = {
        { true, "/m/key_250000_900000.mp4", 250000 },
        { true, "/m/key_x_900000.mp4", -1 },
        { false, "/m/key_250000_900000.mp4", -1 },
        { true, "", -1 },
    };
    ExportConfig c;
    for (const Case& k : cases) {
        ExportSegment s;
        s.cutoutEnabled = k.cutout;
        s.cutoutMattePath = k.path;
        c.segments.push_back(s);
    }
    MediaSourceCache cache;
    ExportFrameAssembler assembler(c, cache, nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(assembler.matteStartFor(static_cast<int>(i)), cases[i].start) << i;
        EXPECT_EQ(assembler.matteStartFor(static_cast<int>(i)), cases[i].start) << "again " << i;
    }
    EXPECT_EQ(assembler.matteStartFor(-1), -1);
    EXPECT_EQ(assembler.matteStartFor(99), -1);
}

// Two different pictures meet: a vertical wipe at the head of the first clip runs from the canvas
// base frame, a cross between them (a dissolve, or a matte transition whose pack is not installed)
// mixes their plates, each side keeping its own geometry, and a matte transition splits the
// canvas between the two plates as its matte frames say.
TEST_F(ExportPlates, TransitionsBetweenDifferentPicturesAreDrawnFromPlates)
{
    const std::string dark = flatClip(m_dir, "dark", 70, 2.0);
    const std::string light = flatClip(m_dir, "light", 180, 2.0);
    ASSERT_FALSE(dark.empty());
    ASSERT_FALSE(light.empty());
    // A matte pack whose every frame keeps the left half of the canvas.
    const std::filesystem::path pack = m_dir.path() / "mattes" / "split";
    std::filesystem::create_directories(pack / "frames");
    std::ofstream(pack / "config.json") << R"({"uuid":"pack-split","rightInFront":false})";
    for (int i = 1; i <= 20; ++i) {
        QImage frame(64, 36, QImage::Format_Grayscale8);
        frame.fill(0);
        for (int y = 0; y < 36; ++y)
            std::memset(frame.scanLine(y), 255, 32);
        char name[16];
        std::snprintf(name, sizeof name, "%03d.jpg", i);
        ASSERT_TRUE(frame.save(QString::fromStdString((pack / "frames" / name).string()), "JPG", 95));
    }
    const transition_matte::Catalog catalog = transition_matte::Catalog::loadFrom(m_dir.path() / "mattes");
    ASSERT_NE(catalog.find("pack-split"), nullptr);
    struct Case {
        std::int32_t type;
        const char* matte;
        bool split; // the matte splits the canvas between the sides
    };
    const Case cases[] = { { 3, "", false }, { 300, "no-such-matte-pack", false }, { 301, "pack-split", true } };
    for (const Case& k : cases) {
        const std::int32_t crossType = k.type;
        SCOPED_TRACE(crossType);
        Project project;
        test::ProjectBuilder b(project, 0);
        VideoSlice a = test::makeVideoSlice("a", 0, 2 * kSecond);
        a.mediaInfo.imagePath = dark;
        a.mediaInfo.durationUs = 2 * kSecond;
        a.transform.scale = 0.5; // the outgoing side has geometry of its own
        VideoSlice s = test::makeVideoSlice("b", 2 * kSecond, 2 * kSecond);
        s.mediaInfo.imagePath = light;
        s.mediaInfo.durationUs = 2 * kSecond;
        b.mainSlice(a).mainSlice(s);
        ExportConfig c = configFor(b.page(), "cross" + std::to_string(crossType));
        TransitionSpan cross;
        cross.type = crossType;
        cross.placement = transition_placement::Between;
        cross.startUs = 1500000;
        cross.endUs = 2500000;
        cross.outgoingUuid = "a";
        cross.incomingUuid = "b";
        cross.matteName = k.matte;
        TransitionSpan head;
        head.type = 9; // vertical wipe
        head.placement = transition_placement::Head;
        head.startUs = 0;
        head.endUs = 1000000;
        head.incomingUuid = "a";
        c.transitions = { head, cross };
        c.matteCatalog = &catalog;
        test::LogCapture log;
        ExportPipeline pipeline;
        ASSERT_EQ(pipeline.run(c, {}), 0);
        EXPECT_FALSE(log.contains("plate bake failed")) << "the plates bake on the offscreen renderer";

        // Clip a is drawn at half size in the middle of the canvas.
        const auto centre = [&](int n) { return meanLuma(c.outputPath, n, 130, 70, 60, 40); };
        const auto corner = [&](int n) { return meanLuma(c.outputPath, n, 4, 4, 40, 30); };
        EXPECT_NEAR(centre(40), 70, 5);
        EXPECT_LT(corner(40), 24.0) << "outside the half-size clip the canvas is black";
        EXPECT_NEAR(centre(100), 180, 5);
        EXPECT_NEAR(corner(100), 180, 5);
        if (k.split) {
            // The matte keeps one side on the left half and the other on the right half.
            const double left = meanLuma(c.outputPath, 60, 90, 70, 40, 40);
            const double right = meanLuma(c.outputPath, 60, 190, 70, 40, 40);
            EXPECT_GT(std::abs(left - right), 60.0) << "left " << left << " right " << right;
        } else {
            // The middle of the cross mixes both plates, a's black surround included (a matte
            // transition whose pack is not installed is mixed as a dissolve).
            EXPECT_NEAR(centre(60), (70 + 180) / 2.0, 10);
            EXPECT_NEAR(corner(60), 180 / 2.0, 10);
            EXPECT_LT(centre(50), centre(60));
            EXPECT_LT(centre(60), centre(70));
        }
        // The head wipe runs from the canvas base frame over its second half: a third of the way
        // through, the middle rows of the clip are uncovered.
        EXPECT_LT(meanLuma(c.outputPath, 0, 130, 70, 60, 40), 8.0) << "the wipe starts from the canvas base";
        EXPECT_NEAR(meanLuma(c.outputPath, 9, 130, 80, 60, 20), 70, 5) << "the middle rows show the clip";
        EXPECT_LT(meanLuma(c.outputPath, 9, 130, 50, 60, 4), 8.0) << "while its top and bottom are still black";
        EXPECT_LT(meanLuma(c.outputPath, 9, 130, 126, 60, 4), 8.0);
    }
}

// A picture-in-picture clip whose frames carry an alpha plane lets the base show through where
// it is transparent.
TEST_F(ExportPlates, OverlayWithAnAlphaPlaneShowsTheBaseThroughIt)
{
    const std::string dark = flatClip(m_dir, "dark", 60, 1.0);
    ASSERT_FALSE(dark.empty());
    const std::string keyed = (m_dir.path() / "half.mkv").string();
    int rc = 0;
    test::runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                         "color=c=0xb4b4b4:size=320x180:rate=30:duration=1,format=yuva420p,"
                         "geq=lum='p(X\\,Y)':cb=128:cr=128:a='if(lt(X\\,W/2)\\,255\\,0)'",
                         "-c:v", "ffv1", keyed },
        &rc);
    ASSERT_EQ(rc, 0);
    Project project;
    test::ProjectBuilder b(project, 1);
    VideoSlice m = test::makeVideoSlice("m", 0, kSecond);
    m.mediaInfo.imagePath = dark;
    m.mediaInfo.durationUs = kSecond;
    b.mainSlice(m);
    b.overlay("o", 0, kSecond);
    VideoSlice& o = b.page().videoTracks[1].items.back();
    o.mediaInfo.imagePath = keyed;
    o.mediaInfo.durationUs = kSecond;
    o.transform.scale = 0.6;
    ExportConfig c = configFor(b.page(), "alpha");
    IntRect r {};
    for (const ExportSegment& s : c.segments)
        if (s.uuid == "o")
            r = exportOverlayRect(s, kW, kH, 0, kW, kH);
    ASSERT_GT(r.w, 40);
    ASSERT_GT(r.h, 20);
    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);
    const int qw = r.w / 4 - 4;
    EXPECT_NEAR(meanLuma(c.outputPath, 10, r.x + 2, r.y + 4, qw, r.h - 8), 180, 8) << "the opaque half";
    EXPECT_NEAR(meanLuma(c.outputPath, 10, r.x + r.w - qw - 2, r.y + 4, qw, r.h - 8), 60, 8)
        << "the base through the transparent half";
}

} // namespace
} // namespace kx

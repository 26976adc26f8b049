#include "project/composition/CompositionLayer.h"
#include "project/helpers/BeatFileNames.h"
#include "project/helpers/CanvasRect.h"
#include "project/helpers/ColorStrings.h"
#include "project/helpers/TtsAudioPath.h"
#include "project/helpers/Zoom.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>

namespace kx {
namespace {

TEST(Zoom, PanDirectionFollowsRotationAndFlips)
{
    struct Case {
        std::int32_t type, turns;
        bool mirror, flip;
        std::int32_t onScreen;
    };
    const Case cases[] = {
        { 1003, 0, false, false, 1003 },
        { 1003, 1, false, false, 1006 },
        { 1003, 2, false, false, 1004 },
        { 1003, 3, false, false, 1005 },
        { 1003, -1, false, false, 1005 },
        { 1003, 0, true, false, 1004 },
        { 1005, 0, false, true, 1006 },
        { 1005, 1, false, false, 1003 },
        { 1001, 1, true, true, 1001 },
        { 1000, 3, true, false, 1000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoomTypeForOrientation(c.type, c.turns, c.mirror, c.flip), c.onScreen)
            << c.type << " " << c.turns << " " << c.mirror << c.flip;
}

TEST(Zoom, CropWindowOverTime)
{
    const CropRectF full { 0.0, 0.0, 1.0, 1.0, 5.0 };
    // Intensity 2.5: Z = 1.5.
    const CropRectF outStart = zoomCropRect(1001, 2.5, 0.0, full);
    EXPECT_NEAR(outStart.right - outStart.left, 1.0 / 1.5, 1e-12);
    EXPECT_NEAR(outStart.left, 0.5 - 0.5 / 1.5, 1e-12);
    EXPECT_EQ(outStart.angle, 5.0);
    EXPECT_EQ(zoomCropRect(1001, 2.5, 1.0, full), full);
    EXPECT_EQ(zoomCropRect(1002, 2.5, 0.0, full), full);
    const CropRectF inEnd = zoomCropRect(1002, 2.5, 7.0, full); // progress clamped
    EXPECT_NEAR(inEnd.bottom - inEnd.top, 1.0 / 1.5, 1e-12);
    const CropRectF leftStart = zoomCropRect(1003, 2.5, 0.0, full);
    const CropRectF leftEnd = zoomCropRect(1003, 2.5, 1.0, full);
    EXPECT_NEAR(leftStart.right, 1.0, 1e-12); // starts at the right edge
    EXPECT_NEAR(leftEnd.left, 0.0, 1e-12); // ends at the left edge
    const CropRectF bottomStart = zoomCropRect(1006, 2.5, 0.0, full);
    EXPECT_NEAR(bottomStart.top, 0.0, 1e-12);
    // No intensity: nothing moves.
    for (const std::int32_t type : { 1001, 1002, 1003, 1004, 1005, 1006 }) {
        for (const double intensity : { 0.0, -2.0 })
            EXPECT_EQ(zoomCropRect(type, intensity, 0.3, full), full) << type;
    }
    EXPECT_EQ(easeProgress(1, 0.5), 0.125);
    EXPECT_EQ(easeProgress(2, 0.5), 0.875);
    EXPECT_EQ(easeProgress(3, 0.5), 0.5);
    EXPECT_EQ(easeProgress(0, std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_EQ(easeProgress(0, -1.0), 0.0);
}

TEST(Zoom, LayerEvaluation)
{
    CompositionLayer l;
    l.startUs = 1000000;
    l.endUs = 3000000;
    l.mZoomType = 1003;
    l.rotation = 1;
    l.zoomIntensity = 2.5f;
    l.evaluateAnimationAt(1000000);
    EXPECT_NEAR(l.mCropRectF.top, 0.0, 1e-6); // panned as 1006 (to the bottom) on screen
    EXPECT_NEAR(l.mCropRectF.bottom, 1.0 / 1.5, 1e-6);
    CompositionLayer none;
    none.endUs = 10;
    none.evaluateAnimationAt(5);
    EXPECT_EQ(none.mCropRectF, CropRectF {});
    CompositionLayer empty;
    empty.mZoomType = 1002;
    empty.evaluateAnimationAt(0);
    EXPECT_EQ(empty.mCropRectF, CropRectF {});
}

TEST(ColorStrings, HexAndColourMaps)
{
    EXPECT_EQ(argbToRgbaHex(0x80112233u), "11223380");
    EXPECT_EQ(gradientStopToJson(GradientStop { 0.25f, 0x0A, 0xB0, 0xFF }),
        (nlohmann::json { { "progress", 0.25 }, { "hexColor", "0AB0FF" } }));
    EXPECT_EQ(normalizeHexRgb("#a0b1c2"), "A0B1C2");
    EXPECT_EQ(normalizeHexRgb("A0B1C2"), "A0B1C2");
    EXPECT_EQ(normalizeHexRgb("A0B1C2FF"), std::nullopt);
    EXPECT_EQ(normalizeHexRgb("#abc"), std::nullopt);
    EXPECT_EQ(normalizeHexRgb("##a0b1c2"), std::nullopt);
    EXPECT_EQ(normalizeHexRgb("g0b1c2"), std::nullopt);

    const SvgColorMap map
        = svgColorMapFromJson(R"({"#ff0000": "#00ff00", "FF0000": "0000FF", "11223344": "FFFFFF", "abcdef": 3})");
    EXPECT_EQ(map, (SvgColorMap { { "FF0000", "0000FF" } }));
    EXPECT_TRUE(svgColorMapFromJson("").empty());
    EXPECT_TRUE(svgColorMapFromJson("[1]").empty());
    EXPECT_TRUE(svgColorMapFromJson("{oops").empty());
    EXPECT_EQ(svgColorMapToJson(map), R"({"FF0000":"0000FF"})");
    EXPECT_EQ(svgColorMapToJson({}), "");
    EXPECT_EQ(svgColorMapFromJson(svgColorMapToJson(map)), map);
}

TEST(BeatFileNames, InsideAndOutsideTheProject)
{
    const std::filesystem::path project = "/projects/p1";
    EXPECT_EQ(beatFilePathFor(project, "/projects/p1/Music/song.mp3"), "/projects/p1/Music/song.mp3.kxbeat2");
    const auto outside = beatFilePathFor(project, "/music/song.mp3");
    EXPECT_EQ(outside.parent_path(), "/projects/p1/Music/Beats");
    EXPECT_EQ(outside.extension(), ".kxbeat2");
    EXPECT_EQ(outside.stem().string().size(), 32u);
    EXPECT_EQ(beatFilePathFor(project, "/projects/p1/../p2/a.mp3").parent_path(), "/projects/p1/Music/Beats");
    EXPECT_TRUE(beatFilePathFor({}, "/a.mp3").empty());
    EXPECT_TRUE(beatFilePathFor(project, "").empty());
    EXPECT_EQ(legacyBeatFilePath("/projects/p1/Music/song.mp3.kxbeat2"), "/projects/p1/Music/song.mp3.kxbeat");
    EXPECT_TRUE(isInsideFolder("/a/b/c", "/a/b"));
    EXPECT_TRUE(isInsideFolder("/a/b/./c", "/a/b/"));
    EXPECT_TRUE(isInsideFolder("/a/b", "/a/b")); // relative path "." does not leave the folder
    EXPECT_FALSE(isInsideFolder("/a/bc", "/a/b"));
    EXPECT_FALSE(isInsideFolder("/a/b", ""));
}

TEST(BeatFileNames, DigestOfTheUtf8Path)
{
    // A known digest: md5("a") is 0cc175b9c0f1b6a831c399e269772661.
    EXPECT_EQ(beatFilePathFor("/p", "a"), "/p/Music/Beats/0cc175b9c0f1b6a831c399e269772661.kxbeat2");
}

TEST(CanvasRect, TransformedRectangles)
{
    const PixelRect canvas { 0, 0, 1080, 1920 };
    const PixelRect base { 10, 20, 540, 960 };
    EXPECT_EQ(transformedCanvasRect(canvas, base, SliceTransform {}), base);
    EXPECT_EQ(transformedCanvasRect({ 0, 0, 0, 100 }, base, SliceTransform { 0.2 }), base);
    SliceTransform t;
    t.scale = 2.0;
    EXPECT_EQ(transformedCanvasRect(canvas, base, t), (PixelRect { 0, 0, 1080, 1920 }));
    t.scale = 1.0;
    t.posXNorm = 0.25;
    t.offsetYBase375 = 37.5; // 108 px
    EXPECT_EQ(transformedCanvasRect(canvas, base, t), (PixelRect { 0, 588, 540, 960 }));
    t = SliceTransform {};
    t.scale = 1920.0; // the larger canvas side: the whole canvas at the position
    t.posXNorm = 0.75;
    EXPECT_EQ(transformedCanvasRect(canvas, base, t), (PixelRect { 270, 0, 1080, 1920 }));
    t = SliceTransform {};
    t.scale = -1.0; // not positive: 1
    t.scaleX = 100.0; // limited to four times the larger side
    EXPECT_EQ(transformedCanvasRect(canvas, base, t).width, 7680);
    t.scaleX = 1e-9;
    EXPECT_EQ(transformedCanvasRect(canvas, base, t).width, 1);
}

TEST(TtsAudioPath, StaysInsideTheProject)
{
    test::TempDir dir("kx-tts");
    const auto inside = resolveTtsAudioPath(dir.path(), "kxTargetDirectory:///tts/a.m4a");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->filename(), "a.m4a");
    EXPECT_EQ(inside->parent_path().filename(), "tts");
    for (const char* bad :
        { "", "kxTargetDirectory:///", "/etc/passwd", "\\x.m4a", "C:/x.m4a", "../x.m4a", "tts/../../x.m4a" })
        EXPECT_FALSE(resolveTtsAudioPath(dir.path(), bad).has_value()) << bad;
    EXPECT_FALSE(resolveTtsAudioPath({}, "a.m4a").has_value());
}

} // namespace
} // namespace kx

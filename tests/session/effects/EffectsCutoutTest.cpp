// Video cutout and its outline: steps merged per property, the outline removed with the cutout
// in one undo step, the outline only editable while the cutout is on, and the colour texts.
#include "session/core/SessionFixture.h"

#include "project/model/MediaInfo.h"
#include "session/CutoutStrokeColors.h"
#include "session/EffectsController.h"

namespace kx::test {
namespace {

class EffectsCutoutTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 2 * kSecond }); });
        for (const char* u : { "m0", "m1" })
            slice(u).mediaInfo.type = media_type::Video;
    }
};

TEST_F(EffectsCutoutTest, EnableTuneAndDisableWithTheOutlineAsOneStep)
{
    ASSERT_TRUE(fx().setSliceCutoutEnabled("m1", true));
    ASSERT_TRUE(slice("m1").videoCutoutInfo);
    EXPECT_EQ(slice("m1").videoCutoutInfo->masksDirectory, "Cutout/m1");
    for (double f : { 10.0, 40.0, 180.0 })
        ASSERT_TRUE(fx().setCutoutFeather("m1", f));
    ASSERT_TRUE(fx().setCutoutExpand("m1", -35.0));
    EXPECT_DOUBLE_EQ(slice("m1").videoCutoutInfo->feather, 100.0);
    EXPECT_DOUBLE_EQ(slice("m1").videoCutoutInfo->expand, -20.0);
    EXPECT_EQ(stack().undoCount(), 3u); // enable, one feather drag, expand

    ASSERT_TRUE(fx().setCutoutStrokeType("m1", 3));
    EXPECT_EQ(slice("m1").stroke, (CutoutStrokeState { 3, 0.3, 20.0, "7BEDBDFF" }));
    ASSERT_TRUE(fx().setCutoutStrokeSize("m1", 250.0));
    ASSERT_TRUE(fx().setCutoutStrokeSize("m1", 55.0));
    EXPECT_DOUBLE_EQ(slice("m1").stroke->size, 0.55);
    ASSERT_TRUE(fx().setCutoutStrokeColor("m1", "#ff8800"));
    ASSERT_TRUE(fx().setCutoutStrokeOpacity("m1", 50.0));
    EXPECT_EQ(slice("m1").stroke->hexColor, "FF880080");
    const QVariantMap stroke = fx().sliceCutoutStroke("m1");
    EXPECT_DOUBLE_EQ(stroke.value("size").toDouble(), 55.0);
    EXPECT_EQ(stroke.value("hexColor").toString(), "FF8800");
    EXPECT_NEAR(stroke.value("opacity").toDouble(), 50.2, 0.01);
    const std::size_t steps = stack().undoCount();

    // Off: the outline goes with it, as one undo step.
    ASSERT_TRUE(fx().setSliceCutoutEnabled("m1", false));
    EXPECT_FALSE(slice("m1").videoCutoutInfo);
    EXPECT_FALSE(slice("m1").stroke);
    EXPECT_EQ(stack().undoCount(), steps + 1);
    session->undo();
    ASSERT_TRUE(slice("m1").videoCutoutInfo);
    ASSERT_TRUE(slice("m1").stroke);
    EXPECT_EQ(slice("m1").stroke->hexColor, "FF880080");
}

TEST_F(EffectsCutoutTest, RefusalsLeaveEverything)
{
    struct Case {
        const char* name;
        std::function<bool(EffectsController&)> call;
    };
    const std::vector<Case> cases {
        { "stroke while the cutout is off", [](EffectsController& c) { return c.setCutoutStrokeType("m0", 1); } },
        { "unknown slice", [](EffectsController& c) { return c.setSliceCutoutEnabled("nope", true); } },
        { "dashed style", [](EffectsController& c) { return c.setCutoutStrokeType("m1", 2); } },
        { "polyline style", [](EffectsController& c) { return c.setCutoutStrokeType("m1", 4); } },
        { "size without a style", [](EffectsController& c) { return c.setCutoutStrokeSize("m1", 20.0); } },
        { "not a video", [](EffectsController& c) { return c.setSliceCutoutEnabled("m0", true); } },
    };
    ASSERT_TRUE(fx().setSliceCutoutEnabled("m1", true));
    slice("m0").mediaInfo.type = media_type::Photo;
    const std::size_t steps = stack().undoCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call(fx()));
    }
    EXPECT_EQ(stack().undoCount(), steps);
    EXPECT_FALSE(slice("m1").stroke);
    EXPECT_FALSE(fx().sliceCutout("m0").value("enabled").toBool());
    EXPECT_TRUE(fx().sliceCutout("m1").value("enabled").toBool());
    EXPECT_FALSE(fx().sliceCutout("m1").value("matteReady").toBool());
}

TEST_F(EffectsCutoutTest, ColourTexts)
{
    struct Case {
        QString rgb;
        double opacity;
        std::string hex;
    };
    for (const Case& c : { Case { "#ff8800", 50.0, "FF880080" }, Case { "00aaFF", 100.0, "00AAFFFF" },
             Case { "xyz", 0.0, "FFFFFF00" }, Case { "#12345", 100.0, "FFFFFFFF" }, Case { "ABCDEF", 250.0, "ABCDEFFF" } }) {
        SCOPED_TRACE(c.rgb.toStdString());
        EXPECT_EQ(strokeHex8(c.rgb, c.opacity), c.hex);
    }
    EXPECT_DOUBLE_EQ(strokeOpacityPct("FFFFFF"), 100.0);
    EXPECT_DOUBLE_EQ(strokeOpacityPct("FFFFFF00"), 0.0);
    EXPECT_EQ(strokeRgbHex("abc"), "FFFFFF");
    EXPECT_EQ(strokeRgbHex("abcdef80"), "ABCDEF");
}

} // namespace
} // namespace kx::test

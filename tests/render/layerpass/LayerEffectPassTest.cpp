#include "render/compositor/LayerEffectPass.h"

#include "core/media/VideoFrameYuv420.h"
#include "render/compositor/LayerStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kx {
namespace {

constexpr const char* kBuiltInFx = "20250728_move_scene_up";

TEST(LayerAnimation, RotatedBoundingBox)
{
    EXPECT_EQ(rotateRectAround({ 0, 0, 10, 10 }, 45.0), (IntRect { -2, -2, 14, 14 }));
    EXPECT_EQ(rotateRectAround({ 10, 20, 40, 20 }, 90.0), (IntRect { 20, 10, 20, 40 }));
    EXPECT_EQ(rotateRectAround({ 5, 5, 30, 10 }, 0.0), (IntRect { 5, 5, 30, 10 }));
}

TEST(LayerAnimation, IdentityAndScaleTable)
{
    const IntRect r { 100, 50, 200, 100 };
    EXPECT_EQ(applyLayerAnimation(r, {}, 1920, 1080), r);
    EXPECT_EQ(applyLayerAnimation(r, {}, 0, 0), r);
    LayerAnimationState moved;
    moved.offsetX = 0.1;
    EXPECT_EQ(applyLayerAnimation(r, moved, 0, 1080), r); // no canvas: unchanged

    struct Case {
        double scale;
        IntRect expected;
    };
    const Case cases[] = {
        { 2.0, { 0, 0, 400, 200 } },
        { 0.5, { 150, 75, 100, 50 } },
        { 0.0, { 100, 50, 200, 100 } },
        { -3.0, { 100, 50, 200, 100 } },
        { std::numeric_limits<double>::quiet_NaN(), { 100, 50, 200, 100 } },
    };
    for (const Case& c : cases) {
        LayerAnimationState st;
        st.scale = c.scale;
        EXPECT_EQ(applyLayerAnimation(r, st, 1000, 500), c.expected) << c.scale;
    }
}

TEST(LayerAnimation, OffsetsPivotAndWipe)
{
    const IntRect r { 100, 100, 200, 100 };
    LayerAnimationState st;
    st.offsetX = 0.1; // 100 px right on a 1000 px canvas
    st.offsetY = 0.2; // 100 px up on a 500 px canvas
    EXPECT_EQ(applyLayerAnimation(r, st, 1000, 500), (IntRect { 200, 0, 200, 100 }));

    LayerAnimationState sc;
    sc.scale = 2.0;
    sc.offsetX = 0.1; // translation is scaled as well
    EXPECT_EQ(applyLayerAnimation(r, sc, 1000, 500), (IntRect { 200, 50, 400, 200 }));

    LayerAnimationState up;
    up.offsetYLayer = 1.0; // one layer height up
    EXPECT_EQ(applyLayerAnimation(r, up, 1000, 500), (IntRect { 100, 0, 200, 100 }));

    LayerAnimationState wipe;
    wipe.wipeEnabled = true;
    wipe.wipeShiftX = 0.5; // half a layer width to the left
    EXPECT_EQ(applyLayerAnimation(r, wipe, 1000, 500), (IntRect { 0, 100, 200, 100 }));

    // A half turn with pivot (1, 0) swings the box one width along x (pivot term enters negated).
    LayerAnimationState piv;
    piv.rotationDeg = 180.0;
    piv.pivotX = 1.0;
    EXPECT_EQ(applyLayerAnimation(r, piv, 1000, 500), (IntRect { -100, 100, 200, 100 }));
}

TEST(LayerAnimation, HashCacheKeyIsFnv1a)
{
    EXPECT_EQ(hashCacheKey("", ""), 14695981039346656037ULL);
    EXPECT_EQ(hashCacheKey("a", ""), 0xaf63dc4c8601ec8cULL);
    std::uint64_t h = hashCacheKey("a", "");
    h *= 1099511628211ULL;
    h ^= static_cast<unsigned char>('b');
    h *= 1099511628211ULL;
    EXPECT_EQ(hashCacheKey("a", "b"), h);
    EXPECT_NE(hashCacheKey("ab", ""), hashCacheKey("a", "b"));
}

class LayerPassTest : public ::testing::Test {
protected:
    VideoFrameYuv420 frame;
    RenderLayerItem item;

    void SetUp() override
    {
        frame.width = 64;
        frame.height = 32;
        frame.y.assign(64 * 32, 16);
        frame.ptsUs = 2'000'000;
        item.frame = &frame;
        item.x = 10;
        item.y = 20;
        item.w = 300;
        item.h = 150;
        item.layerFlag = 7;
        item.placement.flipX = true;
        item.srcRect = { 0.1f, 0.2f, 0.9f, 0.8f };
        item.cropAngle = 0.25f;
    }

    static FxParameters fx(const std::string& name, double start, double length)
    {
        FxParameters f;
        f.uniqueKey = name;
        f.localStart = start;
        f.length = length;
        return f;
    }
    static std::optional<AiEffectInfo> body(double start, double length)
    {
        AiEffectInfo info;
        info.effectID = "glow";
        info.params = { { "strength", 0.5 } };
        info.localStart = start;
        info.length = length;
        return info;
    }
};

TEST_F(LayerPassTest, FxWindowIsHalfOpen)
{
    FxParameters f = fx(kBuiltInFx, 1.0, 2.0);
    f.params["effect_adjust_intensity"] = 0.4;
    f.loopLength = 0.5;
    // Layer starts at 10 s: the fx runs over [11 s, 13 s).
    auto atStart
        = makeRenderLayerItem({ f }, std::nullopt, item, 11'000'000, 10'000'000, 5'000'000, "", 30, "", 64, 32);
    ASSERT_TRUE(atStart);
    EXPECT_EQ(atStart->progress, 0.0f);
    EXPECT_EQ(atStart->kind, 200);
    EXPECT_TRUE(atStart->fxLayers.empty());
    EXPECT_EQ(atStart->durationUs, 2'000'000);
    EXPECT_EQ(atStart->loopUs, 500'000);
    EXPECT_FLOAT_EQ(atStart->intensity, 0.4f);
    EXPECT_EQ(atStart->layerFlag, 7);
    EXPECT_TRUE(atStart->flipX);
    EXPECT_EQ(atStart->workW, 300);
    EXPECT_FLOAT_EQ(atStart->cropX1, 0.9f);
    EXPECT_FLOAT_EQ(atStart->cropAngleRad, 0.25f);
    auto mid = makeRenderLayerItem({ f }, std::nullopt, item, 12'500'000, 10'000'000, 5'000'000, "", 30, "", 64, 32);
    ASSERT_TRUE(mid);
    EXPECT_FLOAT_EQ(mid->progress, 0.75f);
    EXPECT_FALSE(makeRenderLayerItem({ f }, std::nullopt, item, 13'000'000, 10'000'000, 5'000'000, "", 30, "", 64, 32));
    EXPECT_FALSE(makeRenderLayerItem({ f }, std::nullopt, item, 10'999'999, 10'000'000, 5'000'000, "", 30, "", 64, 32));
    EXPECT_FALSE(makeRenderLayerItem(
        { fx(kBuiltInFx, 0, 0) }, std::nullopt, item, 10'000'000, 10'000'000, 5'000'000, "", 30, "", 64, 32));
}

TEST_F(LayerPassTest, MissingScriptGivesNoPassAndFxListWinsOverBodyEffect)
{
    EXPECT_FALSE(makeRenderLayerItem(
        { fx("no_such_fx_bundle", 0, 5) }, body(0, 0), item, 1'000'000, 0, 5'000'000, "uuid", 30, "/a.mp4", 64, 32));
    auto p = makeRenderLayerItem(
        { fx(kBuiltInFx, 0, 5) }, body(0, 0), item, 1'000'000, 0, 5'000'000, "uuid", 30, "/a.mp4", 64, 32);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->bodyFx, nullptr);
}

TEST_F(LayerPassTest, BodyEffectWindowsAndFrameIndex)
{
    auto whole
        = makeRenderLayerItem({}, body(0, 0), item, 4'000'000, 1'000'000, 5'000'000, "uuid", 25, "/a.mp4", 64, -3);
    ASSERT_TRUE(whole);
    ASSERT_NE(whole->bodyFx, nullptr);
    EXPECT_EQ(whole->kind, kScriptFxKind);
    EXPECT_EQ(whole->bodyFx->effectId, "glow");
    EXPECT_EQ(whole->bodyFx->params.at("strength"), 0.5);
    EXPECT_DOUBLE_EQ(whole->bodyFx->timeSec, 3.0);
    EXPECT_DOUBLE_EQ(whole->bodyFx->durationSec, 5.0);
    EXPECT_EQ(whole->bodyFx->frameIndex, 50); // 25 fps x 2 s
    EXPECT_EQ(whole->bodyFx->height, 0);
    EXPECT_EQ(whole->bodyFx->cacheKey, hashCacheKey("uuid", "/a.mp4"));

    // Starts after the layer's end: no window.
    EXPECT_FALSE(makeRenderLayerItem({}, body(6, 1), item, 1'000'000, 0, 5'000'000, "uuid", 25, "", 64, 32));
    EXPECT_FALSE(isBodyFxActiveAt(body(6, 1), 1'000'000, 0, 5'000'000));
    EXPECT_TRUE(isBodyFxActiveAt(body(1, 1), 1'000'000, 0, 5'000'000));
    EXPECT_FALSE(isBodyFxActiveAt(body(1, 1), 2'000'000, 0, 5'000'000));
    EXPECT_FALSE(isBodyFxActiveAt(std::nullopt, 0, 0, 5'000'000));

    struct Rate {
        double fps;
        std::int64_t index;
    };
    for (const Rate& r :
        { Rate { 0, -1 }, Rate { 1000, 480 }, Rate { 0.5, 2 }, Rate { std::numeric_limits<double>::infinity(), 60 } }) {
        auto p = makeRenderLayerItem({}, body(0, 0), item, 0, 0, 5'000'000, "uuid", r.fps, "", 64, 32);
        ASSERT_TRUE(p) << r.fps;
        EXPECT_EQ(p->bodyFx->frameIndex, r.index) << r.fps;
    }
    frame.ptsUs = -5;
    EXPECT_EQ(
        makeRenderLayerItem({}, body(0, 0), item, 0, 0, 5'000'000, "uuid", 30, "", 64, 32)->bodyFx->frameIndex, -1);
    // No uuid, no fx: nothing.
    EXPECT_FALSE(makeRenderLayerItem({}, body(0, 0), item, 0, 0, 5'000'000, "", 30, "", 64, 32));
}

TEST_F(LayerPassTest, RotatedLayerWorksAtUnrotatedSizeAndUnusableInputsGiveNothing)
{
    item.placement.rotationDeg = 30.0f;
    item.placement.unrotWidth = 240;
    item.placement.unrotHeight = 120;
    auto p = makeRenderLayerItem({ fx(kBuiltInFx, 0, 5) }, std::nullopt, item, 0, 0, 5'000'000, "", 30, "", 64, 32);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->workW, 240);
    EXPECT_EQ(p->workH, 120);
    EXPECT_FLOAT_EQ(p->rotationDeg, 30.0f);

    RenderLayerItem noFrame = item;
    noFrame.frame = nullptr;
    EXPECT_FALSE(
        makeRenderLayerItem({ fx(kBuiltInFx, 0, 5) }, std::nullopt, noFrame, 0, 0, 5'000'000, "", 30, "", 1, 1));
    RenderLayerItem empty = item;
    empty.w = 0;
    EXPECT_FALSE(makeRenderLayerItem({ fx(kBuiltInFx, 0, 5) }, std::nullopt, empty, 0, 0, 5'000'000, "", 30, "", 1, 1));
    frame.y.clear();
    EXPECT_FALSE(makeRenderLayerItem({ fx(kBuiltInFx, 0, 5) }, std::nullopt, item, 0, 0, 5'000'000, "", 30, "", 1, 1));
}

} // namespace
} // namespace kx

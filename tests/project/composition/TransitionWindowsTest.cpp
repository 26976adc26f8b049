#include "PageFixtures.h"

#include "project/composition/FrameBuilder.h"
#include "project/composition/LayerBuilder.h"
#include "project/composition/TransitionWindows.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::samplePage;
using test::transition;

TEST(TransitionWindows, HeadJunctionsAndTail)
{
    PageState page = samplePage();
    page.headTransition = transition(1, 500000);
    page.tailTransition = transition(2, 1000000);
    const auto windows = buildTransitionWindows(page);
    struct Row {
        std::int32_t type, placement, mode;
        std::int64_t start, end;
        const char *out, *in, *matte;
    };
    const Row expected[] = {
        { 1, 1, 1, 0, 500000, "", "A", "" },
        { 3, 0, 0, 1700000, 2300000, "A", "B", "" },
        { 301, 0, 0, 3600000, 4400000, "B", "C", "matte-1" },
        { 2, 2, 2, 5000000, 6000000, "C", "", "" },
    };
    ASSERT_EQ(windows.size(), std::size(expected));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(windows[i].type, expected[i].type);
        EXPECT_EQ(windows[i].placement, expected[i].placement);
        EXPECT_EQ(windows[i].mode, expected[i].mode);
        EXPECT_EQ(windows[i].startUs, expected[i].start);
        EXPECT_EQ(windows[i].endUs, expected[i].end);
        EXPECT_EQ(windows[i].outgoingUuid, expected[i].out);
        EXPECT_EQ(windows[i].incomingUuid, expected[i].in);
        EXPECT_EQ(windows[i].matteName, expected[i].matte);
        EXPECT_FALSE(windows[i].active);
    }
}

TEST(TransitionWindows, NothingWithoutTypeOrLength)
{
    PageState page = samplePage();
    page.headTransition = transition(1, 0);
    page.tailTransition = transition(1000, 900000);
    page.videoTracks[0].items[1].transition = transition(3, -5);
    page.videoTracks[0].items[0].transition = transition(3, 600000); // the first slice has no junction
    const auto windows = buildTransitionWindows(page);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].incomingUuid, "C");
    EXPECT_TRUE(buildTransitionWindows(PageState {}).empty());
    // A matte transition of another type than 300/301 carries no matte.
    page.videoTracks[0].items[2].transition = transition(5, 800000, "stale");
    EXPECT_EQ(buildTransitionWindows(page)[0].matteName, "");
}

TEST(TransitionWindows, FindTransitionAt)
{
    const auto windows = buildTransitionWindows(samplePage());
    TransitionWindow w;
    EXPECT_FALSE(findTransitionAt(windows, 1699999, w));
    EXPECT_FALSE(w.active);
    ASSERT_TRUE(findTransitionAt(windows, 1850000, w));
    EXPECT_TRUE(w.active);
    EXPECT_EQ(w.type, 3);
    EXPECT_DOUBLE_EQ(w.progress, 0.25);
    EXPECT_FALSE(findTransitionAt(windows, 2300000, w)); // end is exclusive
    ASSERT_TRUE(findTransitionAt(windows, 3600000, w));
    EXPECT_EQ(w.progress, 0.0);
    EXPECT_EQ(w.matteName, "matte-1");
    std::vector<TransitionWindow> tiny(1);
    tiny[0].startUs = 10;
    tiny[0].endUs = 11;
    ASSERT_TRUE(findTransitionAt(tiny, 10, w));
    EXPECT_EQ(w.progress, 0.0);
}

TEST(BuildFrameAt, LayersInDrawingOrderWithTheActiveTransition)
{
    PageState page = samplePage();
    VideoSlice& d = page.videoTracks[1].items[0];
    d.keyframeContext.keyframeArray.resize(2);
    d.keyframeContext.keyframeArray[0].alpha = 0.0;
    d.keyframeContext.keyframeArray[1].alpha = 1.0;
    d.keyframeContext.keyframeArray[1].timeOffsetUs = 2000000;
    const CompositionFrame frame = buildFrameAt(page, 2000000);
    EXPECT_EQ(frame.timeUs, 2000000);
    std::vector<std::string> order;
    for (const CompositionLayer& l : frame.layers)
        order.push_back(l.uuid);
    // B is on the main track (zOrder 0) and music sorts at 0 after it; the overlay D (2), the text (1001) on top.
    EXPECT_EQ(order, (std::vector<std::string> { "B", "M", "D", "T" }));
    EXPECT_NEAR(frame.layers[2].opacity, 0.5f, 1e-3); // D evaluated at the frame time
    ASSERT_TRUE(frame.transition.active);
    EXPECT_DOUBLE_EQ(frame.transition.progress, 0.5);
    EXPECT_EQ(frame.transition.outgoing.uuid, "A");
    EXPECT_EQ(frame.transition.incoming.uuid, "B");
    EXPECT_TRUE(frame.transition.hasOutgoing());
    EXPECT_FALSE(frame.upcomingTransition.active);
    EXPECT_EQ(frame.upcomingTransition.type, 1000);

    const auto visual = CompositionLayer::collectVisualLayers(frame);
    ASSERT_EQ(visual.size(), 3u);
    EXPECT_EQ(visual[0], &frame.layers[0]);
}

TEST(BuildFrameAt, UpcomingTransitionWithinOneAndAHalfSeconds)
{
    const PageState page = samplePage();
    const CompositionFrame early = buildFrameAt(page, 200000); // the dissolve starts at 1.7 s: exactly 1.5 s later
    EXPECT_FALSE(early.transition.active);
    EXPECT_EQ(early.upcomingTransition.type, 3);
    EXPECT_FALSE(early.upcomingTransition.active);
    EXPECT_EQ(early.upcomingTransition.incoming.uuid, "B");
    EXPECT_EQ(buildFrameAt(page, 199999).upcomingTransition.type, 1000);
    EXPECT_TRUE(buildFrameAt(page, 99000000).layers.empty());
}

TEST(BuildFrameAt, MainTrackComesFirstAtEqualStacking)
{
    std::vector<CompositionLayer> layers(3);
    layers[0].uuid = "overlay";
    layers[0].zOrder = 0;
    layers[1].uuid = "main";
    layers[1].isMainTrack = true;
    layers[2].uuid = "low";
    layers[2].zOrder = -1;
    sortLayersForDrawing(layers);
    EXPECT_EQ(layers[0].uuid, "low");
    EXPECT_EQ(layers[1].uuid, "main");
    EXPECT_EQ(layers[2].uuid, "overlay");
}

TEST(LayerAnimation, InAndOutPresetsFadeOpacity)
{
    CompositionLayer l;
    l.startUs = 0;
    l.endUs = 4000000;
    l.opacity = 0.8f;
    l.animatorParameters.inItem = { 3, 1.0 };
    l.animatorParameters.outItem = { 4, 0.5 };
    l.animatorParameters.overallItem = { 9, 2.0 };
    struct Case {
        std::int64_t t;
        float opacity;
    };
    for (const Case& c : { Case { 0, 0.0f }, Case { 250000, 0.2f }, Case { 2000000, 0.8f }, Case { 3750000, 0.4f } }) {
        CompositionLayer copy = l;
        copy.applyAnimationPresetsAt(c.t);
        EXPECT_NEAR(copy.opacity, c.opacity, 1e-6) << c.t;
        EXPECT_TRUE(copy.animState.isIdentity());
    }
    // Text layers use the text step, and only without a title template.
    CompositionLayer text = l;
    text.kind = layer_kind::Text;
    text.applyAnimationPresetsAt(250000);
    EXPECT_EQ(text.opacity, 0.8f);
    text.applyTextAnimationAt(250000);
    EXPECT_NEAR(text.opacity, 0.2f, 1e-6);
    CompositionLayer titled = l;
    titled.kind = layer_kind::Text;
    titled.titleTemplateMd5 = "abc";
    titled.applyTextAnimationAt(250000);
    EXPECT_EQ(titled.opacity, 0.8f);
}

} // namespace
} // namespace kx

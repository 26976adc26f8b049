// The timeline composition source over a fake session.
#include "AudioTestSupport.h"
#include "core/audio/TimelineCompositionSource.h"
#include "project/keyframes/KeyframeEvaluation.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

CompositionLayer layer(const std::string& uuid, std::int64_t s, std::int64_t e, int z)
{
    CompositionLayer l = test::audioLayer("/" + uuid, s, e, 0, uuid);
    l.zOrder = z;
    return l;
}

std::vector<std::string> uuids(const CompositionFrame& f)
{
    std::vector<std::string> out;
    for (const auto& l : f.layers)
        out.push_back(l.uuid);
    return out;
}

TEST(TimelineCompositionSource, ActiveLayersInStableZOrder)
{
    test::FakeSession session;
    session.snapshot = std::make_shared<std::vector<CompositionLayer>>(
        std::vector<CompositionLayer> { layer("A", 1'000'000, 2'000'000, 5), layer("B", 0, 2'000'000, 0),
            layer("C", 500'000, 3'000'000, 5), layer("late", 2'500'000, 4'000'000, -1) });
    const auto source = makeTimelineCompositionSource(&session);
    EXPECT_EQ(uuids(source(1'000'000)), (std::vector<std::string> { "B", "A", "C" }));
    EXPECT_EQ(uuids(source(1'999'999)), (std::vector<std::string> { "B", "A", "C" }));
    EXPECT_EQ(uuids(source(2'000'000)), (std::vector<std::string> { "C" }));
    EXPECT_EQ(uuids(source(999'999)), (std::vector<std::string> { "B", "C" }));
    EXPECT_TRUE(source(-1).layers.empty());
    EXPECT_TRUE(source(9'000'000).layers.empty());
    EXPECT_EQ(source(1'234'567).timeUs, 1'234'567);
    EXPECT_FALSE(source(1'234'567).transition.active);
}

TEST(TimelineCompositionSource, ManyLayersKeepTheStableOrder)
{
    std::vector<CompositionLayer> all;
    for (int i = 0; i < 40; ++i)
        all.push_back(layer("L" + std::to_string(i), 0, 1'000'000, (i * 7) % 5));
    test::FakeSession session;
    session.snapshot = std::make_shared<std::vector<CompositionLayer>>(all);
    const CompositionFrame f = makeTimelineCompositionSource(&session)(10);
    ASSERT_EQ(f.layers.size(), 40u);
    std::vector<std::string> expected;
    for (int z = 0; z < 5; ++z)
        for (int i = 0; i < 40; ++i)
            if ((i * 7) % 5 == z)
                expected.push_back("L" + std::to_string(i));
    EXPECT_EQ(uuids(f), expected);
}

TEST(TimelineCompositionSource, KeyframesAppliedAtLayerTimeOnCopies)
{
    CompositionLayer animated = layer("K", 1'000'000, 3'000'000, 0);
    Keyframe k0;
    k0.timeOffsetUs = 0;
    k0.volume = 0.0f;
    Keyframe k1;
    k1.timeOffsetUs = 1'000'000;
    k1.volume = 1.0f;
    animated.keyframeContext.keyframeArray = { k0, k1 };
    animated.volume = 0.7f;
    const CompositionLayer plain = layer("P", 0, 3'000'000, 1);
    test::FakeSession session;
    session.snapshot
        = std::make_shared<std::vector<CompositionLayer>>(std::vector<CompositionLayer> { animated, plain });

    const CompositionFrame f = makeTimelineCompositionSource(&session)(1'500'000);
    ASSERT_EQ(f.layers.size(), 2u);
    CompositionLayer expected = animated;
    KeyframeList::applyInterpolatedAt(animated.keyframeContext.keyframeArray, 500'000, expected);
    EXPECT_FLOAT_EQ(f.layers[0].volume, expected.volume);
    EXPECT_GT(f.layers[0].volume, 0.0f);
    EXPECT_LT(f.layers[0].volume, 1.0f);
    EXPECT_FLOAT_EQ((*session.snapshot)[0].volume, 0.7f); // the published snapshot is untouched
    EXPECT_EQ(f.layers[1].uuid, "P");
    EXPECT_FLOAT_EQ(f.layers[1].volume, plain.volume);
    EXPECT_EQ(f.layers[1].sourcePath, plain.sourcePath);
}

TEST(TimelineCompositionSource, ForeignPreviewAndMissingSnapshot)
{
    test::FakeSession session;
    EXPECT_TRUE(makeTimelineCompositionSource(&session)(5).layers.empty());
    session.snapshot = std::make_shared<std::vector<CompositionLayer>>();
    EXPECT_TRUE(makeTimelineCompositionSource(&session)(5).layers.empty());
    session.snapshot
        = std::make_shared<std::vector<CompositionLayer>>(std::vector<CompositionLayer> { layer("T", 0, 10, 0) });
    session.alternate = true;
    session.alternateFrame.layers = { layer("asset", 0, 100, 0) };
    const CompositionFrame f = makeTimelineCompositionSource(&session)(5);
    EXPECT_EQ(uuids(f), std::vector<std::string> { "asset" });
    EXPECT_TRUE(makeTimelineCompositionSource(nullptr)(5).layers.empty());
}

} // namespace
} // namespace kx

// Sorting the snapshot's visual layers into the video, photo and text passes, with the
// transition pass taking over the two clips of an active shader transition.
#include "ui/preview/renderer/LayerClassification.h"
#include "render/compositor/TransitionShaderRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::test {
namespace {

constexpr std::int32_t kTestShader = 987654;

CompositionLayer layer(std::int32_t kind, const std::string& uuid, bool clear = false)
{
    CompositionLayer l;
    l.kind = kind;
    l.uuid = uuid;
    l.isClear = clear;
    return l;
}

std::vector<std::string> uuids(const std::vector<const CompositionLayer*>& ls)
{
    std::vector<std::string> out;
    for (const CompositionLayer* l : ls)
        out.push_back(l->uuid);
    return out;
}

class LayerClassificationTest : public ::testing::Test {
protected:
    CompositionSnapshot snap;

    void SetUp() override
    {
        transitionShaderRegistry()[kTestShader] = TransitionShaderFamily::Dissolve;
        snap.layers = { layer(0, "out"), layer(1, "photoOut"), layer(0, "in"), layer(1, "photoIn"), layer(0, "ov"),
            layer(3, "txt"), layer(1, "clearPhoto", true), layer(2, "audio") };
        snap.transition.startUs = 1'000'000;
        snap.transition.endUs = 2'000'001;
        snap.transition.outgoingUuid = "out";
        snap.transition.incomingUuid = "in";
    }
    void TearDown() override { transitionShaderRegistry().erase(kTestShader); }

    void gateOn(const std::string& photoSide)
    {
        snap.transition.active = true;
        snap.transition.type = kTestShader;
        snap.transition.placement = transition_placement::Between;
        snap.transition.outgoingUuid = photoSide == "photo" ? "photoOut" : "out";
        snap.transition.incomingUuid = photoSide == "photo" ? "photoIn" : "in";
    }
};

TEST_F(LayerClassificationTest, WithoutATransitionEveryVisualLayerGoesToItsPass)
{
    ClassifiedLayers c;
    classifyLayers(snap, true, c);
    EXPECT_EQ(uuids(c.videos), (std::vector<std::string> { "out", "in", "ov" }));
    EXPECT_EQ(uuids(c.photos), (std::vector<std::string> { "photoOut", "photoIn" })); // the clear photo is not visual
    EXPECT_EQ(uuids(c.texts), (std::vector<std::string> { "txt" }));
}

TEST_F(LayerClassificationTest, AStaleSnapshotLeavesTheListsUntouched)
{
    ClassifiedLayers c;
    classifyLayers(snap, false, c);
    EXPECT_TRUE(c.videos.empty());
    EXPECT_TRUE(c.photos.empty());
    EXPECT_TRUE(c.texts.empty());
}

TEST_F(LayerClassificationTest, AShaderTransitionShowsOnlyTheSideOnScreen)
{
    gateOn("video");
    struct Case {
        std::int64_t timeUs;
        std::vector<std::string> videos;
    };
    // Middle = (1'000'000 + 2'000'001) / 2 = 1'500'000 (truncated).
    for (const Case& k : { Case { 1'000'000, { "out", "ov" } }, Case { 1'499'999, { "out", "ov" } },
             Case { 1'500'000, { "in", "ov" } }, Case { 2'000'000, { "in", "ov" } } }) {
        snap.timeUs = k.timeUs;
        ClassifiedLayers c;
        classifyLayers(snap, true, c);
        EXPECT_EQ(uuids(c.videos), k.videos) << "t=" << k.timeUs;
        EXPECT_EQ(uuids(c.photos), (std::vector<std::string> { "photoOut", "photoIn" }));
    }
}

TEST_F(LayerClassificationTest, PhotosThatAreTransitionClipsAreLeftToTheTransitionPass)
{
    gateOn("photo");
    ClassifiedLayers c;
    classifyLayers(snap, true, c);
    EXPECT_TRUE(c.photos.empty());
    EXPECT_EQ(uuids(c.videos), (std::vector<std::string> { "out", "in", "ov" }));
}

TEST_F(LayerClassificationTest, InactiveHeadOrUnknownTransitionsClassifyNormally)
{
    struct Case {
        const char* name;
        bool active;
        std::int32_t placement;
        std::int32_t type;
    };
    for (const Case& k : { Case { "inactive", false, transition_placement::Between, kTestShader },
             Case { "head", true, transition_placement::Head, kTestShader },
             Case { "tail", true, transition_placement::Tail, kTestShader },
             Case { "unregistered", true, transition_placement::Between, kTestShader + 1 },
             Case { "none", true, transition_placement::Between, 1000 } }) {
        snap.transition.active = k.active;
        snap.transition.placement = k.placement;
        snap.transition.type = k.type;
        snap.timeUs = 1'700'000;
        ClassifiedLayers c;
        classifyLayers(snap, true, c);
        EXPECT_EQ(uuids(c.videos), (std::vector<std::string> { "out", "in", "ov" })) << k.name;
        EXPECT_EQ(c.photos.size(), 2u) << k.name;
    }
}

TEST_F(LayerClassificationTest, NullPointersAreSkipped)
{
    std::vector<const CompositionLayer*> visual { nullptr, &snap.layers[0], nullptr, &snap.layers[5] };
    ClassifiedLayers c;
    classifyVisualLayers(visual, snap, c);
    EXPECT_EQ(uuids(c.videos), (std::vector<std::string> { "out" }));
    EXPECT_EQ(uuids(c.texts), (std::vector<std::string> { "txt" }));
}

} // namespace
} // namespace kx::test

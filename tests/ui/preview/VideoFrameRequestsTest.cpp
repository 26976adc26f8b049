// The preview's decode request batch: stable overlay slotMap, distinct decode laneMap per file, the
// main track on slot 0, the two transition sides on slotMap 64 and 65, the overlay decode tiers,
// look-ahead and the next main clip behind a photo; and the letterbox of the blit.
#include "ui/preview/renderer/VideoFrameRequests.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "support/ProjectBuilder.h"
#include "ui/preview/renderer/PreviewRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kx::test {
namespace {

CompositionLayer video(const std::string& uuid, const std::string& path, std::int32_t z, std::int64_t startUs = 0)
{
    CompositionLayer l;
    l.kind = layer_kind::Video;
    l.uuid = uuid;
    l.sourcePath = path;
    l.zOrder = z;
    l.isMainTrack = z == 0;
    l.startUs = startUs;
    l.endUs = startUs + 10 * kSecond;
    l.sourceInUs = 0;
    l.sourceOutUs = 10 * kSecond;
    l.sourceWidth = 1920;
    l.sourceHeight = 1080;
    return l;
}

CompositionSnapshot at(std::int64_t t, std::vector<CompositionLayer> layers)
{
    CompositionSnapshot s;
    s.timeUs = t;
    s.layers = std::move(layers);
    return s;
}

const VideoFrameRequest* find(const FrameRequestBatch& b, std::uint64_t slot)
{
    const auto it = std::find_if(
        b.requests.begin(), b.requests.end(), [slot](const VideoFrameRequest& r) { return r.slotIdx == slot; });
    return it == b.requests.end() ? nullptr : &*it;
}

TEST(VideoFrameRequests, MainTrackTakesSlotZeroAndOverlaysKeepTheirSlotsAcrossFrames)
{
    VideoSlotMap slotMap;
    DecodeLaneMap laneMap;
    FrameRequestContext ctx;
    ctx.playIntent = true;

    FrameRequestBatch b = buildVideoFrameRequests(
        at(kSecond, { video("m", "/main.mp4", 0), video("a", "/a.mp4", 1), video("b", "/b.mp4", 2) }), slotMap, laneMap,
        ctx);
    EXPECT_FALSE(b.scrub);
    EXPECT_EQ(b.mainPath, "/main.mp4");
    ASSERT_EQ(b.requests.size(), 3u);
    const VideoFrameRequest* main = find(b, 0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->path, "/main.mp4");
    EXPECT_EQ(main->priority, 0);
    EXPECT_EQ(main->sourceUs, kSecond);
    EXPECT_EQ(main->readerInstance, -1);
    EXPECT_TRUE(main->laneKey.empty());
    EXPECT_EQ(slotMap.at("a"), 1);
    EXPECT_EQ(slotMap.at("b"), 2);
    EXPECT_EQ(find(b, 1)->laneKey, "a");
    EXPECT_EQ(find(b, 1)->priority, 1);

    // "a" leaves and "c" arrives: "b" keeps slot 2, "c" takes the freed slot 1.
    b = buildVideoFrameRequests(
        at(2 * kSecond, { video("m", "/main.mp4", 0), video("b", "/b.mp4", 2), video("c", "/c.mp4", 3) }), slotMap,
        laneMap, ctx);
    EXPECT_EQ(slotMap.size(), 2u);
    EXPECT_EQ(slotMap.at("b"), 2);
    EXPECT_EQ(slotMap.at("c"), 1);
    EXPECT_EQ(find(b, 1)->path, "/c.mp4");
    EXPECT_EQ(find(b, 2)->path, "/b.mp4");

    // Without a base the overlays start at slot 0.
    VideoSlotMap noBase;
    DecodeLaneMap noBaseLaneMap;
    b = buildVideoFrameRequests(at(0, { video("x", "/x.mp4", 1) }), noBase, noBaseLaneMap, ctx);
    EXPECT_EQ(noBase.at("x"), 0);
}

TEST(VideoFrameRequests, LayersOfOneFileDecodeOnDifferentLanesAndOverlaysOfTheMainFileAvoidLaneZero)
{
    VideoSlotMap slotMap;
    DecodeLaneMap laneMap;
    const FrameRequestBatch b
        = buildVideoFrameRequests(at(0,
                                      { video("m", "/same.mp4", 0), video("a", "/same.mp4", 1),
                                          video("b", "/same.mp4", 2), video("c", "/other.mp4", 3) }),
            slotMap, laneMap, FrameRequestContext {});
    EXPECT_TRUE(b.scrub);
    const int la = find(b, static_cast<std::uint64_t>(slotMap.at("a")))->readerInstance;
    const int lb = find(b, static_cast<std::uint64_t>(slotMap.at("b")))->readerInstance;
    EXPECT_NE(la, lb);
    EXPECT_NE(la, 0);
    EXPECT_NE(lb, 0);
    EXPECT_LE(std::max(la, lb), kPreviewHighestDecodeLane);
    EXPECT_EQ(find(b, static_cast<std::uint64_t>(slotMap.at("c")))->readerInstance, 0);
}

struct TierCase {
    double scale;
    std::int32_t sourceW;
    std::int32_t sourceH;
    std::int32_t wantW;
    std::int32_t wantH;
};

TEST(VideoFrameRequests, OverlayDecodesAreCappedToTheTierTheirCanvasHeightNeeds)
{
    const TierCase cases[] = {
        { 0.30, 1920, 1080, 640, 360 }, { 0.50, 1920, 1080, 960, 540 }, { 0.60, 1920, 1080, 1280, 720 },
        { 0.90, 3840, 2160, 1920, 1080 }, { 1.00, 1920, 1080, 0, 0 }, // the tier is not below the source: full size
        { 0.01, 640, 360, 0, 0 }, // at least 5 % of the canvas: tier 360, not below the source
        { 0.40, 0, 0, 960, 540 }, // unknown source: 1080 high, 16:9 wide
    };
    for (const TierCase& c : cases) {
        CompositionLayer ov = video("ov", "/ov.mp4", 1);
        ov.transform.scale = c.scale;
        ov.sourceWidth = c.sourceW;
        ov.sourceHeight = c.sourceH;
        VideoSlotMap slotMap;
        DecodeLaneMap laneMap;
        const FrameRequestBatch b
            = buildVideoFrameRequests(at(0, { video("m", "/m.mp4", 0), ov }), slotMap, laneMap, FrameRequestContext {});
        const VideoFrameRequest* r = find(b, 1);
        ASSERT_NE(r, nullptr) << c.scale;
        EXPECT_EQ(r->targetWidth, c.wantW) << c.scale << " " << c.sourceH;
        EXPECT_EQ(r->targetHeight, c.wantH) << c.scale << " " << c.sourceH;
        EXPECT_EQ(find(b, 0)->targetHeight, 0) << "the main track decodes at full size";
    }
}

TEST(VideoFrameRequests, LookAheadIsRequestedOnlyWhilePlayingAndReversedLayersScrub)
{
    CompositionSnapshot s = at(0, { video("m", "/m.mp4", 0) });
    CompositionLayer next = video("n", "/n.mp4", 1, 2 * kSecond);
    next.sourceInUs = 500000;
    s.prerollLayers.push_back(next);
    s.layers.front().isReverse = true;

    VideoSlotMap slotMap;
    DecodeLaneMap laneMap;
    FrameRequestContext ctx;
    FrameRequestBatch b = buildVideoFrameRequests(s, slotMap, laneMap, ctx);
    EXPECT_EQ(b.requests.size(), 1u); // paused: no look-ahead, but the slot is kept
    EXPECT_EQ(slotMap.at("n"), 1);

    ctx.playIntent = true;
    b = buildVideoFrameRequests(s, slotMap, laneMap, ctx);
    ASSERT_EQ(b.requests.size(), 2u);
    EXPECT_EQ(find(b, 0)->intent, static_cast<std::int32_t>(PreviewIntent::Scrub)); // reversed layer
    const VideoFrameRequest* ahead = find(b, 1);
    EXPECT_TRUE(ahead->prefetch);
    EXPECT_EQ(ahead->priority, 2);
    EXPECT_EQ(ahead->sourceUs, 500000);
    EXPECT_EQ(ahead->intent, static_cast<std::int32_t>(PreviewIntent::Play));
}

TEST(VideoFrameRequests, TransitionSidesGoToSlots64And65WithTheirBounds)
{
    registerTransitionShaders();
    ASSERT_FALSE(transitionShaderRegistry().empty());
    const std::int32_t type = transitionShaderRegistry().begin()->first;

    CompositionSnapshot s = at(4600000, { video("out", "/out.mp4", 0) });
    TransitionWindow& w = s.transition;
    w.type = type;
    w.active = true;
    w.placement = transition_placement::Between;
    w.startUs = 3 * kSecond;
    w.endUs = 5 * kSecond;
    w.outgoingUuid = "out";
    w.incomingUuid = "in";
    w.outgoing = video("out", "/out.mp4", 0, 0);
    w.outgoing.endUs = 4 * kSecond + 500000;
    w.outgoing.sourceInUs = kSecond;
    w.outgoing.sourceOutUs = 6 * kSecond; // past its end the outgoing side asks for its last frame
    w.incoming = video("in", "/in.mp4", 0, 4 * kSecond);
    w.incoming.sourceInUs = 2 * kSecond;

    VideoSlotMap slotMap;
    DecodeLaneMap laneMap;
    const FrameRequestBatch b = buildVideoFrameRequests(s, slotMap, laneMap, FrameRequestContext {});
    const VideoFrameRequest* in = find(b, kTransitionIncomingSlot);
    const VideoFrameRequest* out = find(b, kTransitionOutgoingSlot);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->path, "/in.mp4");
    EXPECT_EQ(in->sourceUs, 2 * kSecond + 600000);
    EXPECT_EQ(out->sourceUs, kSecond + 4500000 - 1);
    for (const VideoFrameRequest* r : { in, out }) {
        EXPECT_EQ(r->priority, 0);
        EXPECT_EQ(r->intent, static_cast<std::int32_t>(PreviewIntent::Play));
    }

    // An unregistered type prerolls nothing.
    s.transition.type = 1000;
    VideoSlotMap slotMap2;
    DecodeLaneMap laneMap2;
    EXPECT_EQ(
        find(buildVideoFrameRequests(s, slotMap2, laneMap2, FrameRequestContext {}), kTransitionIncomingSlot), nullptr);
}

TEST(VideoFrameRequests, APhotoBaseWarmsTheNextMainClipOnSlotZero)
{
    std::vector<VideoSlice> main;
    VideoSlice photo = makePhotoSlice("p", 0, 2 * kSecond);
    VideoSlice far = makeVideoSlice("far", 4 * kSecond, kSecond);
    VideoSlice near = makeVideoSlice("near", 2500000, kSecond);
    near.beginUs = 700000;
    VideoSlice reversed = makeVideoSlice("rev", 2500000, kSecond);
    main = { photo, far, near };
    const std::optional<NextMainClip> next = nextMainClipAfter(main, 2 * kSecond);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->path, "/media/near.mp4");
    EXPECT_EQ(next->sourceUs, 700000);
    EXPECT_FALSE(nextMainClipAfter(main, 4 * kSecond + 1));

    reversed.isReverse = true;
    reversed.beginUs = 1000;
    reversed.endUs = 9000;
    EXPECT_EQ(nextMainClipAfter({ reversed }, 2 * kSecond)->sourceUs, 8999);

    CompositionLayer base;
    base.kind = layer_kind::Photo;
    base.uuid = "p";
    base.sourcePath = "/p.png";
    base.isMainTrackPhoto = true;
    FrameRequestContext ctx;
    ctx.nextMainClip = next;
    VideoSlotMap slotMap;
    DecodeLaneMap laneMap;
    const FrameRequestBatch b = buildVideoFrameRequests(at(2 * kSecond, { base }), slotMap, laneMap, ctx);
    ASSERT_EQ(b.requests.size(), 1u);
    EXPECT_EQ(b.requests[0].slotIdx, 0u);
    EXPECT_EQ(b.requests[0].path, "/media/near.mp4");
    EXPECT_EQ(b.requests[0].intent, static_cast<std::int32_t>(PreviewIntent::Play));
}

TEST(PreviewLetterbox, FitsTheComposeTargetAndSnapsNearlyEqualAspects)
{
    struct Case {
        int cw, ch, vw, vh;
        LetterboxFit want;
    };
    const Case cases[] = {
        { 1920, 1080, 640, 480, { 0, 60, 640, 360, false } }, // bands above and below
        { 1080, 1920, 640, 480, { 185, 0, 270, 480, false } }, // bands left and right
        { 1920, 1080, 1280, 720, { 0, 0, 1280, 720, true } },
        { 1920, 1080, 1300, 720, { 0, 0, 1300, 720, true } }, // within 2 %
        { 1920, 1080, 0, 720, { 0, 0, 0, 0, false } },
    };
    for (const Case& c : cases) {
        const LetterboxFit f = letterboxFit(c.cw, c.ch, c.vw, c.vh);
        EXPECT_EQ(f.x, c.want.x) << c.cw << "x" << c.ch << " in " << c.vw << "x" << c.vh;
        EXPECT_EQ(f.y, c.want.y);
        EXPECT_EQ(f.w, c.want.w);
        EXPECT_EQ(f.h, c.want.h);
        EXPECT_EQ(f.exact, c.want.exact);
    }
}

TEST(PreviewLetterbox, SliceScaleModesMapToDrawModes)
{
    EXPECT_EQ(drawScaleModeOf(1000), 0);
    EXPECT_EQ(drawScaleModeOf(1001), 1);
    EXPECT_EQ(drawScaleModeOf(1002), 2);
    EXPECT_EQ(drawScaleModeOf(7), 1);
}

} // namespace
} // namespace kx::test

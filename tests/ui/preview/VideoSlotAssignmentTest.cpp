// Decoder slots that stay with their layer, lanes that keep layers of one file apart, and the
// decode tier of overlay requests.
#include "ui/preview/renderer/VideoSlotAssignment.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(VideoSlotAssignment, SlotsAreStablePerUuidAndFreedSlotsReused)
{
    VideoSlotMap slots;
    assignOverlaySlots(slots, { { "a", "x.mp4" }, { "b", "y.mp4" } }, true);
    EXPECT_EQ(slots, (VideoSlotMap { { "a", 1 }, { "b", 2 } }));

    // "a" leaves, "c" arrives: "b" keeps slot 2 and "c" takes the freed slot 1.
    assignOverlaySlots(slots, { { "b", "y.mp4" }, { "c", "z.mp4" } }, true);
    EXPECT_EQ(slots, (VideoSlotMap { { "b", 2 }, { "c", 1 } }));

    // Without a canvas base the overlays may use slot 0; with one again, slot 0 is taken back.
    assignOverlaySlots(slots, { { "b", "y.mp4" }, { "c", "z.mp4" }, { "d", "w.mp4" } }, false);
    EXPECT_EQ(slots.at("d"), 0);
    assignOverlaySlots(slots, { { "b", "y.mp4" }, { "c", "z.mp4" }, { "d", "w.mp4" } }, true);
    EXPECT_EQ(slots, (VideoSlotMap { { "b", 2 }, { "c", 1 }, { "d", 3 } }));
}

TEST(VideoSlotAssignment, LanesKeepOverlaysOfOneFileApartAndOffTheMainLane)
{
    DecodeLaneMap lanes;
    assignDecodeLanes(lanes, { { "a", "main.mp4" }, { "b", "main.mp4" }, { "c", "other.mp4" } }, "main.mp4",
        kPreviewHighestDecodeLane);
    EXPECT_NE(lanes.at("a").lane, 0);
    EXPECT_NE(lanes.at("b").lane, 0);
    EXPECT_NE(lanes.at("a").lane, lanes.at("b").lane);
    EXPECT_EQ(lanes.at("c").lane, 0);
}

TEST(VideoSlotAssignment, OverlayDecodesAreCappedToTheNeededTier)
{
    struct Case {
        std::int32_t canvasH;
        double scale;
        std::int32_t srcW;
        std::int32_t srcH;
        DecodeSize expected;
    };
    const Case cases[] = {
        { 1080, 0.3, 3840, 2160, { 640, 360 } }, // needs 324
        { 1080, 0.5, 3840, 2160, { 960, 540 } }, // needs 540
        { 1080, 0.6, 3840, 2160, { 1280, 720 } }, // needs 648
        { 1080, 0.9, 3840, 2160, { 1920, 1080 } }, // needs 972
        { 1080, 1.0, 1920, 1080, {} }, // the tier is the source: full size
        { 1080, 0.01, 1920, 1080, { 640, 360 } }, // scale clamped to 0.05
        { 2160, 5.0, 3840, 2160, { 1920, 1080 } }, // needs more than any tier: 1080
        { 0, 0.3, 0, 0, { 640, 360 } }, // unknown canvas and source sizes
    };
    for (const Case& k : cases)
        EXPECT_EQ(capOverlayDecodeSize(k.canvasH, k.scale, k.srcW, k.srcH), k.expected)
            << k.canvasH << " " << k.scale << " " << k.srcW << "x" << k.srcH;
}

} // namespace
} // namespace kx::test

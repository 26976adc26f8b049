// A step document holding times and speeds at the ends of their number ranges: reading keeps them
// in range, so the timeline arithmetic built on them (slice ends, layer times, transition windows,
// zoom progress, the project duration) never overflows.
#include "project/composition/FrameBuilder.h"
#include "project/composition/LayerBuilder.h"
#include "project/composition/TransitionWindows.h"
#include "project/storage/JsonFields.h"
#include "project/storage/PageStateJson.h"

#include <gtest/gtest.h>

#include <limits>

namespace kx {
namespace {

using Json = nlohmann::json;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

Json extremePage()
{
    const Json transition = { { "type", 3 }, { "intervalUs", kMax }, { "startOffsetUs", kMin } };
    Json slice = { { "uuid", "v" }, { "startTimeUs", kMax }, { "beginUs", kMin }, { "endUs", kMax },
        { "displayDurationUs", kMax }, { "durationUsWithSpeed", kMax }, { "mSpeed", 1e300 }, { "mZoomType", 1002 },
        { "fadeInIntervalUs", kMax }, { "fadeOutIntervalUs", kMax }, { "transition", transition } };
    Json second = slice;
    second["uuid"] = "w";
    second["mSpeed"] = -1e300;
    const Json music = { { "uuid", "m" }, { "startTimeUs", kMin }, { "beginUs", kMax }, { "sliceDurationUs", kMax },
        { "durationUs", kMax }, { "speed", 1e300 }, { "fadeInDurationUs", kMax } };
    const Json subtitle = { { "uuid", "s" }, { "startTimeUs", kMax - 1 }, { "endTimeUs", kMax }, { "content", "x" },
        { "ttsInfo", { { "start", 1e300 }, { "length", -1e300 }, { "speed", 1e300 } } } };
    return { { "videoTracks", { { { "items", { slice, second } } } } },
        { "audioTracks", { { { "items", { music } } } } }, { "subtitleTracks", { { { "items", { subtitle } } } } },
        { "headTransition", transition }, { "tailTransition", transition } };
}

TEST(ExtremeTimes, ReadingKeepsTimesAndSpeedsInRange)
{
    PageState page;
    from_json(extremePage(), page);
    ASSERT_EQ(page.videoTracks.size(), 1u);
    ASSERT_EQ(page.videoTracks[0].items.size(), 2u);
    const VideoSlice& v = page.videoTracks[0].items[0];
    EXPECT_EQ(v.startTimeUs, jsonfield::kMaxDocumentTimeUs);
    EXPECT_EQ(v.beginUs, -jsonfield::kMaxDocumentTimeUs);
    EXPECT_EQ(v.transition.intervalUs, jsonfield::kMaxDocumentTimeUs);
    EXPECT_EQ(v.mSpeed, jsonfield::kMaxDocumentSpeed);
    EXPECT_EQ(page.videoTracks[0].items[1].mSpeed, -jsonfield::kMaxDocumentSpeed);
    ASSERT_EQ(page.audioTracks.size(), 1u);
    ASSERT_EQ(page.audioTracks[0].items.size(), 1u);
    EXPECT_EQ(page.audioTracks[0].items[0].startTimeUs, -jsonfield::kMaxDocumentTimeUs);
    EXPECT_EQ(page.audioTracks[0].items[0].speed, jsonfield::kMaxDocumentSpeed);
    EXPECT_EQ(page.headTransition.startOffsetUs, -jsonfield::kMaxDocumentTimeUs);
}

TEST(ExtremeTimes, TimelineArithmeticStaysDefined)
{
    // Under UndefinedBehaviorSanitizer these overflowed before; here every result stays in range.
    PageState page;
    from_json(extremePage(), page);
    const std::int64_t bound = 1000 * jsonfield::kMaxDocumentTimeUs;
    EXPECT_LE(page.mainTrackEndUs(), bound);
    EXPECT_LE(page.secondaryEndUs(), bound);
    const std::vector<TransitionWindow> windows = buildTransitionWindows(page);
    for (const TransitionWindow& w : windows) {
        EXPECT_LE(w.endUs, bound);
        EXPECT_GE(w.startUs, -bound);
    }
    std::vector<CompositionLayer> layers = buildAllLayers(page, "/project");
    EXPECT_FALSE(layers.empty());
    for (const std::int64_t t : { std::int64_t(0), jsonfield::kMaxDocumentTimeUs / 2, jsonfield::kMaxDocumentTimeUs }) {
        for (CompositionLayer& layer : layers)
            evaluateLayerAt(layer, t);
        const CompositionFrame frame = buildFrameAt(page, t);
        (void)frame;
    }
}

} // namespace
} // namespace kx

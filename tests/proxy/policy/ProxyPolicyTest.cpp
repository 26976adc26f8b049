// Decisions of the proxy policy: which sources need a proxy, which frames want proxies, which
// photos to prewarm near a transition, which tier a job starts on, and the proxy's size and bitrate.
#include "proxy/ProxyPolicy.h"
#include "project/composition/CompositionFrame.h"
#include "proxy/ProxyEncodeJob.h"
#include "proxy/ProxyEncodeTypes.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace kx::proxy {
namespace {

struct NeedCase {
    const char* name;
    int width;
    int height;
    std::int64_t gopUs;
    const char* codec;
    bool expected;
};

// Names the case in test listings (the default would print its bytes).
void PrintTo(const NeedCase& c, std::ostream* os)
{
    *os << c.name;
}

class NeedsProxyTest : public ::testing::TestWithParam<NeedCase> { };

TEST_P(NeedsProxyTest, Decides)
{
    const NeedCase& c = GetParam();
    EXPECT_EQ(needsProxy(c.width, c.height, c.gopUs, c.codec), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NeedsProxyTest,
    ::testing::Values(NeedCase { "Uhd", 3840, 2160, 1000000, "h264", true },
        NeedCase { "JustBelowUhd", 3839, 2159, 3000000, "h264", false },
        NeedCase { "PortraitUhd", 2160, 3840, 1000000, "h264", true },
        NeedCase { "WideLongSideOnly", 3840, 1000, 0, "h264", true },
        NeedCase { "ShortSide2160Only", 2160, 2160, 0, "h264", true },
        NeedCase { "FullHd", 1920, 1080, 2000000, "h264", false },
        NeedCase { "GopOverThreeSeconds", 1920, 1080, 3000001, "h264", true },
        NeedCase { "GopExactlyThreeSeconds", 1920, 1080, 3000000, "hevc", false },
        NeedCase { "Vp9ByCodecAlone", 0, 5000, 0, "vp9", true }, NeedCase { "Av1", 640, 360, 0, "av1", true },
        NeedCase { "Vp8", 640, 360, 0, "vp8", true }, NeedCase { "Vp9UpperCase", 640, 360, 0, "VP9", false },
        NeedCase { "Av1Prefix", 640, 360, 0, "av10", false },
        NeedCase { "ZeroWidthHugeHeight", 0, 5000, 0, "h264", false }),
    [](const ::testing::TestParamInfo<NeedCase>& i) { return std::string(i.param.name); });

CompositionLayer videoLayer(int w, int h, std::int64_t gopUs, std::int32_t kind = layer_kind::Video)
{
    CompositionLayer l;
    l.kind = kind;
    l.sourcePath = "/media/clip.mp4";
    l.sourceWidth = w;
    l.sourceHeight = h;
    l.gopUs = gopUs;
    return l;
}

TEST(FrameNeed, LooksAtVisualVideoLayersOnly)
{
    CompositionFrame frame;
    frame.layers.push_back(videoLayer(1920, 1080, 1000000));
    EXPECT_FALSE(frameHasAbove4KVideo(frame));
    EXPECT_FALSE(frameHasLongGopVideo(frame));

    // A 4K photo and a long-GOP audio layer do not count: only video layers do.
    frame.layers.push_back(videoLayer(3840, 2160, 0, layer_kind::Photo));
    frame.layers.push_back(videoLayer(0, 0, 9000000, layer_kind::Audio));
    EXPECT_FALSE(frameHasAbove4KVideo(frame));
    EXPECT_FALSE(frameHasLongGopVideo(frame));

    frame.layers.push_back(videoLayer(2160, 3840, 3000000));
    EXPECT_TRUE(frameHasAbove4KVideo(frame));
    EXPECT_FALSE(frameHasLongGopVideo(frame)) << "exactly 3 s is not long";

    frame.layers.push_back(videoLayer(640, 360, 3000001));
    EXPECT_TRUE(frameHasLongGopVideo(frame));
}

TEST(FrameNeed, GateAndPreferenceCombine)
{
    EXPECT_TRUE(longGopAutoProxyAllowed(true, true));
    EXPECT_TRUE(longGopAutoProxyAllowed(false, false));
    EXPECT_FALSE(longGopAutoProxyAllowed(false, true));
    EXPECT_TRUE(previewWantsProxies(false, true));
    EXPECT_FALSE(previewWantsProxies(false, false));
}

TEST(HardwareEncoderPreference, FirstNameOfTheChainDecides)
{
    EXPECT_FALSE(chainPrefersHardwareEncoder({}));
    EXPECT_FALSE(chainPrefersHardwareEncoder({ "libopenh264" }));
    EXPECT_TRUE(chainPrefersHardwareEncoder({ "h264_mf", "libopenh264" }));
    EXPECT_TRUE(chainPrefersHardwareEncoder({ "h264_nvenc" }));
    EXPECT_TRUE(chainPrefersHardwareEncoder({ "h264_qsv" }));
    EXPECT_TRUE(chainPrefersHardwareEncoder({ "h264_amf" }));
    EXPECT_FALSE(chainPrefersHardwareEncoder({ "libopenh264", "h264_nvenc" }));
    EXPECT_FALSE(chainPrefersHardwareEncoder({ "H264_NVENC" }));
}

TEST(PhotoPaths, OfLayersKeepsPhotosOnceInOrder)
{
    std::vector<CompositionLayer> layers;
    auto photo = [](const char* path) {
        CompositionLayer l;
        l.kind = layer_kind::Photo;
        l.sourcePath = path;
        return l;
    };
    layers.push_back(photo("/b.jpg"));
    layers.push_back(videoLayer(100, 100, 0));
    layers.push_back(photo(""));
    layers.push_back(photo("/a.png"));
    layers.push_back(photo("/b.jpg"));
    EXPECT_EQ(photoPathsOfLayers(layers), (std::vector<std::string> { "/b.jpg", "/a.png" }));
    EXPECT_EQ(uniqueNonEmpty({ "x", "", "y", "x", "X" }), (std::vector<std::string> { "x", "y", "X" }));
}

struct NearCase {
    const char* name;
    bool active;
    std::int32_t placement;
    std::int64_t startUs;
    std::int64_t endUs;
    std::int64_t timeUs;
    std::int64_t windowUs;
    std::vector<std::string> expected;
};

// Names the case in test listings (the default would print its bytes).
void PrintTo(const NearCase& c, std::ostream* os)
{
    *os << c.name;
}

class PhotoNearTransitionTest : public ::testing::TestWithParam<NearCase> { };

TEST_P(PhotoNearTransitionTest, Selects)
{
    const NearCase& c = GetParam();
    CompositionFrame frame;
    frame.transition.active = c.active;
    frame.transition.placement = c.placement;
    frame.transition.startUs = c.startUs;
    frame.transition.endUs = c.endUs;
    frame.transition.outgoingUuid = "out";
    frame.transition.incomingUuid = "in";
    auto photo = [](const char* uuid, const char* path) {
        CompositionLayer l;
        l.kind = layer_kind::Photo;
        l.uuid = uuid;
        l.sourcePath = path;
        return l;
    };
    frame.layers.push_back(photo("out", "/same.jpg"));
    frame.layers.push_back(photo("other", "/other.jpg"));
    frame.layers.push_back(photo("in", "/same.jpg"));
    CompositionLayer cleared = photo("in", "/clear.png");
    cleared.isClear = true; // not drawn, so not a visual layer
    frame.layers.push_back(cleared);
    EXPECT_EQ(photoPathsNearTransition(frame, c.timeUs, c.windowUs), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PhotoNearTransitionTest,
    ::testing::Values(NearCase { "Inside", true, 0, 1000000, 2000000, 1500000, 500000, { "/same.jpg" } },
        NearCase { "LowerBoundIncluded", true, 0, 1000000, 2000000, 500000, 500000, { "/same.jpg" } },
        NearCase { "UpperBoundIncluded", true, 0, 1000000, 2000000, 2500000, 500000, { "/same.jpg" } },
        NearCase { "JustOutside", true, 0, 1000000, 2000000, 2500001, 500000, {} },
        NearCase { "NegativeWindowIsZero", true, 0, 1000000, 2000000, 999999, -5, {} },
        NearCase { "Inactive", false, 0, 1000000, 2000000, 1500000, 500000, {} },
        NearCase { "HeadWindow", true, 1, 1000000, 2000000, 1500000, 500000, {} },
        NearCase { "TailWindow", true, 2, 1000000, 2000000, 1500000, 500000, {} },
        NearCase { "EmptySpan", true, 0, 1000000, 1000000, 1000000, 500000, {} }),
    [](const ::testing::TestParamInfo<NearCase>& i) { return std::string(i.param.name); });

EncoderProbeView probeOf(std::vector<std::string> chain, bool cudaInput, bool scaleCuda)
{
    EncoderProbeView v;
    v.chain = [chain] { return chain; };
    v.cudaInputSupported = [cudaInput] { return cudaInput; };
    v.scaleCudaAvailable = [scaleCuda] { return scaleCuda; };
    return v;
}

struct TierCase {
    const char* name;
    const char* forced; // null: unset
    std::vector<std::string> chain;
    bool cudaInput;
    bool scaleCuda;
    ProxyTier expected;
};

// Names the case in test listings (the default would print its bytes).
void PrintTo(const TierCase& c, std::ostream* os)
{
    *os << c.name;
}

class TierSelectionTest : public ::testing::TestWithParam<TierCase> { };

TEST_P(TierSelectionTest, Selects)
{
    const TierCase& c = GetParam();
    EXPECT_EQ(selectProxyTier(c.forced, probeOf(c.chain, c.cudaInput, c.scaleCuda)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TierSelectionTest,
    ::testing::Values(TierCase { "OnlySoftware", nullptr, { "libopenh264" }, true, true, ProxyTier::P3_software_sws },
        TierCase { "EmptyChain", nullptr, {}, false, false, ProxyTier::P3_software_sws },
        TierCase { "Amf", nullptr, { "h264_amf", "libopenh264" }, false, false, ProxyTier::P2_d3d11va_sws_nvenc },
        TierCase { "NvencZeroCopy", nullptr, { "h264_nvenc", "libopenh264" }, true, true, ProxyTier::P1_cuda_e2e },
        TierCase { "NvencWithoutCudaInput", nullptr, { "h264_nvenc", "libopenh264" }, false, true,
            ProxyTier::P2_d3d11va_sws_nvenc },
        TierCase { "NvencWithoutScaleCuda", nullptr, { "h264_nvenc" }, true, false, ProxyTier::P2_d3d11va_sws_nvenc },
        TierCase {
            "ForcedLowerCaseWithSpaces", " p2\n", { "libopenh264" }, false, false, ProxyTier::P2_d3d11va_sws_nvenc },
        TierCase { "ForcedP1OnSoftwareMachine", "P1", { "libopenh264" }, false, false, ProxyTier::P1_cuda_e2e },
        TierCase { "ForcedP3", "\tP3\r\n", { "h264_nvenc" }, true, true, ProxyTier::P3_software_sws },
        TierCase { "InvalidP4FallsToProbe", "P4", { "h264_amf" }, false, false, ProxyTier::P2_d3d11va_sws_nvenc },
        TierCase { "InvalidWordFallsToProbe", "fast", { "libopenh264" }, false, false, ProxyTier::P3_software_sws },
        TierCase { "EmptyValueIgnored", "", { "libopenh264" }, false, false, ProxyTier::P3_software_sws }),
    [](const ::testing::TestParamInfo<TierCase>& i) { return std::string(i.param.name); });

TEST(ProxyGeometry, FitsIntoTheBoxRoundingUpToEight)
{
    struct Case {
        int sw, sh, bw, bh, w, h;
    };
    const Case cases[] = {
        { 3840, 2160, 1920, 1080, 1920, 1080 },
        { 4096, 2160, 1920, 1080, 1920, 1016 }, // 1012.5 truncated to 1012, rounded up to 1016
        { 1280, 720, 1920, 1080, 1280, 720 },
        { 2160, 3840, 1920, 1080, 608, 1080 }, // portrait: 607.5 -> 607 -> 608
        { 1000, 1000, 1920, 1080, 1000, 1000 },
        { 1001, 999, 1920, 1080, 1008, 1000 }, // kept size, rounded up
        { 0, 720, 1920, 1080, 1920, 1080 }, // unknown source: the box
        { 640, 360, 0, 1080, 0, 1080 },
    };
    for (const Case& c : cases) {
        const ProxyDims d = fitProxyDims(c.sw, c.sh, c.bw, c.bh);
        EXPECT_EQ(d.width, c.w) << c.sw << "x" << c.sh;
        EXPECT_EQ(d.height, c.h) << c.sw << "x" << c.sh;
    }
}

TEST(ProxyGeometry, BitrateFollowsAnUnscaledSource)
{
    EXPECT_EQ(chooseProxyVideoBitrate(7000000, 1000, 1000, 1000, 1000, 6000000), 6000000);
    EXPECT_EQ(chooseProxyVideoBitrate(1000000, 1000, 1000, 1000, 1000, 6000000), 2000000);
    EXPECT_EQ(chooseProxyVideoBitrate(3000000, 1000, 1000, 1000, 1000, 6000000), 4500000);
    EXPECT_EQ(chooseProxyVideoBitrate(0, 1000, 1000, 1000, 1000, 6000000), 6000000) << "unknown source bitrate";
    EXPECT_EQ(chooseProxyVideoBitrate(1000000, 3840, 2160, 1920, 1080, 6000000), 6000000) << "downscaled";
}

TEST(ProxyNames, ResultsAndTiers)
{
    EXPECT_STREQ(proxyResultName(ProxyResult::EncoderInitFailed), "encoder_init_failed");
    EXPECT_STREQ(proxyResultName(ProxyResult::AudioFailed), "audio_failed");
    EXPECT_STREQ(proxyResultName(static_cast<ProxyResult>(42)), "unknown");
    EXPECT_STREQ(proxyTierName(ProxyTier::P3_software_sws), "P3_software_sws");
    EXPECT_STREQ(proxyTierName(static_cast<ProxyTier>(9)), "?");
    EXPECT_TRUE(isFinalProxyResult(ProxyResult::NoVideoStream));
    EXPECT_FALSE(isFinalProxyResult(ProxyResult::EncoderInitFailed));
}

} // namespace
} // namespace kx::proxy

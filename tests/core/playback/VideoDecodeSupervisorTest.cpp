// Run-time supervision of hardware video decoding: when the playback pipeline moves to the next
// hardware candidate or to software.
#include "core/playback/VideoDecodeSupervisor.h"
#include "FrameTestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

namespace kx::playback {
namespace {

using Action = VideoDecodeSupervisor::Action;

VideoDecodeSupervisor::DecodeCall call(int result, bool hw = true, bool rejected = false)
{
    VideoDecodeSupervisor::DecodeCall c;
    c.result = result;
    c.decodingInHardware = hw;
    c.hwFormatRejected = rejected;
    c.errorText = "test";
    return c;
}

TEST(VideoDecodeSupervisor, RejectedHardwareFormatMovesToTheNextCandidate)
{
    VideoDecodeSupervisor s;
    EXPECT_EQ(s.afterDecodeCall(call(0, true, true)), Action::RetryNextHwCandidate);
}

TEST(VideoDecodeSupervisor, ThreeConsecutiveTransferFailuresFallBack)
{
    VideoDecodeSupervisor s;
    for (int i = 0; i < 2; ++i) {
        s.noteTransferFailure();
        EXPECT_EQ(s.afterDecodeCall(call(-5)), Action::None);
    }
    s.noteTransferFailure();
    EXPECT_EQ(s.afterDecodeCall(call(-5)), Action::FallbackToSoftware);
    EXPECT_EQ(s.transferFailures(), 0);

    VideoDecodeSupervisor interrupted;
    interrupted.noteTransferFailure();
    interrupted.afterDecodeCall(call(-5));
    interrupted.noteTransferFailure();
    interrupted.afterDecodeCall(call(-5));
    EXPECT_EQ(interrupted.afterDecodeCall(call(0)), Action::None); // a call without a failure resets
    interrupted.noteTransferFailure();
    EXPECT_EQ(interrupted.afterDecodeCall(call(-5)), Action::None);
}

TEST(VideoDecodeSupervisor, ThreeConsecutiveHardwareErrorsFallBackOnlyInHardware)
{
    VideoDecodeSupervisor s;
    EXPECT_EQ(s.afterDecodeCall(call(AVERROR_INVALIDDATA)), Action::None);
    EXPECT_EQ(s.afterDecodeCall(call(AVERROR_INVALIDDATA)), Action::None);
    EXPECT_EQ(s.afterDecodeCall(call(0)), Action::None); // success resets
    EXPECT_EQ(s.afterDecodeCall(call(AVERROR_INVALIDDATA)), Action::None);
    EXPECT_EQ(s.afterDecodeCall(call(AVERROR(EAGAIN))), Action::None); // neither counts nor resets
    EXPECT_EQ(s.afterDecodeCall(call(AVERROR_EOF)), Action::None);
    EXPECT_EQ(s.afterDecodeCall(call(AVERROR_INVALIDDATA)), Action::None);
    EXPECT_EQ(s.afterDecodeCall(call(AVERROR_INVALIDDATA)), Action::FallbackToSoftware);

    VideoDecodeSupervisor software;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(software.afterDecodeCall(call(AVERROR_INVALIDDATA, false)), Action::None);
}

TEST(VideoDecodeSupervisor, SixConsecutiveGreenFramesFallBack)
{
    auto green = test::makeAvFrame(AV_PIX_FMT_NV12, 64, 48, 100, 0);
    auto normal = test::makeAvFrame(AV_PIX_FMT_NV12, 64, 48, 100, 128);
    ASSERT_TRUE(green && normal);

    VideoDecodeSupervisor fiveThenNormal;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(fiveThenNormal.keepTransferredFrame(green.get(), i));
    EXPECT_TRUE(fiveThenNormal.keepTransferredFrame(normal.get(), 5));
    EXPECT_FALSE(fiveThenNormal.keepTransferredFrame(green.get(), 6));
    EXPECT_FALSE(fiveThenNormal.greenFallbackRequested());

    VideoDecodeSupervisor six;
    for (int i = 0; i < 6; ++i)
        six.keepTransferredFrame(green.get(), i);
    EXPECT_TRUE(six.greenFallbackRequested());
    EXPECT_EQ(six.greenFrames(), 0);
    // Already in software: the request is consumed without a fallback.
    VideoDecodeSupervisor sw = six;
    EXPECT_EQ(sw.afterDecodeCall(call(0, false)), Action::None);
    EXPECT_FALSE(sw.greenFallbackRequested());
    EXPECT_EQ(six.afterDecodeCall(call(0, true)), Action::FallbackToSoftware);
}

TEST(VideoDecodeSupervisor, GreenTestSamplesTheInterleavedChroma)
{
    auto f = test::makeAvFrame(AV_PIX_FMT_NV12, 64, 48, 100, 23);
    ASSERT_TRUE(f);
    EXPECT_EQ(nv12GreenFrameTest(f.get()), 1);
    // Row (1 x 24) / 6 = 4, column ((1 x 64) / 6) & ~1 = 10: its V byte.
    f->data[1][4 * f->linesize[1] + 11] = 24;
    EXPECT_EQ(nv12GreenFrameTest(f.get()), 0);
    auto planar = test::makeAvFrame(AV_PIX_FMT_YUV420P, 64, 48, 100, 0);
    EXPECT_EQ(nv12GreenFrameTest(planar.get()), -1);
    EXPECT_EQ(nv12GreenFrameTest(nullptr), -1);
    VideoDecodeSupervisor s;
    EXPECT_TRUE(s.keepTransferredFrame(planar.get(), 0)); // untested frames pass
}

} // namespace
} // namespace kx::playback

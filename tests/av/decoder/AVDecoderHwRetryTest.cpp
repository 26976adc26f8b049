// Hardware candidates for real: a Vulkan (lavapipe) device sits in the CUDA slot, so NVDEC opens,
// FFmpeg refuses the CUDA format for that device and the decoder's format callback turns the
// hardware format down. The decoder then walks its remaining candidates within its retry budget.
#include "av/decoder/AVDecoder.h"

#include "av/decoder/DemuxedStream.h"
#include "av/decoder/VulkanTestDevice.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kx::AVDecoder;
using kx::HwMode;
using kx::HwModeList;
using kx::test::DemuxedStream;
using kx::test::LogCapture;

std::filesystem::path h264Clip()
{
    kx::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.durationSec = 1.0;
    spec.audio = false;
    return kx::test::makeClip(spec);
}

class AVDecoderHwRetry : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kx::test::vulkanDeviceInCudaSlot())
            GTEST_SKIP() << "no Vulkan device (install mesa-vulkan-drivers)";
    }

    // Feeds packets from the start until the first frame arrives; returns its pixel format.
    static int firstFrameFormat(AVDecoder& decoder, DemuxedStream& input)
    {
        input.rewind();
        decoder.flush();
        AVFrame* frame = av_frame_alloc();
        int format = AV_PIX_FMT_NONE;
        while (const AVPacket* p = input.next()) {
            EXPECT_GE(decoder.sendPacket(p), 0);
            if (decoder.receiveFrame(frame) == 0) {
                format = frame->format;
                break;
            }
        }
        av_frame_free(&frame);
        return format;
    }

    // Every presentation timestamp the decoder produces from the start.
    static std::vector<std::int64_t> allPts(AVDecoder& decoder, DemuxedStream& input)
    {
        input.rewind();
        decoder.flush();
        std::vector<std::int64_t> pts;
        auto collect = [&](AVFrame* f) {
            pts.push_back(f->pts);
            return 0;
        };
        while (const AVPacket* p = input.next())
            EXPECT_GE(decoder.decode(p, collect), 0);
        decoder.decode(nullptr, collect);
        return pts;
    }
};

TEST_F(AVDecoderHwRetry, RejectedFormatWalksCandidatesWithinTheBudget)
{
    DemuxedStream video(h264Clip(), AVMEDIA_TYPE_VIDEO);
    AVDecoder decoder(video.params());
    decoder.setHwModeOverride({ HwMode::NVDEC, HwMode::NVDEC, HwMode::NVDEC, HwMode::NVDEC });
    LogCapture log;
    ASSERT_EQ(decoder.open(), 0);
    EXPECT_EQ(decoder.mode(), HwMode::NVDEC);
    EXPECT_TRUE(log.contains("AVDecoder: opened codec h264 with HW mode NVDEC"));
    EXPECT_EQ(decoder.remainingCandidates().size(), 3u);

    for (int retry = 1; retry <= 2; ++retry) {
        // FFmpeg cannot use a Vulkan device for CUDA frames: the callback refuses and software frames flow.
        EXPECT_EQ(firstFrameFormat(decoder, video), AV_PIX_FMT_YUV420P);
        EXPECT_TRUE(decoder.hwFormatRejected());
        ASSERT_EQ(decoder.retryNextHwCandidate(), 0);
        EXPECT_FALSE(decoder.hwFormatRejected());
        EXPECT_EQ(decoder.mode(), HwMode::NVDEC);
        EXPECT_EQ(decoder.retryCount(), retry);
        EXPECT_EQ(decoder.remainingCandidates().size(), static_cast<std::size_t>(3 - retry));
    }
    EXPECT_EQ(
        log.count("AVDecoder: HW mode NVDEC rejected the source for codec h264; reopened on next candidate NVDEC"), 2);
    EXPECT_TRUE(log.contains("AVDecoder: HW pix fmt cuda not offered by decoder for codec h264"));

    // The third rejection finds the budget spent with one candidate left.
    EXPECT_EQ(firstFrameFormat(decoder, video), AV_PIX_FMT_YUV420P);
    ASSERT_TRUE(decoder.hwFormatRejected());
    ASSERT_EQ(decoder.retryNextHwCandidate(), 0);
    EXPECT_EQ(decoder.mode(), HwMode::Software);
    EXPECT_EQ(decoder.remainingCandidates().size(), 1u);
    EXPECT_TRUE(log.contains("AVDecoder: HW retry budget (2) exhausted for codec h264; settling on Software"));
    EXPECT_TRUE(log.contains("AVDecoder: HW mode NVDEC rejected the source for codec h264 and no HW candidate remains; "
                             "switching to Software"));

    // Software from now on: every frame of the file, in order, and no further rejection.
    const auto pts = allPts(decoder, video);
    EXPECT_EQ(pts.size(), 25u);
    EXPECT_FALSE(decoder.hwFormatRejected());
    EXPECT_TRUE(std::is_sorted(pts.begin(), pts.end()));
}

TEST_F(AVDecoderHwRetry, FailedReopenUsesUpBudgetToo)
{
    DemuxedStream video(h264Clip(), AVMEDIA_TYPE_VIDEO);
    AVDecoder decoder(video.params());
    // QSV cannot open here (no QSV device), so the first rejection spends both retries.
    decoder.setHwModeOverride({ HwMode::NVDEC, HwMode::QSV, HwMode::NVDEC });
    ASSERT_EQ(decoder.open(), 0);
    ASSERT_EQ(decoder.mode(), HwMode::NVDEC);

    LogCapture log;
    firstFrameFormat(decoder, video);
    ASSERT_TRUE(decoder.hwFormatRejected());
    ASSERT_EQ(decoder.retryNextHwCandidate(), 0);
    EXPECT_EQ(decoder.mode(), HwMode::NVDEC);
    EXPECT_EQ(decoder.retryCount(), 2);
    EXPECT_TRUE(decoder.remainingCandidates().empty());
    EXPECT_TRUE(log.contains("AVDecoder: HW backend QSV failed for codec h264 (rc=-19"));

    // With nothing left the next rejection logs only the no-candidate line.
    firstFrameFormat(decoder, video);
    ASSERT_TRUE(decoder.hwFormatRejected());
    ASSERT_EQ(decoder.retryNextHwCandidate(), 0);
    EXPECT_EQ(decoder.mode(), HwMode::Software);
    EXPECT_FALSE(log.contains("exhausted"));
    EXPECT_TRUE(log.contains("and no HW candidate remains; switching to Software"));
}

TEST_F(AVDecoderHwRetry, FallbackToSoftwareIsSticky)
{
    DemuxedStream video(h264Clip(), AVMEDIA_TYPE_VIDEO);
    AVDecoder decoder(video.params());
    decoder.setHwModeOverride({ HwMode::NVDEC, HwMode::NVDEC });
    ASSERT_EQ(decoder.open(), 0);
    ASSERT_EQ(decoder.mode(), HwMode::NVDEC);
    EXPECT_EQ(decoder.flushForSeek(), 0); // not QSV: a plain flush
    EXPECT_EQ(decoder.mode(), HwMode::NVDEC);

    LogCapture log;
    EXPECT_EQ(decoder.fallbackToSoftware(), 0);
    EXPECT_EQ(decoder.mode(), HwMode::Software);
    EXPECT_TRUE(log.contains("AVDecoder: per-frame HW failure on codec h264; switching to sticky Software mode"));
    // No way back to hardware for this decoder.
    EXPECT_EQ(decoder.retryNextHwCandidate(), 0);
    EXPECT_EQ(decoder.mode(), HwMode::Software);
    EXPECT_EQ(decoder.remainingCandidates().size(), 1u);
    EXPECT_EQ(allPts(decoder, video).size(), 25u);
    EXPECT_FALSE(decoder.hwFormatRejected());
}

} // namespace

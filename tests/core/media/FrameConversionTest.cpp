// Conversion of decoded frames into records and views: box fitting, NV12/P010 passthrough, the
// scaler cache, colour fields, alpha, and hardware surfaces (real Vulkan frames through lavapipe)
// with the green-picture rejection and its switch to software decoding.
#include "core/media/MediaSourceReaderImpl.h"

#include "av/decoder/VulkanTestDevice.h"
#include "core/media/ReaderTestSupport.h"
#include "support/LogCapture.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
}

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kx::VideoFrameYuv420;
using Impl = kx::MediaSourceReader::Impl;
using kx::test::LogCapture;

AVFrame* solidFrame(int w, int h, AVPixelFormat format, int value = 77)
{
    AVFrame* f = av_frame_alloc();
    f->width = w;
    f->height = h;
    f->format = format;
    EXPECT_EQ(av_frame_get_buffer(f, 0), 0);
    for (int plane = 0; plane < 4 && f->data[plane]; ++plane) {
        const int rows = (plane == 0 || plane == 3) ? h : (h + 1) / 2;
        std::memset(f->data[plane], value, static_cast<std::size_t>(f->linesize[plane]) * rows);
    }
    return f;
}

TEST(FrameConversion, TargetBoxFitting)
{
    struct Case {
        int srcW, srcH, boxW, boxH;
        int outW, outH;
        int strideY, strideU;
    };
    const std::vector<Case> cases = {
        { 1920, 1080, 320, 320, 320, 180, 320, 160 },
        { 1920, 1080, 320, 0, 1920, 1080, 1920, 960 }, // half a box: native size
        { 3, 3, 2, 2, 2, 2, 32, 32 }, { 1, 100, 50, 50, 2, 50, 32, 32 }, // fitted to 0 wide, raised to 2
        { 1000, 10, 100, 100, 100, 2, 128, 64 }, { 100, 60, 320, 320, 100, 60, 128, 64 }, // already fits
        { 321, 241, 0, 0, 321, 241, 352, 192 }, // odd native size
    };
    Impl impl;
    for (const Case& c : cases) {
        AVFrame* f = solidFrame(c.srcW, c.srcH, AV_PIX_FMT_YUV420P);
        VideoFrameYuv420 out;
        ASSERT_EQ(impl.convertToYuv420(f, out, 5, c.boxW, c.boxH, nullptr), 0) << c.srcW << "x" << c.srcH;
        EXPECT_EQ(out.width, c.outW) << c.srcW << "x" << c.srcH;
        EXPECT_EQ(out.height, c.outH) << c.srcW << "x" << c.srcH;
        EXPECT_EQ(out.layout, VideoFrameYuv420::Layout::I420);
        EXPECT_EQ(out.strideY, c.strideY);
        EXPECT_EQ(out.strideU, c.strideU);
        EXPECT_EQ(out.strideV, c.strideU);
        EXPECT_EQ(out.y.size(), static_cast<std::size_t>(out.strideY) * out.height);
        EXPECT_EQ(out.u.size(), static_cast<std::size_t>(out.strideU) * ((out.height + 1) / 2));
        EXPECT_EQ(out.ptsUs, 5);
        EXPECT_EQ(out.y[0], 77);
        EXPECT_EQ(out.y[static_cast<std::size_t>(out.height - 1) * out.strideY + out.width - 1], 77);
        av_frame_free(&f);
    }
}

TEST(FrameConversion, Nv12AndP010AreKeptAtFullSize)
{
    Impl impl;
    for (AVPixelFormat format : { AV_PIX_FMT_NV12, AV_PIX_FMT_P010LE }) {
        AVFrame* f = solidFrame(64, 34, format, 90);
        VideoFrameYuv420 out;
        ASSERT_EQ(impl.convertToYuv420(f, out, 1, 0, 0, nullptr), 0);
        EXPECT_EQ(
            out.layout, format == AV_PIX_FMT_NV12 ? VideoFrameYuv420::Layout::NV12 : VideoFrameYuv420::Layout::P010);
        EXPECT_EQ(out.strideY, f->linesize[0]);
        EXPECT_EQ(out.strideU, f->linesize[1]);
        EXPECT_EQ(out.strideV, 0);
        EXPECT_TRUE(out.v.empty());
        EXPECT_EQ(out.y.size(), static_cast<std::size_t>(f->linesize[0]) * 34);
        EXPECT_EQ(out.u.size(), static_cast<std::size_t>(f->linesize[1]) * 17);
        EXPECT_EQ(std::memcmp(out.y.data(), f->data[0], out.y.size()), 0);
        // A box that needs a downscale converts to I420 instead.
        VideoFrameYuv420 small;
        ASSERT_EQ(impl.convertToYuv420(f, small, 1, 32, 32, nullptr), 0);
        EXPECT_EQ(small.layout, VideoFrameYuv420::Layout::I420);
        EXPECT_EQ(small.width, 32);
        EXPECT_EQ(small.height, 16);
        av_frame_free(&f);
    }

    AVFrame* broken = solidFrame(64, 34, AV_PIX_FMT_NV12);
    broken->linesize[1] = 0;
    LogCapture log;
    VideoFrameYuv420 out;
    out.width = 7;
    EXPECT_EQ(impl.convertToYuv420(broken, out, 1, 0, 0, nullptr), AVERROR(EINVAL));
    EXPECT_EQ(out.width, 7); // nothing written
    EXPECT_TRUE(log.contains("MediaSourceReader: NV12 frame missing planes (strideY="));
    broken->linesize[1] = broken->linesize[0];
    av_frame_free(&broken);
}

TEST(FrameConversion, ViewPointsIntoTheDecodedFrame)
{
    Impl impl;
    for (AVPixelFormat format : { AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12 }) {
        AVFrame* f = solidFrame(48, 32, format);
        f->color_range = AVCOL_RANGE_JPEG;
        f->flags |= AV_FRAME_FLAG_CORRUPT;
        VideoFrameYuv420 out;
        kx::VideoFrameYuv420View view;
        ASSERT_EQ(impl.convertToYuv420(f, out, 3, 0, 0, &view), 0);
        EXPECT_EQ(out.width, 0) << "record untouched";
        EXPECT_EQ(view.y, f->data[0]);
        EXPECT_EQ(view.u, f->data[1]);
        EXPECT_EQ(view.nv12, format == AV_PIX_FMT_NV12);
        EXPECT_EQ(view.v, format == AV_PIX_FMT_NV12 ? nullptr : f->data[2]);
        EXPECT_EQ(view.strideY, f->linesize[0]);
        EXPECT_EQ(view.width, 48);
        EXPECT_EQ(view.colorRange, 2);
        EXPECT_TRUE(view.corrupt);
        // With a box the record is filled and the view is left alone.
        kx::VideoFrameYuv420View untouched;
        ASSERT_EQ(impl.convertToYuv420(f, out, 3, 16, 16, &untouched), 0);
        EXPECT_EQ(untouched.y, nullptr);
        EXPECT_EQ(out.width, 16);
        EXPECT_TRUE(out.corrupt);
        av_frame_free(&f);
    }
}

TEST(FrameConversion, ColourFieldsFallBackToTheStream)
{
    Impl impl;
    impl.videoParams = avcodec_parameters_alloc(); // freed by the Impl
    impl.videoParams->color_trc = AVCOL_TRC_SMPTE2084;
    impl.videoParams->color_primaries = AVCOL_PRI_BT2020;
    impl.videoParams->color_range = AVCOL_RANGE_MPEG;
    AVFrame* f = solidFrame(16, 16, AV_PIX_FMT_YUV420P);
    VideoFrameYuv420 out;
    ASSERT_EQ(impl.convertToYuv420(f, out, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(out.colorTrc, AVCOL_TRC_SMPTE2084);
    EXPECT_EQ(out.colorPrimaries, AVCOL_PRI_BT2020);
    EXPECT_EQ(out.colorRange, AVCOL_RANGE_MPEG);
    f->color_trc = AVCOL_TRC_ARIB_STD_B67;
    f->color_primaries = AVCOL_PRI_SMPTE170M;
    f->color_range = AVCOL_RANGE_JPEG;
    ASSERT_EQ(impl.convertToYuv420(f, out, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(out.colorTrc, AVCOL_TRC_ARIB_STD_B67);
    EXPECT_EQ(out.colorPrimaries, AVCOL_PRI_SMPTE170M);
    EXPECT_EQ(out.colorRange, AVCOL_RANGE_JPEG);
    av_frame_free(&f);
}

TEST(FrameConversion, AlphaPlaneFollowsTheOutputSize)
{
    Impl impl;
    AVFrame* f = solidFrame(64, 32, AV_PIX_FMT_YUVA420P);
    std::memset(f->data[3], 200, static_cast<std::size_t>(f->linesize[3]) * 32);
    VideoFrameYuv420 out;
    ASSERT_EQ(impl.convertToYuv420(f, out, 0, 32, 32, nullptr), 0);
    EXPECT_EQ(out.width, 32);
    EXPECT_EQ(out.height, 16);
    EXPECT_EQ(out.strideA, 32);
    ASSERT_EQ(out.alpha.size(), 32u * 16u);
    EXPECT_EQ(out.alpha.front(), 200);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(out.toPacked(rgba));
    // An opaque source leaves no alpha behind from an earlier conversion.
    AVFrame* opaque = solidFrame(64, 32, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(impl.convertToYuv420(opaque, out, 0, 32, 32, nullptr), 0);
    EXPECT_TRUE(out.alpha.empty());
    EXPECT_EQ(out.strideA, 0);
    av_frame_free(&opaque);
    av_frame_free(&f);
}

TEST(FrameConversion, ScalerCacheAlternatesWithoutRebuilding)
{
    Impl impl;
    AVFrame* f = solidFrame(640, 360, AV_PIX_FMT_YUV420P);
    VideoFrameYuv420 out;
    ASSERT_EQ(impl.convertToYuv420(f, out, 0, 320, 320, nullptr), 0);
    SwsContext* preview = impl.scalers[0].ctx;
    ASSERT_EQ(impl.convertToYuv420(f, out, 0, 160, 160, nullptr), 0);
    SwsContext* thumb = impl.scalers[0].ctx;
    ASSERT_NE(preview, thumb);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(impl.convertToYuv420(f, out, 0, 320, 320, nullptr), 0);
        EXPECT_EQ(impl.scalers[0].ctx, preview);
        EXPECT_EQ(impl.scalers[1].ctx, thumb);
        ASSERT_EQ(impl.convertToYuv420(f, out, 0, 160, 160, nullptr), 0);
        EXPECT_EQ(impl.scalers[0].ctx, thumb);
        EXPECT_EQ(impl.scalers[1].ctx, preview);
    }
    av_frame_free(&f);
}

// Real hardware surfaces: NV12 Vulkan frames uploaded through lavapipe.
class HardwareFrameConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        device_ = kx::test::createVulkanDevice();
        if (!device_)
            GTEST_SKIP() << "no Vulkan device (install mesa-vulkan-drivers)";
        frames_ = av_hwframe_ctx_alloc(device_);
        auto* fc = reinterpret_cast<AVHWFramesContext*>(frames_->data);
        fc->format = AV_PIX_FMT_VULKAN;
        fc->sw_format = AV_PIX_FMT_NV12;
        fc->width = 64;
        fc->height = 48;
        ASSERT_EQ(av_hwframe_ctx_init(frames_), 0);
    }
    void TearDown() override
    {
        for (AVFrame*& f : sources_)
            av_frame_free(&f);
        av_buffer_unref(&frames_);
        av_buffer_unref(&device_);
    }

    // An uploaded NV12 picture with the given chroma value.
    AVFrame* hardwareFrame(std::uint8_t chroma)
    {
        AVFrame* sw = solidFrame(64, 48, AV_PIX_FMT_NV12, 100);
        std::memset(sw->data[1], chroma, static_cast<std::size_t>(sw->linesize[1]) * 24);
        AVFrame* hw = av_frame_alloc();
        EXPECT_EQ(av_hwframe_get_buffer(frames_, hw, 0), 0);
        EXPECT_EQ(av_hwframe_transfer_data(hw, sw, 0), 0);
        // The Vulkan upload may read the source memory after it returned: keep it alive.
        sources_.push_back(sw);
        hw->pts = 42;
        return hw;
    }

    std::vector<AVFrame*> sources_;
    AVBufferRef* device_ = nullptr;
    AVBufferRef* frames_ = nullptr;
};

TEST_F(HardwareFrameConversion, DownloadedNv12IsCopiedAsIs)
{
    Impl impl;
    AVFrame* hw = hardwareFrame(128);
    VideoFrameYuv420 out;
    ASSERT_EQ(impl.convertToYuv420(hw, out, 7, 0, 0, nullptr), 0);
    EXPECT_EQ(out.layout, VideoFrameYuv420::Layout::NV12);
    EXPECT_EQ(out.width, 64);
    EXPECT_EQ(out.height, 48);
    EXPECT_EQ(out.y[0], 100);
    EXPECT_EQ(out.u[0], 128);
    EXPECT_EQ(out.u[static_cast<std::size_t>(out.strideU) * 23 + 63], 128);
    // Downscaled hardware pictures arrive as I420.
    ASSERT_EQ(impl.convertToYuv420(hw, out, 7, 32, 32, nullptr), 0);
    EXPECT_EQ(out.layout, VideoFrameYuv420::Layout::I420);
    EXPECT_EQ(out.width, 32);
    EXPECT_EQ(out.u[0], 128);
    av_frame_free(&hw);
}

TEST_F(HardwareFrameConversion, GreenPicturesAreDiscardedAndSwitchTheDecoderToSoftware)
{
    if (!kx::test::vulkanDeviceInCudaSlot())
        GTEST_SKIP() << "the CUDA slot was taken before the Vulkan device could be installed";
    Impl impl;
    kx::test::ClipSpec spec = kx::test::h264Spec(25, 1.0, 25, false);
    const auto clip = kx::test::makeClip(spec);
    AVFormatContext* fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, clip.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    impl.videoParams = avcodec_parameters_alloc();
    avcodec_parameters_copy(impl.videoParams, fmt->streams[0]->codecpar);
    avformat_close_input(&fmt);
    impl.decoder = std::make_unique<kx::AVDecoder>(impl.videoParams);
    impl.decoder->setHwModeOverride({ kx::HwMode::NVDEC });
    ASSERT_EQ(impl.decoder->open(), 0);
    ASSERT_EQ(impl.decoder->mode(), kx::HwMode::NVDEC);
    impl.cursorUs = 1'000'000;

    AVFrame* green = hardwareFrame(0);
    AVFrame* good = hardwareFrame(128);
    LogCapture log;
    VideoFrameYuv420 out;
    // A good picture in between resets the count.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(impl.convertToYuv420(green, out, 10, 0, 0, nullptr), AVERROR(EAGAIN));
    EXPECT_EQ(impl.greenFrameCount, 5);
    EXPECT_EQ(impl.convertToYuv420(good, out, 10, 0, 0, nullptr), 0);
    EXPECT_EQ(impl.greenFrameCount, 0);
    EXPECT_EQ(impl.decoder->mode(), kx::HwMode::NVDEC);
    EXPECT_EQ(impl.cursorUs, 1'000'000);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(impl.convertToYuv420(green, out, 10, 0, 0, nullptr), AVERROR(EAGAIN));
    EXPECT_EQ(log.count("MediaSourceReader: NVDEC green-frame artifact (UV all-zero, ptsUs=10)"), 11);
    EXPECT_TRUE(log.contains("MediaSourceReader: 6 consecutive green frames for"));
    EXPECT_EQ(impl.decoder->mode(), kx::HwMode::Software);
    EXPECT_EQ(impl.cursorUs, Impl::kUnsetUs);
    EXPECT_EQ(impl.greenFrameCount, 0);
    av_frame_free(&green);
    av_frame_free(&good);
}

} // namespace

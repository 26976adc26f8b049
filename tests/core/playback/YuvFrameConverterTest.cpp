// Frames presented by the playback pipeline: NV12 kept as it is, every other format scaled to
// I420 with 32-byte aligned strides, colour fallbacks and alpha.
#include "core/playback/YuvFrameConverter.h"
#include "FrameTestSupport.h"

#include <gtest/gtest.h>

namespace kx::playback {
namespace {

TEST(YuvFrameConverter, Nv12KeepsTheDecoderLineSizes)
{
    auto f = test::makeAvFrame(AV_PIX_FMT_NV12, 100, 50, 80, 90, 64);
    ASSERT_TRUE(f);
    YuvFrameConverter c;
    VideoFrameYuv420 out;
    ASSERT_TRUE(c.convert(f.get(), 1234, out, {}));
    EXPECT_EQ(out.layout, VideoFrameYuv420::Layout::NV12);
    EXPECT_EQ(out.strideY, f->linesize[0]);
    EXPECT_EQ(out.strideU, f->linesize[1]);
    EXPECT_EQ(out.strideV, 0);
    EXPECT_EQ(out.y.size(), static_cast<std::size_t>(f->linesize[0]) * 50);
    EXPECT_EQ(out.u.size(), static_cast<std::size_t>(f->linesize[1]) * 25);
    EXPECT_TRUE(out.v.empty());
    EXPECT_EQ(out.ptsUs, 1234);
    EXPECT_EQ(out.u[0], 90);
}

TEST(YuvFrameConverter, PlanarOutputHas32ByteAlignedStrides)
{
    auto f = test::makeAvFrame(AV_PIX_FMT_YUV420P, 1918, 8, 200, 60);
    ASSERT_TRUE(f);
    YuvFrameConverter c;
    VideoFrameYuv420 out;
    ASSERT_TRUE(c.convert(f.get(), 0, out, {}));
    EXPECT_EQ(out.layout, VideoFrameYuv420::Layout::I420);
    EXPECT_EQ(out.strideY, 1920);
    EXPECT_EQ(out.strideU, 960);
    EXPECT_EQ(out.strideV, 960);
    EXPECT_EQ(out.y.size(), 1920u * 8);
    EXPECT_EQ(out.u.size(), 960u * 4);
    EXPECT_NEAR(out.y[0], 200, 2);
    EXPECT_NEAR(out.v[0], 60, 2);
    EXPECT_TRUE(out.alpha.empty());
}

TEST(YuvFrameConverter, OtherFormatsAreScaledAndColourFallsBackToTheStream)
{
    auto f = test::makeAvFrame(AV_PIX_FMT_YUV422P, 64, 32, 150, 100);
    ASSERT_TRUE(f);
    f->color_trc = AVCOL_TRC_UNSPECIFIED;
    f->color_primaries = AVCOL_PRI_BT709;
    f->color_range = AVCOL_RANGE_UNSPECIFIED;
    StreamColorDefaults stream;
    stream.colorTrc = AVCOL_TRC_SMPTE2084;
    stream.colorPrimaries = AVCOL_PRI_BT2020;
    stream.colorRange = AVCOL_RANGE_JPEG;
    YuvFrameConverter c;
    VideoFrameYuv420 out;
    ASSERT_TRUE(c.convert(f.get(), 0, out, stream));
    EXPECT_EQ(out.colorTrc, AVCOL_TRC_SMPTE2084);
    EXPECT_EQ(out.colorPrimaries, AVCOL_PRI_BT709);
    EXPECT_EQ(out.colorRange, AVCOL_RANGE_JPEG);
    EXPECT_EQ(out.layout, VideoFrameYuv420::Layout::I420);
    EXPECT_NEAR(out.u[0], 100, 2);
}

TEST(YuvFrameConverter, AlphaPlaneComesAlongForYuva420p)
{
    auto f = test::makeAvFrame(AV_PIX_FMT_YUVA420P, 32, 16, 128, 128);
    ASSERT_TRUE(f);
    std::memset(f->data[3], 77, static_cast<std::size_t>(f->linesize[3]) * 16);
    YuvFrameConverter c;
    VideoFrameYuv420 out;
    ASSERT_TRUE(c.convert(f.get(), 0, out, {}));
    ASSERT_EQ(out.alpha.size(), 32u * 16);
    EXPECT_EQ(out.strideA, 32);
    EXPECT_EQ(out.alpha[0], 77);
}

TEST(YuvFrameConverter, EmptyFramesAreRefused)
{
    YuvFrameConverter c;
    VideoFrameYuv420 out;
    EXPECT_FALSE(c.convert(nullptr, 0, out, {}));
    test::AvFramePtr empty(av_frame_alloc());
    EXPECT_FALSE(c.convert(empty.get(), 0, out, {}));
}

} // namespace
} // namespace kx::playback

// The software pipeline's frame conversion: geometry changes rebuild the scaler, and PQ/HLG
// frames take the tone-mapping path instead of the plain scale.
#include "proxy/ProxyFrameScaling.h"
#include "core/media/VideoFrameYuv420.h"
#include "proxy/ProxyJobScratch.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <numeric>

namespace kx::proxy {
namespace {

VideoFrameYuv420 flatFrame(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v, int trc)
{
    VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.layout = VideoFrameYuv420::Layout::I420;
    f.colorTrc = trc;
    f.colorRange = 1;
    f.strideY = w;
    f.strideU = w / 2;
    f.strideV = w / 2;
    f.y.assign(static_cast<std::size_t>(w * h), y);
    f.u.assign(static_cast<std::size_t>(w / 2 * h / 2), u);
    f.v.assign(static_cast<std::size_t>(w / 2 * h / 2), v);
    return f;
}

double meanLuma(const ProxyJobScratch& s)
{
    const std::size_t n = static_cast<std::size_t>(s.outWidth) * s.outHeight;
    return std::accumulate(s.outPicture.begin(), s.outPicture.begin() + static_cast<long>(n), 0.0) / n;
}

TEST(ProxyFrameScaling, HdrTransfersAreToneMapped)
{
    ProxyJobScratch s;
    s.outWidth = 32;
    s.outHeight = 16;
    // A bright PQ code value (about 1000 cd/m2) shown as SDR would be near-white as it stands.
    const VideoFrameYuv420 sdr = flatFrame(64, 32, 190, 128, 128, 1);
    ASSERT_EQ(scaleFrameIntoOutput(s, sdr, 1), ProxyResult::Ok);
    const double plain = meanLuma(s);
    EXPECT_NEAR(plain, 190.0, 1.5);

    ASSERT_EQ(scaleFrameIntoOutput(s, flatFrame(64, 32, 190, 128, 128, 16), 9), ProxyResult::Ok);
    const double pq = meanLuma(s);
    ASSERT_EQ(scaleFrameIntoOutput(s, flatFrame(64, 32, 190, 128, 128, 18), 9), ProxyResult::Ok);
    const double hlg = meanLuma(s);
    EXPECT_GT(std::abs(pq - plain), 3.0);
    EXPECT_GT(std::abs(hlg - plain), 3.0);
    EXPECT_GT(std::abs(hlg - pq), 1.0);
    // Output stays in limited range.
    for (std::size_t i = 0; i < static_cast<std::size_t>(s.outWidth * s.outHeight); ++i) {
        ASSERT_GE(s.outPicture[i], 16);
        ASSERT_LE(s.outPicture[i], 235);
    }
}

TEST(ProxyFrameScaling, NewGeometryRebuildsTheScaler)
{
    ProxyJobScratch s;
    s.outWidth = 16;
    s.outHeight = 16;
    ASSERT_EQ(scaleFrameIntoOutput(s, flatFrame(32, 32, 100, 128, 128, 1), 1), ProxyResult::Ok);
    EXPECT_EQ(s.scalerSrcWidth, 32);
    EXPECT_EQ(s.outPicture.size(), 16u * 16u * 3u / 2u);
    ASSERT_EQ(scaleFrameIntoOutput(s, flatFrame(48, 24, 60, 128, 128, 1), 1), ProxyResult::Ok);
    EXPECT_EQ(s.scalerSrcWidth, 48);
    EXPECT_EQ(s.scalerSrcHeight, 24);
    EXPECT_NEAR(meanLuma(s), 60.0, 1.5);

    VideoFrameYuv420 nv12 = flatFrame(32, 32, 80, 128, 128, 1);
    nv12.layout = VideoFrameYuv420::Layout::NV12;
    nv12.strideU = 32;
    nv12.u.assign(32 * 16, 128);
    nv12.v.clear();
    ASSERT_EQ(scaleFrameIntoOutput(s, nv12, 1), ProxyResult::Ok);
    EXPECT_NEAR(meanLuma(s), 80.0, 1.5);
}

// A detailed frame (a pattern that changes every pixel) of the given layout.
VideoFrameYuv420 patternFrame(int w, int h, VideoFrameYuv420::Layout layout)
{
    VideoFrameYuv420 f = flatFrame(w, h, 0, 0, 0, 1);
    f.layout = layout;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            f.y[static_cast<std::size_t>(row * w + col)]
                = static_cast<std::uint8_t>((col * 7 + row * 13 + col * row) & 0xff);
    if (layout == VideoFrameYuv420::Layout::NV12) {
        f.strideU = w;
        f.u.resize(static_cast<std::size_t>(w * h / 2));
        f.v.clear();
    }
    for (std::size_t i = 0; i < f.u.size(); ++i)
        f.u[i] = static_cast<std::uint8_t>((i * 5) & 0xff);
    for (std::size_t i = 0; i < f.v.size(); ++i)
        f.v[i] = static_cast<std::uint8_t>((i * 3 + 17) & 0xff);
    return f;
}

// The output of one plain scaler (one context, one call) set up as the proxy's main scaler.
std::vector<std::uint8_t> plainScale(const VideoFrameYuv420& f, int outW, int outH)
{
    const bool nv12 = f.layout == VideoFrameYuv420::Layout::NV12;
    SwsContext* ctx = sws_getContext(f.width, f.height, nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P, outW, outH,
        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    configureSwsBt709IdentityForProxy(ctx);
    std::vector<std::uint8_t> out(
        static_cast<std::size_t>(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, outW, outH, 1)));
    std::uint8_t* dst[4] = {};
    int dstStride[4] = {};
    av_image_fill_arrays(dst, dstStride, out.data(), AV_PIX_FMT_YUV420P, outW, outH, 1);
    const std::uint8_t* src[4] = { f.y.data(), f.u.data(), nv12 ? nullptr : f.v.data(), nullptr };
    const int srcStride[4] = { f.strideY, f.strideU, nv12 ? 0 : f.strideV, 0 };
    sws_scale(ctx, src, srcStride, 0, f.height, dst, dstStride);
    sws_freeContext(ctx);
    return out;
}

// The main scaler works on several threads for large frames; its picture is the one a single
// plain scaler gives, byte for byte.
TEST(ProxyFrameScaling, ThreadedScaleEqualsThePlainScale)
{
    for (const auto layout : { VideoFrameYuv420::Layout::I420, VideoFrameYuv420::Layout::NV12 }) {
        ProxyJobScratch s;
        s.outWidth = 1920;
        s.outHeight = 1080;
        const VideoFrameYuv420 f = patternFrame(3840, 2160, layout);
        ASSERT_EQ(scaleFrameIntoOutput(s, f, 1), ProxyResult::Ok);
        EXPECT_TRUE(s.outPicture == plainScale(f, 1920, 1080)) << "layout " << static_cast<int>(layout);
        // A second frame through the same scaler.
        ASSERT_EQ(scaleFrameIntoOutput(s, f, 1), ProxyResult::Ok);
        EXPECT_TRUE(s.outPicture == plainScale(f, 1920, 1080));
    }
}

} // namespace
} // namespace kx::proxy

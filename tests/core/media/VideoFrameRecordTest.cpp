// The decoded-frame record and its free functions: RGBA packing, NV12 to I420, alpha downscale,
// HDR peak luminance, copy and move semantics.
#include "core/media/FramePeakLuminance.h"
#include "core/media/VideoFrameYuv420.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <gtest/gtest.h>

#include <vector>

namespace {

using kx::VideoFrameYuv420;

// A 2x2 I420 record with alpha, every sample set to the given values.
VideoFrameYuv420 solidI420WithAlpha(
    std::uint8_t y, std::uint8_t u, std::uint8_t v, std::uint8_t a, int range, int primaries)
{
    VideoFrameYuv420 f;
    f.width = 2;
    f.height = 2;
    f.layout = VideoFrameYuv420::Layout::I420;
    f.colorRange = range;
    f.colorPrimaries = primaries;
    f.strideY = 2;
    f.strideU = 1;
    f.strideV = 1;
    f.strideA = 2;
    f.y.assign(4, y);
    f.u.assign(1, u);
    f.v.assign(1, v);
    f.alpha.assign(4, a);
    return f;
}

TEST(VideoFrameRecord, ToPackedConvertsWithRangeAndMatrix)
{
    struct Case {
        const char* name;
        std::uint8_t y, u, v, a;
        int range, primaries;
        std::uint8_t r, g, b;
    };
    const std::vector<Case> cases = {
        { "full-range BT.601 white, alpha 128", 255, 128, 128, 128, 2, 6, 128, 128, 128 },
        { "limited BT.709 white", 235, 128, 128, 255, 1, 1, 255, 255, 255 },
        { "limited BT.709 black", 16, 128, 128, 255, 1, 1, 0, 0, 0 },
        // (Y-16)*298 = 28310, Cr = 112: R = (28310 + 459*112 + 128) >> 8 = 311 -> 255; G = (28310 - 136*112 + 128) >> 8
        // = 51
        { "limited BT.709 red-ish", 111, 128, 240, 255, 1, 1, 255, 51, 111 },
        // BT.601 limited: G = (28310 - 208*112 + 128) >> 8 = 20, B = (28310 + 128) >> 8 = 111
        { "limited BT.601 red-ish", 111, 128, 240, 255, 0, 6, 255, 20, 111 },
        { "colour limited to alpha", 235, 128, 128, 10, 1, 1, 10, 10, 10 },
    };
    for (const Case& c : cases) {
        const VideoFrameYuv420 f = solidI420WithAlpha(c.y, c.u, c.v, c.a, c.range, c.primaries);
        std::vector<std::uint8_t> rgba;
        ASSERT_TRUE(f.toPacked(rgba)) << c.name;
        ASSERT_EQ(rgba.size(), 16u);
        for (int px = 0; px < 4; ++px) {
            EXPECT_EQ(rgba[px * 4 + 0], c.r) << c.name;
            EXPECT_EQ(rgba[px * 4 + 1], c.g) << c.name;
            EXPECT_EQ(rgba[px * 4 + 2], c.b) << c.name;
            EXPECT_EQ(rgba[px * 4 + 3], c.a) << c.name;
        }
    }
}

TEST(VideoFrameRecord, ToPackedRefusesUnusableRecords)
{
    const VideoFrameYuv420 good = solidI420WithAlpha(100, 128, 128, 255, 1, 1);
    std::vector<VideoFrameYuv420> bad(5, good);
    bad[0].alpha.clear();
    bad[0].strideA = 0;
    bad[1].layout = VideoFrameYuv420::Layout::NV12;
    bad[2].u.clear();
    bad[3].strideY = 1;
    bad[4].width = 0;
    for (std::size_t i = 0; i < bad.size(); ++i) {
        std::vector<std::uint8_t> out { 7 };
        EXPECT_FALSE(bad[i].toPacked(out)) << i;
        EXPECT_EQ(out, std::vector<std::uint8_t> { 7 }) << "output untouched " << i;
    }
}

TEST(VideoFrameRecord, NormaliseNv12IntoI420)
{
    VideoFrameYuv420 nv12;
    nv12.width = 4;
    nv12.height = 2;
    nv12.ptsUs = 1234;
    nv12.layout = VideoFrameYuv420::Layout::NV12;
    nv12.colorTrc = 16;
    nv12.colorRange = 2;
    nv12.corrupt = true;
    nv12.strideY = 8; // padded rows
    nv12.strideU = 8;
    nv12.y = { 1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0 };
    nv12.u = { 10, 20, 11, 21, 0, 0, 0, 0 };
    VideoFrameYuv420 out;
    ASSERT_TRUE(kx::normaliseFrameToYuv420P(nv12, &out));
    EXPECT_EQ(out.layout, VideoFrameYuv420::Layout::I420);
    EXPECT_EQ(out.strideY, 4);
    EXPECT_EQ(out.strideU, 2);
    EXPECT_EQ(out.strideV, 2);
    EXPECT_EQ(out.y, (std::vector<std::uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(out.u, (std::vector<std::uint8_t> { 10, 11 }));
    EXPECT_EQ(out.v, (std::vector<std::uint8_t> { 20, 21 }));
    EXPECT_EQ(out.ptsUs, 1234);
    EXPECT_EQ(out.colorTrc, 16);
    EXPECT_EQ(out.colorRange, 2);
    EXPECT_FALSE(out.corrupt);

    // In place, and I420 input is copied unchanged.
    VideoFrameYuv420 same = nv12;
    ASSERT_TRUE(kx::normaliseFrameToYuv420P(same, &same));
    EXPECT_EQ(same.u, out.u);
    VideoFrameYuv420 copy;
    ASSERT_TRUE(kx::normaliseFrameToYuv420P(out, &copy));
    EXPECT_EQ(copy.y, out.y);
    EXPECT_EQ(copy.v, out.v);
}

TEST(VideoFrameRecord, NormaliseRefusals)
{
    VideoFrameYuv420 base;
    base.width = 4;
    base.height = 2;
    base.layout = VideoFrameYuv420::Layout::NV12;
    base.strideY = 4;
    base.strideU = 4;
    base.y.assign(8, 0);
    base.u.assign(4, 0);
    std::vector<VideoFrameYuv420> bad(5, base);
    bad[0].layout = VideoFrameYuv420::Layout::P010;
    bad[1].width = 3;
    bad[2].u.resize(2);
    bad[3].strideU = 2;
    bad[4].y.clear();
    VideoFrameYuv420 out;
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(kx::normaliseFrameToYuv420P(bad[i], &out)) << i;
    EXPECT_FALSE(kx::normaliseFrameToYuv420P(base, nullptr));
}

TEST(VideoFrameRecord, AlphaDownscaleAveragesBlocks)
{
    // 4x2 source -> 2x1: each output pixel averages a 2x2 block, rounding half up.
    const std::uint8_t src[] = { 0, 10, 100, 101, 77, 77, 20, 30, 102, 102, 77, 77 }; // stride 6
    VideoFrameYuv420 f;
    f.width = 2;
    f.height = 1;
    kx::downscaleAlphaPlane(src, 6, 4, 2, f);
    ASSERT_EQ(f.strideA, 2);
    EXPECT_EQ(f.alpha, (std::vector<std::uint8_t> { 15, 101 }));

    // Same size copies rows without the stride padding.
    f.width = 4;
    f.height = 2;
    kx::downscaleAlphaPlane(src, 6, 4, 2, f);
    EXPECT_EQ(f.alpha, (std::vector<std::uint8_t> { 0, 10, 100, 101, 20, 30, 102, 102 }));

    // Upscale, a null source or a stride below the width leave no alpha.
    f.width = 8;
    kx::downscaleAlphaPlane(src, 6, 4, 2, f);
    EXPECT_TRUE(f.alpha.empty());
    EXPECT_EQ(f.strideA, 0);
    f.width = 2;
    kx::downscaleAlphaPlane(nullptr, 6, 4, 2, f);
    EXPECT_TRUE(f.alpha.empty());
    kx::downscaleAlphaPlane(src, 3, 4, 2, f);
    EXPECT_TRUE(f.alpha.empty());
}

TEST(VideoFrameRecord, MoveTakesPlanesCopyDuplicatesThem)
{
    VideoFrameYuv420 a = solidI420WithAlpha(1, 2, 3, 4, 1, 1);
    a.ptsUs = 99;
    VideoFrameYuv420 copy = a;
    EXPECT_EQ(copy.y, a.y);
    EXPECT_EQ(copy.alpha, a.alpha);
    VideoFrameYuv420 moved = std::move(a);
    EXPECT_EQ(moved.ptsUs, 99);
    EXPECT_EQ(moved.y, copy.y);
    EXPECT_TRUE(a.y.empty()); // NOLINT(bugprone-use-after-move): the record promises empty planes
    EXPECT_TRUE(a.u.empty());
    EXPECT_TRUE(a.v.empty());
    EXPECT_TRUE(a.alpha.empty());
    EXPECT_EQ(a.ptsUs, 99);
    VideoFrameYuv420 assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.alpha, copy.alpha);
    EXPECT_TRUE(moved.alpha.empty());
}

TEST(VideoFrameRecord, PeakLuminanceFromSideData)
{
    struct Case {
        const char* name;
        int maxCll; // -1: none
        int masteringNits; // -1: none
        float expected;
    };
    const std::vector<Case> cases = {
        { "nothing", -1, -1, 0.0f },
        { "MaxCLL 1000", 1000, -1, 1000.0f },
        { "MaxCLL capped", 20000, -1, 10000.0f },
        { "MaxCLL too small, mastering used", 50, 4000, 4000.0f },
        { "mastering only", -1, 1000, 1000.0f },
        { "mastering below 100", -1, 80, 0.0f },
        { "mastering capped", -1, 50000, 10000.0f },
    };
    for (const Case& c : cases) {
        AVFrame* f = av_frame_alloc();
        if (c.maxCll >= 0) {
            AVContentLightMetadata* cll = av_content_light_metadata_create_side_data(f);
            cll->MaxCLL = static_cast<unsigned>(c.maxCll);
        }
        if (c.masteringNits >= 0) {
            AVMasteringDisplayMetadata* md = av_mastering_display_metadata_create_side_data(f);
            md->has_luminance = 1;
            md->max_luminance = av_make_q(c.masteringNits, 1);
        }
        EXPECT_FLOAT_EQ(kx::framePeakLuminanceNits(f), c.expected) << c.name;
        av_frame_free(&f);
    }
    EXPECT_FLOAT_EQ(kx::framePeakLuminanceNits(nullptr), 0.0f);
}

} // namespace

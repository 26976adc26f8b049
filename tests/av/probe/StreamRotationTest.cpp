// Display rotation from the "rotate" tag and the display matrix.
#include "av/StreamRotation.h"
#include "av/FfmpegCompat.h"
#include "av/FormatInput.h"
#include "support/MediaFixtures.h"

extern "C" {
#include <libavutil/display.h>
}

#include <gtest/gtest.h>

#include <cmath>

namespace kx::av {
namespace {

// A display matrix for which av_display_rotation_get reports `reported` degrees (FFmpeg's setter
// takes the clockwise angle, its getter answers counter-clockwise).
struct Matrix {
    int32_t m[9];
    explicit Matrix(double reported)
    {
        av_display_rotation_set(m, -reported);
        EXPECT_NEAR(std::fmod(av_display_rotation_get(m) - reported + 720.0, 360.0), 0.0, 1e-6);
    }
};

TEST(StreamRotation, TagAndMatrixRules)
{
    const Matrix ccw90(90); // FFmpeg reports +90 (counter-clockwise)
    const Matrix cw90(-90); // FFmpeg reports -90
    const Matrix ccw45(45);
    const Matrix half(180);
    const struct {
        const char* label;
        const char* tag;
        const int32_t* matrix;
        size_t bytes;
        int expected;
    } rows[] = {
        { "tag 90", "90", nullptr, 0, 90 },
        { "tag -90", "-90", nullptr, 0, 270 },
        { "tag 450", "450", nullptr, 0, 90 },
        { "tag 45", "45", nullptr, 0, 0 },
        { "tag wins over matrix", "180", cw90.m, 36, 180 },
        { "tag 0 falls through", "0", cw90.m, 36, 90 },
        { "tag text falls through", "abc", ccw90.m, 36, 270 },
        { "matrix -90", nullptr, cw90.m, 36, 90 },
        { "matrix +90", nullptr, ccw90.m, 36, 270 },
        { "matrix 180", nullptr, half.m, 36, 180 },
        { "matrix 45", nullptr, ccw45.m, 36, 0 },
        { "short matrix", nullptr, cw90.m, 35, 0 },
        { "nothing", nullptr, nullptr, 0, 0 },
    };
    for (const auto& r : rows) {
        EXPECT_EQ(rotationDegFrom(r.tag, r.matrix, r.bytes), r.expected) << r.label;
    }
    const int32_t zeros[9] = {}; // a degenerate matrix has no angle
    EXPECT_EQ(rotationDegFrom(nullptr, zeros, 36), 0);
    EXPECT_EQ(streamRotationDeg(nullptr), 0);
}

TEST(StreamRotation, HandBuiltStreams)
{
    AVFormatContext* fmt = avformat_alloc_context();
    ASSERT_NE(fmt, nullptr);
    AVStream* tagged = avformat_new_stream(fmt, nullptr);
    av_dict_set(&tagged->metadata, "rotate", "-90", 0);
    EXPECT_EQ(streamRotationDeg(tagged), 270);

    AVStream* withMatrix = avformat_new_stream(fmt, nullptr);
    const Matrix cw90(-90);
    ASSERT_EQ(compat::setStreamDisplayMatrix(withMatrix, cw90.m), 0);
    size_t size = 0;
    EXPECT_NE(compat::streamDisplayMatrix(withMatrix, &size), nullptr);
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(streamRotationDeg(withMatrix), 90);
    av_dict_set(&withMatrix->metadata, "rotate", "0", 0);
    EXPECT_EQ(streamRotationDeg(withMatrix), 90);

    AVStream* plain = avformat_new_stream(fmt, nullptr);
    EXPECT_EQ(streamRotationDeg(plain), 0);
    avformat_free_context(fmt);
}

class RotatedClips : public ::testing::TestWithParam<int> { };

TEST_P(RotatedClips, ClockwiseRotationOfTheFile)
{
    test::ClipSpec spec;
    spec.audio = false;
    spec.width = 64;
    spec.height = 48;
    spec.rotation = GetParam();
    const auto file = test::makeClip(spec);
    FormatInput in(file.string());
    ASSERT_EQ(in.open(), 0);
    EXPECT_EQ(streamRotationDeg(in.ctx->streams[in.videoStream]), GetParam());
    // ffprobe names the same matrix counter-clockwise.
    if (GetParam() == 90) {
        const std::string side = test::ffprobe(file, "v:0", "stream_side_data=rotation");
        EXPECT_NE(side.find("rotation=-90"), std::string::npos) << side;
    }
}

INSTANTIATE_TEST_SUITE_P(Degrees, RotatedClips, ::testing::Values(0, 90, 180, 270),
    [](const ::testing::TestParamInfo<int>& info) { return "deg" + std::to_string(info.param); });

} // namespace
} // namespace kx::av

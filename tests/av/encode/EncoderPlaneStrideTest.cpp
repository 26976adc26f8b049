// Planes handed to the encoder with their own strides (padded rows, U and V padded differently):
// every plane comes back as it went in.
#include "EncodeHelpers.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using kx::AVMuxer;
using kx::AVVideoEncoder;

namespace {

double psnr(const std::string& raw, std::size_t offset, const std::vector<std::uint8_t>& reference)
{
    double sum = 0;
    for (std::size_t k = 0; k < reference.size(); ++k) {
        const double d = double(std::uint8_t(raw[offset + k])) - double(reference[k]);
        sum += d * d;
    }
    const double mse = sum / double(reference.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Copies a tight plane into rows of `stride` bytes, padding filled with a value the encoder must
// never see.
std::vector<std::uint8_t> padded(const std::vector<std::uint8_t>& plane, int width, int height, int stride)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * height, 0xEE);
    for (int r = 0; r < height; ++r)
        std::copy_n(plane.begin() + static_cast<std::ptrdiff_t>(r) * width, width,
            out.begin() + static_cast<std::ptrdiff_t>(r) * stride);
    return out;
}

TEST(EncoderPlaneStride, UnequalChromaStridesKeepEveryPlane)
{
    // V was read with U's stride before: 13.8 dB on its plane.
    constexpr int w = 352, h = 288, frames = 5;
    constexpr int strideY = 384, strideU = 192, strideV = 256;
    kx::test::TempDir dir;
    const auto out = dir / "strides.mp4";
    AVVideoEncoder venc;
    venc.config.width = w;
    venc.config.height = h;
    venc.config.fps = 25;
    venc.config.bitRate = 4000000;
    ASSERT_EQ(venc.open(), 0);
    AVMuxer mux;
    ASSERT_EQ(mux.init(out.string(), ""), 0);
    const int vs = mux.addStream(venc.codecContext());
    ASSERT_EQ(mux.open(), 0);
    int err = 0;
    kx::test::MuxWriter vw { &mux, vs, venc.codecContext()->time_base, &err };
    for (int i = 0; i < frames; ++i) {
        const kx::test::I420 f(w, h, i);
        const auto y = padded(f.y, w, h, strideY);
        const auto u = padded(f.u, w / 2, h / 2, strideU);
        const auto v = padded(f.v, w / 2, h / 2, strideV);
        ASSERT_EQ(venc.encodeYuv420(i, y.data(), u.data(), v.data(), strideY, strideU, strideV, vw), 0);
    }
    ASSERT_EQ(venc.flush(vw), 0);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(mux.close(), 0);

    const auto raw = kx::test::runProgram(
        { KX_FFMPEG, "-v", "error", "-i", out.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-" });
    const std::size_t ySize = std::size_t(w) * h, cSize = ySize / 4, frameBytes = ySize + 2 * cSize;
    ASSERT_EQ(raw.size(), frameBytes * frames);
    for (int i = 0; i < frames; ++i) {
        SCOPED_TRACE(i);
        const kx::test::I420 f(w, h, i);
        const std::size_t base = frameBytes * static_cast<std::size_t>(i);
        EXPECT_GT(psnr(raw, base, f.y), 30.0);
        EXPECT_GT(psnr(raw, base + ySize, f.u), 30.0);
        EXPECT_GT(psnr(raw, base + ySize + cSize, f.v), 30.0);
    }
}

} // namespace

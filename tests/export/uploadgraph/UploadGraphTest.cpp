// The NV12 upload graph of the zero-copy path, built with the generic "hwupload" step on Mesa's
// Vulkan device (there is no CUDA device here): argument checks, rebuilds, and an uploaded
// picture downloaded again intact.

#include "export/CudaUploadGraph.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixfmt.h>
}

#include <vector>

namespace kx {
namespace {

class UploadGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (av_hwdevice_ctx_create(&m_device, AV_HWDEVICE_TYPE_VULKAN, nullptr, nullptr, 0) < 0 || !m_device)
            GTEST_SKIP() << "no Vulkan device";
    }
    void TearDown() override { av_buffer_unref(&m_device); }

    AVBufferRef* m_device = nullptr;
};

std::vector<std::uint8_t> nv12Pattern(int w, int h)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(16 + (x * 7 + y * 3) % 200);
    for (std::size_t i = static_cast<std::size_t>(w) * h; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(64 + i % 128);
    return data;
}

TEST_F(UploadGraph, RejectsBadArgumentsAndStaysEmpty)
{
    CudaUploadGraph graph("hwupload");
    test::LogCapture log;
    EXPECT_EQ(graph.init(1919, 1080, 30, m_device), AVERROR(EINVAL));
    EXPECT_TRUE(log.contains("CudaUploadGraph: NV12 input requires even 1919x1080 dims"));
    EXPECT_FALSE(graph.isBuilt());
    EXPECT_EQ(graph.init(0, 1080, 30, m_device), AVERROR(EINVAL));
    EXPECT_EQ(graph.init(64, 64, 30, nullptr), AVERROR(EINVAL));
    EXPECT_EQ(log.count(spdlog::level::err, "CudaUploadGraph:"), 1) << "only the parity failure is logged";

    const auto data = nv12Pattern(64, 64);
    AVFrame* out = nullptr;
    EXPECT_EQ(graph.convert(data.data(), 64, 64, 0, &out), AVERROR(EINVAL)) << "before init";

    CudaUploadGraph unknown("no_such_filter");
    EXPECT_LT(unknown.init(64, 64, 30, m_device), 0);
    EXPECT_FALSE(unknown.isBuilt());
    EXPECT_TRUE(log.contains("CudaUploadGraph: graph_parse_ptr('no_such_filter') failed"));
}

TEST_F(UploadGraph, UploadsPicturesThatDownloadUnchanged)
{
    CudaUploadGraph graph("hwupload");
    ASSERT_EQ(graph.init(128, 64, 0, m_device), 0) << "fps 0 falls back to 1/30";
    ASSERT_EQ(graph.init(64, 32, 25, m_device), 0) << "a second init rebuilds";
    ASSERT_TRUE(graph.isBuilt());
    ASSERT_NE(graph.hwFramesContext(), nullptr);
    EXPECT_EQ(graph.width(), 64);

    const auto data = nv12Pattern(64, 32);
    AVFrame* out = nullptr;
    EXPECT_EQ(graph.convert(data.data(), 128, 64, 0, &out), AVERROR(EINVAL)) << "size differs from the built one";
    EXPECT_EQ(out, nullptr);

    for (const std::int64_t pts : { 0, 1, 7 }) {
        ASSERT_EQ(graph.convert(data.data(), 64, 32, pts, &out), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->format, AV_PIX_FMT_VULKAN);
        EXPECT_EQ(out->width, 64);
        EXPECT_EQ(out->height, 32);
        EXPECT_EQ(out->pts, pts);
    }
    AVFrame* back = av_frame_alloc();
    back->format = AV_PIX_FMT_NV12;
    ASSERT_EQ(av_hwframe_transfer_data(back, out, 0), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(back->data[0][y * back->linesize[0] + x], data[static_cast<std::size_t>(y) * 64 + x]);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(back->data[1][y * back->linesize[1] + x], data[64 * 32 + static_cast<std::size_t>(y) * 64 + x]);
    av_frame_free(&back);

    graph.reset();
    EXPECT_FALSE(graph.isBuilt());
    EXPECT_EQ(graph.hwFramesContext(), nullptr);
    graph.reset(); // safe on an empty graph
}

} // namespace
} // namespace kx

// 60 composed 1080p frames read back from the offscreen renderer, converted, encoded and muxed by
// the frame writer; ffprobe and the decoded colours check the file.

#include "export/ExportConfig.h"
#include "export/ExportFrameWriter.h"
#include "export/ExportPipelineState.h"
#include "support/MediaFixtures.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <sstream>

namespace kx {
namespace {

TEST(ReadbackWriters, SixtyComposedFramesBecomeAnEvenlyTimedMp4)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs Xvfb with the xcb platform";
    test::pinSoftwareRendererThreads();
    constexpr int W = 1920, H = 1080;
    test::TempDir dir;
    const std::string out = (dir.path() / "readback.mp4").string();
    ExportPipelineState st;
    ASSERT_EQ(st.renderer.init(W, H, test::shaderSourceDir()), 0);
    ASSERT_EQ(st.muxer.init(out, ""), 0);
    st.videoEncoder.config.width = W;
    st.videoEncoder.config.height = H;
    st.videoEncoder.config.fps = 30;
    ASSERT_EQ(st.videoEncoder.open({}), 0);
    st.videoStream = st.muxer.addStream(st.videoEncoder.codecContext());
    ASSERT_EQ(st.muxer.open(), 0);
    {
        ExportFrameWriter writer(st, W, H);
        ExportAbortGuard guard(writer);
        const std::uint8_t white[4] = { 255, 255, 255, 255 };
        for (int i = 0; i < 60; ++i) {
            CanvasBackground bg;
            bg.colour = i < 30 ? 0x2080C0u : 0xC04020u; // two halves of different colour
            st.renderer.setCanvasBackground(bg);
            ASSERT_EQ(st.renderer.renderClear(), 0);
            st.renderer.setOpacity(1.0f);
            ASSERT_EQ(st.renderer.renderImageOverlay(white, 1, 1, i * 20, 100, 64, 64, {}), 0);
            ASSERT_EQ(writer.writeRgbaFrame(i), 0) << "frame " << i;
        }
        ASSERT_GE(st.videoEncoder.flush(writer.videoSink()), 0);
        ASSERT_EQ(writer.muxError, 0);
        ASSERT_EQ(st.muxer.close(), 0);
        writer.finished = true;
        EXPECT_EQ(writer.framesEncoded, 60);
        EXPECT_GT(writer.readbackNs, 0);
    }
    EXPECT_EQ(
        test::ffprobe(out, "v:0", "stream=codec_name,width,height"), "codec_name=h264\nwidth=1920\nheight=1080\n");
    std::istringstream pts(test::runProgram({ KX_FFPROBE, "-v", "error", "-select_streams", "v:0", "-show_entries",
        "frame=pts_time", "-of", "csv=p=0", out }));
    std::vector<double> times;
    for (double t; pts >> t;)
        times.push_back(t);
    ASSERT_EQ(times.size(), 60u);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[0], static_cast<double>(i) / 30.0, 1e-3) << i;

    // Background colours survive readback, BT.709 conversion and encoding: frame 10 (0x2080C0)
    // and frame 50 (0xC04020), sampled away from the moving box.
    const auto sample = [&](int n) {
        const std::string raw = test::runProgram({ KX_FFMPEG, "-v", "error", "-i", out, "-vf",
            "select=eq(n\\," + std::to_string(n) + "),crop=64:64:1600:800,scale=2:2:flags=area", "-frames:v", "1", "-f",
            "rawvideo", "-pix_fmt", "yuv420p", "-" });
        return raw.size() < 6 ? std::array<int, 3> { -1, -1, -1 }
                              : std::array<int, 3> { std::uint8_t(raw[0]), std::uint8_t(raw[4]), std::uint8_t(raw[5]) };
    };
    const auto ref = [](int r, int g, int b) {
        return std::array<double, 3> { 16 + 219 * (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255,
            128 + 224 * (-0.114572 * r - 0.385428 * g + 0.5 * b) / 255,
            128 + 224 * (0.5 * r - 0.454153 * g - 0.045847 * b) / 255 };
    };
    const std::pair<int, std::array<double, 3>> checks[]
        = { { 10, ref(0x20, 0x80, 0xC0) }, { 50, ref(0xC0, 0x40, 0x20) } };
    for (const auto& [n, expected] : checks) {
        const auto got = sample(n);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], expected[c], 3.0) << "frame " << n << " component " << c;
    }
}

} // namespace
} // namespace kx

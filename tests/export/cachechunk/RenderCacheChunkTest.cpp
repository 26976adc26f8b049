// Render-cache chunks: the output size rule as a table, a two-second chunk read back by ffprobe
// (60 frames, all key frames, no audio), and windows without content.

#include "export/RenderCacheChunk.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace kx {
namespace {

using test::kSecond;

TEST(RenderCacheChunkSize, FitsUnderMaximumWithoutEnlarging)
{
    struct Case {
        int w, h, outW, outH;
    };
    for (const Case& c : { Case { 3840, 2160, 1920, 1080 }, Case { 1080, 1920, 608, 1080 },
             Case { 2000, 2000, 1080, 1080 }, Case { 1001, 1001, 1000, 1000 }, Case { 1280, 720, 1280, 720 },
             Case { 0, 720, 1920, 1080 }, Case { 1, 1, 2, 2 } }) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(renderCacheChunkSize(c.w, c.h, 1920, 1080), (std::pair<int, int> { c.outW, c.outH }));
    }
}

class CacheChunk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs Xvfb with the xcb platform";
        test::pinSoftwareRendererThreads();
        test::ClipSpec spec;
        spec.durationSec = 4.0;
        spec.fpsNum = 30;
        Project project;
        test::ProjectBuilder b(project, 0);
        VideoSlice s = test::makeVideoSlice("m0", 0, 4 * kSecond);
        s.mediaInfo.imagePath = test::makeClip(spec).string();
        s.mediaInfo.durationUs = 4 * kSecond;
        b.mainSlice(s);
        m_job.page = b.page();
        m_job.page.renderRatioWidth = 320;
        m_job.page.renderRatioHeight = 180;
        m_job.shaderDir = test::shaderSourceDir();
    }
    test::TempDir m_dir;
    RenderCacheChunkJob m_job;
};

TEST_F(CacheChunk, TwoSecondChunkIsAllKeyframesWithoutAudio)
{
    m_job.startUs = 2 * kSecond;
    m_job.endUs = 4 * kSecond;
    m_job.outputPath = (m_dir.path() / "chunk1.mp4").string();
    const RenderCacheChunkResult r = renderRenderCacheChunk(m_job);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.frames, 60);
    EXPECT_EQ(r.streamPath, m_job.outputPath);
    EXPECT_EQ(test::ffprobe(r.streamPath, "", "format=nb_streams"), "nb_streams=1\n");
    EXPECT_EQ(test::ffprobe(r.streamPath, "v:0", "stream=codec_name,width,height,nb_frames"),
        "codec_name=h264\nwidth=320\nheight=180\nnb_frames=60\n");
    const std::string keys = test::runProgram({ KX_FFPROBE, "-v", "error", "-select_streams", "v:0", "-show_entries",
        "packet=flags", "-of", "csv=p=0", r.streamPath });
    int packets = 0;
    int keyframes = 0;
    for (std::size_t pos = 0; pos < keys.size();) {
        const std::size_t end = keys.find('\n', pos);
        const std::string line = keys.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!line.empty()) {
            ++packets;
            keyframes += line.find('K') != std::string::npos ? 1 : 0;
        }
        pos = end == std::string::npos ? keys.size() : end + 1;
    }
    EXPECT_EQ(packets, 60);
    EXPECT_EQ(keyframes, 60);
}

TEST_F(CacheChunk, WindowsWithoutContentFail)
{
    test::LogCapture log;
    m_job.outputPath = (m_dir.path() / "none.mp4").string();
    m_job.startUs = 6 * kSecond;
    m_job.endUs = 8 * kSecond;
    EXPECT_FALSE(renderRenderCacheChunk(m_job).ok);
    m_job.endUs = m_job.startUs;
    EXPECT_FALSE(renderRenderCacheChunk(m_job).ok);
    EXPECT_TRUE(log.contains("renderRenderCacheChunk: empty window [6000000, 6000000)"));
    EXPECT_FALSE(std::filesystem::exists(m_job.outputPath));
}

} // namespace
} // namespace kx

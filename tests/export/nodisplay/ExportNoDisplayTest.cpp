// Exports in a program without a GUI application (no display): a picture export fails set-up with
// the renderer's code; a sound-only export needs no renderer and succeeds.

#include "export/ExportPipeline.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kx {
namespace {

ExportConfig musicConfig(const test::TempDir& dir, const std::string& name)
{
    test::ClipSpec spec;
    spec.video = false;
    spec.container = "m4a";
    spec.durationSec = 1.0;
    ExportSegment s;
    s.kind = segment_kind::Audio;
    s.sourcePath = test::makeClip(spec).string();
    s.timelineEndUs = 1000000;
    s.sourceEndUs = 1000000;
    ExportConfig c;
    c.segments.push_back(s);
    c.outputPath = (dir.path() / name).string();
    c.width = 320;
    c.height = 180;
    c.shaderDir = "shaders";
    return c;
}

TEST(ExportNoDisplay, RendererWithoutDisplayFailsSetUp)
{
    test::TempDir dir;
    const ExportConfig c = musicConfig(dir, "picture.mp4");
    test::LogCapture log;
    ExportPipeline pipeline;
    EXPECT_EQ(pipeline.run(c, {}), -120);
    EXPECT_TRUE(log.contains("ExportPipeline: renderer.init(320x180) failed: -2"));
    EXPECT_FALSE(std::filesystem::exists(c.outputPath));
}

TEST(ExportNoDisplay, SoundOnlyExportNeedsNoRenderer)
{
    test::TempDir dir;
    ExportConfig c = musicConfig(dir, "sound.mp3");
    c.audioOnly = true;
    c.audioBitRate = 320000;
    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);
    EXPECT_EQ(test::ffprobe(c.outputPath, "a:0", "stream=codec_name,sample_rate,channels"),
        "codec_name=mp3\nsample_rate=48000\nchannels=2\n");
    EXPECT_EQ(test::ffprobe(c.outputPath, "v", "stream=codec_name"), "") << "no video, no cover";
}

} // namespace
} // namespace kx

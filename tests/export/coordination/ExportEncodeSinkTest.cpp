// The encode sink fed with generated frames: a complete file with the cover on frames 0 and 1, an
// audio-only file, and the failures (second open, unwritable path, short planes) as sticky codes.

#include "export/ExportEncodeSink.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace kx {
namespace {

constexpr int kW = 64;
constexpr int kH = 48;

ExportConfig sinkConfig(const test::TempDir& dir, const std::string& name)
{
    ExportConfig c;
    c.outputPath = (dir.path() / name).string();
    c.width = kW;
    c.height = kH;
    c.fps = 30;
    c.videoBitRate = 500000;
    return c;
}

// A flat grey picture (limited range) (luma `y`) with 1600 samples of a quiet square wave, stereo.
ExportRenderedFrame flatFrame(int index, std::uint8_t y)
{
    ExportRenderedFrame f;
    f.frameIndex = index;
    f.width = kW;
    f.height = kH;
    f.y.assign(kW * kH, y);
    f.u.assign(kW * kH / 4, 128);
    f.v.assign(kW * kH / 4, 128);
    f.audio.resize(1600 * 2);
    for (std::size_t i = 0; i < f.audio.size(); ++i)
        f.audio[i] = static_cast<std::int16_t>((i / 40) % 2 ? 3000 : -3000);
    f.audioStartSample = static_cast<std::int64_t>(index) * 1600;
    return f;
}

int meanLuma(const std::string& file, int n)
{
    const std::string raw = test::runProgram({ KX_FFMPEG, "-v", "error", "-i", file, "-map", "0:v:0", "-vf",
        "select=eq(n\\," + std::to_string(n) + "),scale=2:2:flags=area", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
        "yuv420p", "-" });
    return raw.empty() ? -1 : static_cast<std::uint8_t>(raw[0]);
}

TEST(ExportEncodeSink, WritesFramesInOrderWithCoverOnFirstTwo)
{
    test::TempDir dir;
    ExportConfig c = sinkConfig(dir, "sink.mp4");
    QImage cover(kW, kH, QImage::Format_RGBA8888);
    cover.fill(QColor(255, 255, 255));
    c.coverPath = (dir.path() / "cover.png").string();
    ASSERT_TRUE(cover.save(QString::fromStdString(c.coverPath)));
    ExportEncodeSink sink;
    ASSERT_EQ(sink.open(c, 30), 0);
    EXPECT_FALSE(sink.zeroCopy());
    EXPECT_EQ(sink.videoEncoderName(), "libopenh264");
    for (int i = 0; i < 30; ++i) {
        ExportRenderedFrame f = flatFrame(i, 60);
        ASSERT_EQ(sink.pushFrame(f), 0) << i;
    }
    EXPECT_EQ(sink.framesEncoded(), 30);
    test::LogCapture log;
    ASSERT_EQ(sink.flushAndClose(), 0);
    EXPECT_TRUE(log.contains("ExportEncodeSink: done. frames=30 venc="));
    EXPECT_EQ(test::ffprobe(c.outputPath, "v:0", "stream=codec_name,width,height,nb_frames"),
        "codec_name=h264\nwidth=64\nheight=48\nnb_frames=30\n");
    EXPECT_EQ(test::ffprobe(c.outputPath, "a:0", "stream=codec_name,channels"), "codec_name=aac\nchannels=2\n");
    EXPECT_EQ(test::ffprobe(c.outputPath, "v:1", "stream_disposition=attached_pic"), "DISPOSITION:attached_pic=1\n");
    // White cover (limited-range luma 235) on frames 0 and 1, the grey frames after.
    EXPECT_NEAR(meanLuma(c.outputPath, 0), 235, 4);
    EXPECT_NEAR(meanLuma(c.outputPath, 1), 235, 4);
    EXPECT_NEAR(meanLuma(c.outputPath, 2), 60, 4);
}

TEST(ExportEncodeSink, AudioOnlyWritesNoVideoStream)
{
    test::TempDir dir;
    ExportConfig c = sinkConfig(dir, "sound.mp3");
    c.audioOnly = true;
    ExportEncodeSink sink;
    ASSERT_EQ(sink.open(c, 10), 0);
    for (int i = 0; i < 10; ++i) {
        ExportRenderedFrame f = flatFrame(i, 0);
        f.y.clear();
        ASSERT_EQ(sink.pushFrame(f), 0);
    }
    test::LogCapture log;
    ASSERT_EQ(sink.flushAndClose(), 0);
    EXPECT_EQ(sink.framesEncoded(), 0);
    EXPECT_TRUE(log.contains("ExportEncodeSink: done. frames=0 venc=n/a aenc=n/a"));
    EXPECT_EQ(test::ffprobe(c.outputPath, "", "format=nb_streams"), "nb_streams=1\n");
    EXPECT_EQ(test::ffprobe(c.outputPath, "a:0", "stream=codec_name"), "codec_name=mp3\n");
}

TEST(ExportEncodeSink, FailuresAreCodedAndSticky)
{
    test::TempDir dir;
    {
        ExportEncodeSink sink;
        ASSERT_EQ(sink.open(sinkConfig(dir, "twice.mp4"), 1), 0);
        test::LogCapture log;
        EXPECT_EQ(sink.open(sinkConfig(dir, "twice.mp4"), 1), -101);
        EXPECT_TRUE(log.contains("ExportEncodeSink::open called twice"));
    }
    {
        ExportEncodeSink sink;
        EXPECT_EQ(sink.open(sinkConfig(dir, "missing-folder/x.mp4"), 1), -140);
    }
    {
        ExportEncodeSink sink;
        ASSERT_EQ(sink.open(sinkConfig(dir, "short.mp4"), 3), 0);
        ExportRenderedFrame good = flatFrame(0, 80);
        ASSERT_EQ(sink.pushFrame(good), 0);
        ExportRenderedFrame bad = flatFrame(1, 80);
        bad.u.resize(10);
        EXPECT_EQ(sink.pushFrame(bad), -120);
        ExportRenderedFrame later = flatFrame(2, 80);
        EXPECT_EQ(sink.pushFrame(later), -120) << "the first failure is returned again";
        EXPECT_EQ(sink.flushAndClose(), -120) << "no trailer after a failure";
        EXPECT_EQ(sink.framesEncoded(), 1);
    }
}

} // namespace
} // namespace kx

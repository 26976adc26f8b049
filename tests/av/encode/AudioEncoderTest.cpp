// The audio encoder: frame-size buffering, timestamps from the sample count, flush padding,
// sample conversion, and AAC (M4A) and MP3 files checked with ffprobe.
#include "EncodeHelpers.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using kx::AVAudioEncoder;

namespace {

TEST(AudioEncoder, BuffersToTheCodecFrameSize)
{
    AVAudioEncoder enc;
    ASSERT_EQ(enc.open(), 0);
    ASSERT_EQ(enc.codecContext()->frame_size, 1024);
    std::vector<std::int64_t> pts;
    auto collect = [&](AVPacket* p) { pts.push_back(p->pts); };
    const auto pcm = kx::test::sinePcm(48000, 2, 0.1);

    ASSERT_EQ(enc.encodePcm(48000, pcm.data(), 1000, collect), 0);
    EXPECT_EQ(enc.pendingSamples(), 2000u); // 1000 frames, stereo
    ASSERT_EQ(enc.encodePcm(999999, pcm.data(), 1000, collect), 0); // a later pts is ignored
    EXPECT_EQ(enc.pendingSamples(), 976u * 2);
    EXPECT_EQ(enc.nextPts(), 48000 + 1024);

    ASSERT_EQ(enc.flush(collect), 0);
    EXPECT_EQ(enc.pendingSamples(), 0u);
    EXPECT_EQ(enc.nextPts(), 48000 + 2048);
    ASSERT_FALSE(pts.empty());
    // AAC's encoder delay shifts the first packet back by its priming samples.
    EXPECT_EQ(pts.front(), 48000 - enc.codecContext()->initial_padding);
    EXPECT_EQ(enc.flush(collect), 0); // a second flush is harmless
}

TEST(AudioEncoder, RejectsBadCalls)
{
    AVAudioEncoder enc;
    std::int16_t s[4] = {};
    EXPECT_EQ(enc.encodePcm(0, s, 2, {}), AVERROR(EINVAL)); // closed
    EXPECT_EQ(enc.flush({}), 0);
    ASSERT_EQ(enc.open(), 0);
    EXPECT_EQ(enc.open(), 0);
    EXPECT_EQ(enc.encodePcm(0, nullptr, 2, {}), AVERROR(EINVAL));
    EXPECT_EQ(enc.encodePcm(0, s, 0, {}), AVERROR(EINVAL));
    EXPECT_EQ(enc.encodePcm(0, s, -3, {}), AVERROR(EINVAL));
}

TEST(AudioEncoder, TimestampsRestartAfterClose)
{
    AVAudioEncoder enc;
    const auto pcm = kx::test::sinePcm(48000, 2, 0.05);
    ASSERT_EQ(enc.open(), 0);
    ASSERT_EQ(enc.encodePcm(5000, pcm.data(), 2048, {}), 0);
    EXPECT_EQ(enc.nextPts(), 5000 + 2048);
    enc.close();
    EXPECT_EQ(enc.nextPts(), 0);
    ASSERT_EQ(enc.open(), 0);
    ASSERT_EQ(enc.encodePcm(70, pcm.data(), 1024, {}), 0);
    EXPECT_EQ(enc.nextPts(), 70 + 1024);
}

struct AudioFileCase {
    const char* name;
    AVAudioEncoder::Codec codec;
    int sampleRate;
    int channels;
    const char* extension;
    const char* hint;
    const char* codecName;
};

class AudioEncoderFiles : public ::testing::TestWithParam<AudioFileCase> { };

TEST_P(AudioEncoderFiles, WritesAPlayableFile)
{
    const auto& c = GetParam();
    kx::test::TempDir dir;
    const auto out = dir / (std::string("a.") + c.extension);
    AVAudioEncoder enc;
    enc.config.codec = c.codec;
    enc.config.sampleRate = c.sampleRate;
    enc.config.channels = c.channels;
    ASSERT_EQ(enc.open(), 0);
    kx::AVMuxer mux;
    ASSERT_EQ(mux.init(out.string(), c.hint), 0);
    const int stream = mux.addStream(enc.codecContext());
    ASSERT_EQ(stream, 0);
    ASSERT_EQ(mux.open(), 0);
    int err = 0;
    kx::test::MuxWriter writer { &mux, stream, enc.codecContext()->time_base, &err };
    const auto pcm = kx::test::sinePcm(c.sampleRate, c.channels, 1.5);
    // Uneven chunks, as a recorder would deliver them.
    size_t at = 0;
    for (int chunk = 333; at < pcm.size(); chunk = chunk * 2 % 997 + 100) {
        const size_t frames = std::min<size_t>(chunk, (pcm.size() - at) / c.channels);
        ASSERT_EQ(enc.encodePcm(0, pcm.data() + at, static_cast<int>(frames), writer), 0);
        at += frames * c.channels;
    }
    ASSERT_EQ(enc.flush(writer), 0);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(mux.close(), 0);

    const auto info = kx::test::ffprobe(out, "a:0", "stream=codec_name,sample_rate,channels");
    EXPECT_NE(info.find(std::string("codec_name=") + c.codecName), std::string::npos) << info;
    EXPECT_NE(info.find("sample_rate=" + std::to_string(c.sampleRate)), std::string::npos) << info;
    EXPECT_NE(info.find("channels=" + std::to_string(c.channels)), std::string::npos) << info;
    const auto dur = kx::test::ffprobe(out, "", "format=duration");
    const double seconds = std::stod(dur.substr(dur.find('=') + 1));
    EXPECT_NEAR(seconds, 1.5, 0.1) << dur;
    int code = 0;
    std::string stderrText;
    kx::test::runProgram({ KX_FFMPEG, "-v", "error", "-i", out.string(), "-f", "null", "-" }, &code, &stderrText);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stderrText, "");
}

INSTANTIATE_TEST_SUITE_P(Files, AudioEncoderFiles,
    ::testing::Values(AudioFileCase { "aacM4a", AVAudioEncoder::Codec::Aac, 48000, 2, "m4a", "mp4", "aac" },
        AudioFileCase { "aacMono44k", AVAudioEncoder::Codec::Aac, 44100, 1, "m4a", "mp4", "aac" },
        AudioFileCase { "mp3", AVAudioEncoder::Codec::Mp3, 44100, 2, "mp3", "mp3", "mp3" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

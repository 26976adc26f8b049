// The AAC chunk pump both proxy pipelines share: transient read errors skip a slot until ten come
// in a row, only the source's end status ends the audio, and the drain honours its bounds and
// cancellation. A scripted source stands in for the media reader; the AAC encoder is the real one.
#include "av/AVAudioEncoder.h"
#include "proxy/ProxyPipelineHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace kx::proxy {
namespace {

// Answers each read from a script; once the script is used up every read delivers a full chunk.
class ScriptedChunkSource : public AudioChunkSource {
public:
    enum class Answer { Full, Empty, Error, End };

    explicit ScriptedChunkSource(std::deque<Answer> script = {})
        : script_(std::move(script))
    {
    }

    int read(std::int64_t atUs, std::int32_t frames, AudioPcmS16& out, bool* outEndOfStream) override
    {
        reads.push_back(atUs);
        *outEndOfStream = false;
        Answer a = Answer::Full;
        if (!script_.empty()) {
            a = script_.front();
            script_.pop_front();
        }
        switch (a) {
        case Answer::Error:
            return -1;
        case Answer::End:
            *outEndOfStream = true;
            return -1;
        case Answer::Empty:
            out.channels = 2;
            out.samples.clear();
            return 0;
        case Answer::Full:
            break;
        }
        out.sampleRate = 48000;
        out.channels = 2;
        out.startUs = atUs;
        out.samples.assign(static_cast<std::size_t>(frames) * 2, 1000);
        return frames;
    }

    std::vector<std::int64_t> reads;

private:
    std::deque<Answer> script_;
};

using A = ScriptedChunkSource::Answer;

class AudioChunkEncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        aac.config.sampleRate = 48000;
        aac.config.channels = 2;
        aac.config.bitRate = 128000;
        aac.config.codec = AVAudioEncoder::Codec::Aac;
        ASSERT_EQ(aac.open(), 0);
    }

    AudioChunkEncoder pumpOver(ScriptedChunkSource& source)
    {
        AudioChunkEncoder e;
        e.encoder = &aac;
        e.source = &source;
        e.onPacket = [this](AVPacket*) { ++packets; };
        e.samplesPerChunk = 1600; // one 30 fps frame's worth
        e.chunkCounter = &chunks;
        return e;
    }

    AVAudioEncoder aac;
    int packets = 0;
    std::int32_t chunks = 0;
};

TEST_F(AudioChunkEncoderTest, TenTransientErrorsInARowEndTheTrack)
{
    std::deque<A> script(9, A::Error);
    script.push_back(A::Full); // resets the run
    script.insert(script.end(), 9, A::Error);
    script.push_back(A::Empty); // keeps the run going
    script.push_back(A::Error); // the tenth in a row
    ScriptedChunkSource source(script);
    AudioChunkEncoder e = pumpOver(source);

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(e.pullAndEncodeOne(i * 33333), AudioChunkStatus::Skipped) << i;
    EXPECT_EQ(e.consecutiveErrors, 9);
    EXPECT_EQ(e.pullAndEncodeOne(300000), AudioChunkStatus::Encoded);
    EXPECT_EQ(e.consecutiveErrors, 0);
    EXPECT_EQ(e.samplesProduced, 1600) << "skipped slots do not advance the encoder's timeline";
    EXPECT_EQ(chunks, 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(e.pullAndEncodeOne(0), AudioChunkStatus::Skipped) << i;
    EXPECT_EQ(e.pullAndEncodeOne(0), AudioChunkStatus::Skipped) << "an empty chunk";
    EXPECT_EQ(e.consecutiveErrors, 9) << "an empty chunk keeps the error run";
    EXPECT_EQ(e.pullAndEncodeOne(0), AudioChunkStatus::TooManyErrors);
    EXPECT_TRUE(isFatalChunkStatus(AudioChunkStatus::TooManyErrors));
    EXPECT_EQ(chunks, 1);
}

TEST_F(AudioChunkEncoderTest, OnlyTheEndStatusEndsTheAudio)
{
    ScriptedChunkSource source({ A::Error, A::End });
    AudioChunkEncoder e = pumpOver(source);
    EXPECT_EQ(e.pullAndEncodeOne(0), AudioChunkStatus::Skipped);
    EXPECT_EQ(e.pullAndEncodeOne(33333), AudioChunkStatus::EndOfStream);
    EXPECT_EQ(e.consecutiveErrors, 0);
    EXPECT_FALSE(isFatalChunkStatus(AudioChunkStatus::EndOfStream));
}

TEST_F(AudioChunkEncoderTest, EncodedChunksReachThePacketSink)
{
    ScriptedChunkSource source;
    AudioChunkEncoder e = pumpOver(source);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(e.pullAndEncodeOne(i * 33333), AudioChunkStatus::Encoded);
    ASSERT_GE(aac.flush(e.onPacket), 0);
    EXPECT_EQ(chunks, 30);
    EXPECT_EQ(e.samplesProduced, 30 * 1600);
    // 48000 samples of AAC at 1024 per frame: about 47 packets (plus the encoder's priming).
    EXPECT_GE(packets, 46);
    EXPECT_LE(packets, 50);
}

TEST_F(AudioChunkEncoderTest, MisconfigurationFailsWithoutReading)
{
    ScriptedChunkSource source;
    {
        AudioChunkEncoder e = pumpOver(source);
        e.samplesPerChunk = 0;
        EXPECT_EQ(e.pullAndEncodeOne(0), AudioChunkStatus::Failed);
    }
    {
        AudioChunkEncoder e = pumpOver(source);
        e.onPacket = nullptr;
        EXPECT_EQ(e.pullAndEncodeOne(0), AudioChunkStatus::Failed);
    }
    {
        AudioChunkEncoder e = pumpOver(source);
        e.source = nullptr;
        EXPECT_EQ(e.pullAndEncodeOne(0), AudioChunkStatus::Failed);
    }
    EXPECT_TRUE(source.reads.empty());
    EXPECT_TRUE(isFatalChunkStatus(AudioChunkStatus::Failed));
}

TEST_F(AudioChunkEncoderTest, DrainHonoursItsBoundsAndCancellation)
{
    {
        ScriptedChunkSource source;
        AudioChunkEncoder e = pumpOver(source);
        EXPECT_EQ(e.drainUntil(0, 1000000, 0, {}), AudioChunkStatus::Failed);
        EXPECT_EQ(e.drainUntil(500000, 500000, 33333, {}), AudioChunkStatus::Encoded);
        EXPECT_EQ(e.drainUntil(600000, 500000, 33333, {}), AudioChunkStatus::Encoded);
        EXPECT_TRUE(source.reads.empty());
    }
    {
        ScriptedChunkSource source;
        AudioChunkEncoder e = pumpOver(source);
        EXPECT_EQ(e.drainUntil(0, 100000, 33333, {}), AudioChunkStatus::Encoded);
        EXPECT_EQ(source.reads, (std::vector<std::int64_t> { 0, 33333, 66666, 99999 }));
    }
    {
        ScriptedChunkSource source;
        AudioChunkEncoder e = pumpOver(source);
        int polls = 0;
        EXPECT_EQ(e.drainUntil(0, 10000000, 33333, [&] { return ++polls > 3; }), AudioChunkStatus::Encoded)
            << "a cancelled drain is not a failure";
        EXPECT_EQ(source.reads.size(), 3u);
    }
    {
        ScriptedChunkSource source({ A::Full, A::End });
        AudioChunkEncoder e = pumpOver(source);
        EXPECT_EQ(e.drainUntil(0, 10000000, 33333, {}), AudioChunkStatus::EndOfStream);
        EXPECT_EQ(source.reads.size(), 2u);
    }
    {
        ScriptedChunkSource source(std::deque<A>(10, A::Error));
        AudioChunkEncoder e = pumpOver(source);
        EXPECT_EQ(e.drainUntil(0, 10000000, 33333, {}), AudioChunkStatus::TooManyErrors);
        EXPECT_EQ(source.reads.size(), 10u);
    }
}

TEST(MediaSourceReaderChunkSource, WithoutAReaderTheAudioHasEnded)
{
    MediaSourceReaderChunkSource source(nullptr);
    AudioPcmS16 pcm;
    bool end = false;
    EXPECT_EQ(source.read(0, 1600, pcm, &end), -1);
    EXPECT_TRUE(end);
}

} // namespace
} // namespace kx::proxy

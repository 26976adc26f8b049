// The mixer's render over the real effect back ends: noise-removed PCM from a filled
// AudioDenoiseCache and voice effects from real VoiceFxProcessors prepared in the mixer's cache.
#include "AudioTestSupport.h"
#include "core/audio/AudioMixer.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/voicefx/VoiceFxCache.h"
#include "core/audio/voicefx/VoiceFxProcessor.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vector>

namespace kx {
namespace {

namespace dn = core::audio::denoise;

constexpr int kRate = 48000;
constexpr int kFrames = 1024;

// Robot voice: one echo stage with four values.
const std::vector<float> kRobot { 1, 6, 4, 0, 15, 1, 80, 2, 0, 3, 0 };

// The "noise-removed" content written into the cache: unlike anything the scripted reader serves.
std::int16_t cleanSample(std::int64_t frame, int channel)
{
    return static_cast<std::int16_t>(((frame * 13 + channel * 5) % 3000) - 1500);
}

// Fills the cache file of (source, level) with `seconds` of cleanSample through the cache's writer.
void writeCleanCache(const dn::AudioDenoiseCache& cache, const std::string& source, int level, int seconds)
{
    auto writer = cache.openWriter(source, level);
    ASSERT_NE(writer, nullptr);
    for (int s = 0; s < seconds; ++s) {
        const std::int64_t first = static_cast<std::int64_t>(s) * kRate;
        ASSERT_TRUE(writer->append(test::makeBlock(kRate, 2, [&](int f, int c) { return cleanSample(first + f, c); })));
    }
    ASSERT_TRUE(writer->finish());
    ASSERT_TRUE(cache.has(source, level));
}

CompositionSourceFn sourceOf(std::vector<CompositionLayer> layers)
{
    return [layers = std::move(layers)](std::int64_t t) {
        CompositionFrame f;
        f.timeUs = t;
        for (const auto& l : layers)
            if (l.containsTime(t))
                f.layers.push_back(l);
        return f;
    };
}

std::vector<std::int16_t> cleanWindow(std::int64_t firstFrame)
{
    return test::makeBlock(kFrames, 2, [&](int f, int c) { return cleanSample(firstFrame + f, c); }).samples;
}

std::vector<std::int16_t> scriptedWindow(int salt, std::int64_t firstFrame)
{
    return test::makeBlock(kFrames, 2, [&](int f, int c) {
        return test::scriptedSample(salt, firstFrame + f, c);
    }).samples;
}

class MixerEffectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        source = test::wavTone(440.0, 3.0); // the cache keys on a real file's size and time
        reader.salts[source] = 1;
        mixer.setAudioReader(reader.fn());
    }

    // Renders one device buffer starting at timeline time t.
    std::vector<std::int16_t> render(std::int64_t t)
    {
        mixer.resetClock(t);
        std::vector<std::int16_t> out;
        mixer.sampleAudio(kFrames, &out);
        return out;
    }

    QTemporaryDir dir;
    std::string source;
    test::ScriptedReader reader;
    AudioMixer mixer;
};

TEST_F(MixerEffectsTest, DenoisedLayerIsServedFromTheCacheAndMissesReadTheRawSource)
{
    dn::AudioDenoiseCache cache(dir.filePath("denoise").toStdString());
    writeCleanCache(cache, source, 2, 2);
    writeCleanCache(cache, source, 1, 2);
    mixer.setDenoiseCache(&cache);

    struct Case {
        const char* name;
        bool enabled;
        int level;
        std::int64_t sourceInUs;
        bool fromCache;
    };
    // Layer at timeline 0..2 s; the window starts at 250 ms.
    const Case cases[] = {
        { "level 2 cached", true, 2, 500'000, true },
        { "level 7 reads the level-1 file", true, 7, 500'000, true },
        { "level 3 not cached: raw", true, 3, 500'000, false },
        { "noise removal off: raw", false, 2, 500'000, false },
        { "beyond the cached range: raw", true, 2, 1'900'000, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositionLayer layer = test::audioLayer(source, 0, 2'000'000, c.sourceInUs, "clip");
        layer.denoiseEnabled = c.enabled;
        layer.denoiseLevel = c.level;
        mixer.setCompositionSource(sourceOf({ layer }));
        reader.reads.clear();
        const std::int64_t firstSourceFrame = (c.sourceInUs + 250'000) * kRate / 1'000'000;
        const auto out = render(250'000);
        if (c.fromCache) {
            EXPECT_EQ(out, cleanWindow(firstSourceFrame));
            EXPECT_EQ(reader.reads[source], 0);
        } else {
            EXPECT_EQ(out, scriptedWindow(1, firstSourceFrame));
            EXPECT_GE(reader.reads[source], 1);
        }
    }
}

TEST_F(MixerEffectsTest, DenoisedAudioIsMixedWithGainAndOtherLayers)
{
    dn::AudioDenoiseCache cache(dir.filePath("denoise").toStdString());
    writeCleanCache(cache, source, 2, 2);
    mixer.setDenoiseCache(&cache);
    reader.salts["/mem/music.wav"] = 4;

    CompositionLayer voice = test::audioLayer(source, 0, 2'000'000, 0, "voice");
    voice.denoiseEnabled = true;
    voice.denoiseLevel = 2;
    voice.volume = 0.5f;
    const CompositionLayer music = test::audioLayer("/mem/music.wav", 0, 2'000'000, 0, "music");
    mixer.setCompositionSource(sourceOf({ voice, music }));

    const auto out = render(1'000'000);
    const auto clean = cleanWindow(kRate);
    const auto raw = scriptedWindow(4, kRate);
    ASSERT_EQ(out.size(), clean.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::int32_t expected = ((2048 * clean[i]) >> 12) + raw[i];
        ASSERT_EQ(out[i], std::clamp(expected, -32768, 32767)) << i;
    }
}

TEST_F(MixerEffectsTest, VoiceEffectIsRunByTheRealProcessorAcrossBuffers)
{
    CompositionLayer layer = test::audioLayer(source, 0, 3'000'000, 0, "robot");
    layer.voiceEffect = 5;
    mixer.setCompositionSource(sourceOf({ layer }));
    mixer.prepareVoiceFx("robot", 5, kRobot, kRate, 2, "");
    ASSERT_EQ(mixer.voiceFxCache().size(), 1u);

    // The same effect run directly over the same blocks, buffer after buffer (the processor keeps
    // its state between them; buffers 20 ms apart start on whole frames).
    VoiceFxProcessor direct(5, kRobot, kRate, 2);
    for (int buffer = 0; buffer < 4; ++buffer) {
        SCOPED_TRACE(buffer);
        const std::int64_t t = 500'000 + static_cast<std::int64_t>(buffer) * 20'000;
        const auto dry = scriptedWindow(1, t * kRate / 1'000'000);
        auto expected = dry;
        direct.process(expected.data(), kFrames, kRate, 2);
        const auto out = render(t);
        EXPECT_NE(out, dry);
        EXPECT_EQ(out, expected);
    }
}

TEST_F(MixerEffectsTest, VoiceEffectRunsAfterNoiseRemoval)
{
    dn::AudioDenoiseCache cache(dir.filePath("denoise").toStdString());
    writeCleanCache(cache, source, 2, 2);
    mixer.setDenoiseCache(&cache);
    CompositionLayer layer = test::audioLayer(source, 0, 2'000'000, 0, "robot");
    layer.voiceEffect = 5;
    layer.denoiseEnabled = true;
    layer.denoiseLevel = 2;
    mixer.setCompositionSource(sourceOf({ layer }));
    mixer.prepareVoiceFx("robot", 5, kRobot, kRate, 2, "");

    auto expected = cleanWindow(kRate / 2);
    VoiceFxProcessor direct(5, kRobot, kRate, 2);
    direct.process(expected.data(), kFrames, kRate, 2);
    const auto out = render(500'000);
    EXPECT_NE(out, cleanWindow(kRate / 2));
    EXPECT_EQ(out, expected);
}

TEST_F(MixerEffectsTest, LayerWithoutAPreparedProcessorStaysDry)
{
    CompositionLayer layer = test::audioLayer(source, 0, 2'000'000, 0, "robot");
    layer.voiceEffect = 5;
    mixer.setCompositionSource(sourceOf({ layer }));
    mixer.prepareVoiceFx("robot", 6, kRobot, kRate, 2, ""); // built for another effect
    EXPECT_EQ(render(0), scriptedWindow(1, 0));
}

} // namespace
} // namespace kx

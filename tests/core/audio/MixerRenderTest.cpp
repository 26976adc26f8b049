// sampleAudio with real files read through the mixer's private readers.
#include "AudioTestSupport.h"
#include "core/audio/AudioMixer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kx {
namespace {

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

std::vector<std::int16_t> readReference(const std::string& path, std::int64_t sourceUs, int frames)
{
    auto reader = test::openAudioReader(path);
    EXPECT_NE(reader, nullptr);
    AudioPcmS16 block;
    EXPECT_EQ(reader->readAudioPcmAt(sourceUs, frames, block), 0);
    return block.samples;
}

TEST(MixerRender, ReadsThroughPrivateReadersAtGainOne)
{
    const std::string tone = test::wavTone(440.0, 2.0);
    AudioMixer mixer;
    mixer.setCompositionSource(sourceOf({ test::audioLayer(tone, 0, 2'000'000, 0, "A") }));
    mixer.resetClock(500'000);
    std::vector<std::int16_t> out;
    mixer.sampleAudio(1024, &out);
    EXPECT_EQ(out, readReference(tone, 500'000, 1024));
    EXPECT_EQ(mixer.privateReaderCount(), 1u);
    EXPECT_EQ(mixer.deliveredPositionUs(), 521'333);
}

TEST(MixerRender, SecondReadOfTheSameSourceTimeReusesTheFirstBlock)
{
    // "early" ends inside the window (480 frames) and is read first; "full" starts at the same source
    // time, so its read returns a copy of the 480-frame block and the rest of its window stays silent.
    const std::string tone = test::wavTone(440.0, 2.0);
    CompositionLayer early = test::audioLayer(tone, 0, 10'000, 1'000'000, "early");
    early.voiceEffect = 1; // another mixed key than "full"
    CompositionLayer full = test::audioLayer(tone, 0, 2'000'000, 1'000'000, "full");
    AudioMixer mixer;
    mixer.setCompositionSource(sourceOf({ early, full }));
    std::vector<std::int16_t> out;
    mixer.sampleAudio(1024, &out);
    const auto ref = readReference(tone, 1'000'000, 1024);
    for (int i = 0; i < 2048; ++i) {
        const int expected = i < 960 ? 2 * ref[i] : 0;
        ASSERT_EQ(out[i], std::clamp(expected, -32768, 32767)) << i;
    }
}

TEST(MixerRender, UnreadablePathIsLoggedOnceAndTheSeventeenthReaderEvicts)
{
    test::LogCapture logs;
    std::vector<CompositionLayer> layers;
    for (int i = 0; i < 17; ++i)
        layers.push_back(test::audioLayer("/nonexistent/kx-" + std::to_string(i) + ".wav", 0, 1'000'000));
    AudioMixer mixer;
    mixer.setCompositionSource(sourceOf(layers));
    std::vector<std::int16_t> out;
    mixer.sampleAudio(1024, &out);
    EXPECT_EQ(out, std::vector<std::int16_t>(2048, 0));
    const auto paths = mixer.privateReaderPaths();
    ASSERT_EQ(paths.size(), 16u);
    EXPECT_EQ(paths.front(), "/nonexistent/kx-1.wav");
    EXPECT_EQ(paths.back(), "/nonexistent/kx-16.wav");
    EXPECT_EQ(logs.count(spdlog::level::warn, "AudioMixer: open(/nonexistent/kx-5.wav) for audio failed rc="), 1);
    mixer.clearClipCaches();
    EXPECT_EQ(mixer.privateReaderCount(), 0u);

    // A bad path that stays in the map is remembered: no second open, no second warning.
    logs.clear();
    mixer.setCompositionSource(sourceOf({ layers[3] }));
    mixer.sampleAudio(1024, &out);
    mixer.sampleAudio(1024, &out);
    EXPECT_EQ(logs.count(spdlog::level::warn, "AudioMixer: open(/nonexistent/kx-3.wav) for audio failed"), 1);
    mixer.clearCompositionSource();
    EXPECT_EQ(mixer.privateReaderCount(), 0u);
}

TEST(MixerRender, HoldingTheClockSilencesVideoLayersOnly)
{
    const std::string tone = test::wavTone(440.0, 2.0);
    CompositionLayer video = test::audioLayer(tone, 0, 2'000'000, 0, "v");
    video.kind = layer_kind::Video;
    AudioMixer mixer;
    mixer.setCompositionSource(sourceOf({ video }));
    mixer.resetClock(100'000);
    mixer.holdVideoAudioClock(true);
    std::vector<std::int16_t> out;
    mixer.sampleAudio(1024, &out);
    EXPECT_EQ(out, std::vector<std::int16_t>(2048, 0));

    CompositionLayer audio = video;
    audio.kind = layer_kind::Audio;
    mixer.setCompositionSource(sourceOf({ audio }));
    mixer.sampleAudio(1024, &out);
    EXPECT_EQ(out, readReference(tone, 100'000, 1024));
    EXPECT_EQ(mixer.deliveredPositionUs(), 100'000); // held
}

TEST(MixerRender, TwoLayersOfOnePathReadThroughDifferentInstances)
{
    const std::string tone = test::wavTone(440.0, 2.0);
    AudioMixer mixer;
    mixer.setCompositionSource(sourceOf({ test::audioLayer(tone, 0, 2'000'000, 0, "A"),
        test::audioLayer(tone, 0, 2'000'000, 500'000, "B"), test::audioLayer(tone, 0, 2'000'000, 900'000) }));
    std::vector<std::int16_t> out;
    mixer.sampleAudio(1024, &out);
    const auto lanes = mixer.decoderInstances();
    ASSERT_EQ(lanes.size(), 3u);
    std::set<int> distinct;
    for (const auto& [id, lane] : lanes)
        distinct.insert(lane);
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_TRUE(std::any_of(lanes.begin(), lanes.end(), [&](const auto& p) { return p.first == tone + "|900000"; }));
}

} // namespace
} // namespace kx

// Layer mixing with a scripted reader: exact Q12 sums, window placement, gains, speed and skips.
#include "AudioTestSupport.h"
#include "core/audio/AudioGainEnvelopes.h"
#include "core/audio/AudioLayerMixing.h"
#include "core/audio/AudioLogOnce.h"
#include "core/audio/AudioMixer.h"
#include "core/audio/AudioTimeStretcher.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/voicefx/VoiceFxCache.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/log/WarnOnce.h"

#include <gtest/gtest.h>

#include <limits>

namespace kx {
namespace {

using test::audioLayer;
using test::scriptedSample;

constexpr int kRate = 48000;
constexpr int kFrames = 1024;
constexpr std::int64_t kWindowUs = kFrames * 1000000LL / kRate; // 21333

struct MixFixture {
    test::ScriptedReader reader;
    std::vector<CompositionLayer> layers;

    std::vector<std::int16_t> mix(std::int64_t T, AudioStretcherMap* stretchers = nullptr,
        const TransitionWindow* window = nullptr, int channels = 2)
    {
        std::vector<const CompositionLayer*> ptrs;
        for (const auto& l : layers)
            ptrs.push_back(&l);
        std::vector<std::int16_t> out;
        AudioMixer::mixLayers(
            ptrs, T, kFrames, kRate, channels, reader.fn(), &out, nullptr, stretchers, nullptr, window);
        return out;
    }
};

std::int64_t sourceFrameAt(std::int64_t sourceUs)
{
    return sourceUs * kRate / 1000000;
}

TEST(LayerMixing, FullWindowLayerAtGainOneReproducesItsSource)
{
    MixFixture fx;
    fx.reader.salts["/a"] = 1;
    fx.layers.push_back(audioLayer("/a", 0, 10'000'000, 2'000'000, "A"));
    const std::int64_t T = 1'000'000;
    const auto out = fx.mix(T);
    ASSERT_EQ(out.size(), 2u * kFrames);
    const std::int64_t first = sourceFrameAt(3'000'000);
    for (int f = 0; f < kFrames; ++f)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(out[f * 2 + c], scriptedSample(1, first + f, c)) << f;
}

TEST(LayerMixing, GainsMixAsQ12WithCapAndSilence)
{
    struct Case {
        float volume;
        float gain;
        std::int32_t q;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& k : { Case { 1.0f, 1.0f, 4096 }, Case { 1.0f, 9.0f, 32768 }, Case { 3.0f, 3.0f, 32768 },
             Case { 0.5f, 1.0f, 2048 }, Case { 1.0f, -1.0f, 0 }, Case { nan, 1.0f, 0 } }) {
        MixFixture fx;
        fx.reader.salts["/a"] = 0;
        fx.reader.useConstant = true;
        fx.reader.constant = 1000;
        fx.layers.push_back(audioLayer("/a", 0, 10'000'000));
        fx.layers[0].volume = k.volume;
        fx.layers[0].gain = k.gain;
        const auto out = fx.mix(500'000);
        const std::int16_t expected = static_cast<std::int16_t>(std::min(32767, (k.q * 1000) >> 12));
        EXPECT_EQ(out.front(), expected) << k.volume << " x " << k.gain;
        EXPECT_EQ(out.back(), expected) << k.volume << " x " << k.gain;
    }
}

TEST(LayerMixing, LoudLayersSaturate)
{
    MixFixture fx;
    fx.reader.useConstant = true;
    fx.reader.constant = -20000;
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/p" + std::to_string(i);
        fx.reader.salts[path] = i;
        fx.layers.push_back(audioLayer(path, 0, 10'000'000));
    }
    const auto out = fx.mix(0);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[2047], -32768);
}

TEST(LayerMixing, LayersStartingAndEndingInsideTheWindowLandOnTheirFrames)
{
    const std::int64_t T = 1'000'000;
    MixFixture fx;
    fx.reader.salts["/in"] = 1;
    fx.reader.salts["/out"] = 2;
    const std::int64_t startIn = T + 5000; // frame 240
    const std::int64_t endOut = T + 10000; // frame 480
    fx.layers.push_back(audioLayer("/in", startIn, 5'000'000, 0, "in"));
    fx.layers.push_back(audioLayer("/out", 0, endOut, 0, "out"));
    const auto out = fx.mix(T);
    const int w = static_cast<int>((startIn - T) * kRate / 1000000);
    const int e = static_cast<int>((endOut - T) * kRate / 1000000);
    ASSERT_EQ(w, 240);
    ASSERT_EQ(e, 480);
    const std::int64_t outFirst = sourceFrameAt(T); // the outgoing layer's source at T
    for (int f = 0; f < kFrames; ++f) {
        for (int c = 0; c < 2; ++c) {
            int expected = 0;
            if (f >= w)
                expected += scriptedSample(1, f - w, c);
            if (f < e)
                expected += scriptedSample(2, outFirst + f, c);
            ASSERT_EQ(out[f * 2 + c], expected) << "frame " << f;
        }
    }
}

TEST(LayerMixing, LayerStartingAtTheWindowEndIsHeldToTheLastFrame)
{
    // A layer starting in the last microseconds of the window lands no later than frame 1023.
    MixFixture fx;
    fx.reader.salts["/a"] = 1;
    fx.layers.push_back(audioLayer("/a", kWindowUs - 1, 5'000'000));
    const auto out = fx.mix(0);
    EXPECT_EQ(out[2 * 1023], scriptedSample(1, 0, 0));
    EXPECT_EQ(out[2 * 1022], 0);
}

TEST(LayerMixing, IdenticalLayersSoundOnceButDifferentEffectsBothSound)
{
    MixFixture fx;
    fx.reader.useConstant = true;
    fx.reader.constant = 1000;
    fx.reader.salts["/a"] = 1;
    fx.layers.push_back(audioLayer("/a", 0, 5'000'000, 0, "one"));
    fx.layers.push_back(audioLayer("/a", 0, 5'000'000, 0, "two"));
    EXPECT_EQ(fx.mix(0)[10], 1000);
    fx.layers[1].voiceEffect = 3; // no processor prepared: mixed dry, but as a separate sound
    EXPECT_EQ(fx.mix(0)[10], 2000);
}

TEST(LayerMixing, LayersThatNeverSound)
{
    struct Case {
        const char* name;
        std::function<void(CompositionLayer&)> change;
    };
    const std::vector<Case> cases {
        { "muted", [](CompositionLayer& l) { l.muted = true; } },
        { "empty path", [](CompositionLayer& l) { l.sourcePath.clear(); } },
        { "photo", [](CompositionLayer& l) { l.kind = layer_kind::Photo; } },
        { "text", [](CompositionLayer& l) { l.kind = layer_kind::Text; } },
        { "speed 11", [](CompositionLayer& l) { l.mSpeed = 11.0; } },
        { "ended", [](CompositionLayer& l) { l.endUs = 0; } },
        { "unreadable", [](CompositionLayer& l) { l.sourcePath = "/missing"; } },
    };
    for (const Case& c : cases) {
        MixFixture fx;
        fx.reader.useConstant = true;
        fx.reader.constant = 1000;
        fx.reader.salts["/a"] = 1;
        fx.layers.push_back(audioLayer("/a", 0, 5'000'000));
        c.change(fx.layers[0]);
        const auto out = fx.mix(0);
        EXPECT_EQ(out, std::vector<std::int16_t>(2 * kFrames, 0)) << c.name;
    }
    // A video layer sounds like an audio layer.
    MixFixture fx;
    fx.reader.useConstant = true;
    fx.reader.constant = 1000;
    fx.reader.salts["/a"] = 1;
    fx.layers.push_back(audioLayer("/a", 0, 5'000'000));
    fx.layers[0].kind = layer_kind::Video;
    EXPECT_EQ(fx.mix(0)[0], 1000);
}

TEST(LayerMixing, SpeedReadsProportionallyAndFitsTheWindow)
{
    for (bool stretch : { false, true }) {
        MixFixture fx;
        fx.reader.salts["/a"] = 1;
        fx.layers.push_back(audioLayer("/a", 0, 5'000'000));
        fx.layers[0].sourceOutUs = 10'000'000;
        fx.layers[0].mSpeed = 2.0;
        std::vector<std::int32_t> readFrames;
        auto inner = fx.reader.fn();
        AudioReaderFn spy = [&](const std::string& p, std::int64_t us, std::int32_t n, std::int32_t r, std::int32_t ch,
                                std::int32_t kind, AudioPcmS16* out) {
            readFrames.push_back(n);
            return inner(p, us, n, r, ch, kind, out);
        };
        AudioStretcherMap stretchers;
        std::vector<const CompositionLayer*> ptrs { &fx.layers[0] };
        std::vector<std::int16_t> out;
        AudioMixer::mixLayers(
            ptrs, 0, kFrames, kRate, 2, spy, &out, nullptr, stretch ? &stretchers : nullptr, nullptr, nullptr);
        ASSERT_EQ(readFrames, std::vector<std::int32_t> { 2 * kFrames });
        ASSERT_EQ(out.size(), 2u * kFrames);
        EXPECT_EQ(stretchers.size(), stretch ? 1u : 0u);
        if (!stretch) { // nearest resampling keeps every second source frame
            for (int f = 0; f < kFrames; ++f)
                ASSERT_EQ(out[2 * f], scriptedSample(1, 2 * f, 0)) << f;
        }
    }
}

TEST(LayerMixing, FadeRampAndDeclickShapeTheLayer)
{
    MixFixture fx;
    fx.reader.useConstant = true;
    fx.reader.constant = 8000;
    fx.reader.salts["/a"] = 1;
    fx.layers.push_back(audioLayer("/a", 0, 5'000'000));
    fx.layers[0].declickIn = true;
    auto out = fx.mix(0);
    const int d = declickFrames(kRate); // 120 frames
    ASSERT_EQ(d, 120);
    EXPECT_EQ(out[0], std::lround(8000 * (1 - std::cos(std::numbers::pi * 0.5 / d)) / 2));
    EXPECT_EQ(out[2 * d], 8000);

    // A fade-in ramps from the envelope at the window start to the envelope at its end.
    fx.layers[0].declickIn = false;
    fx.layers[0].fadeInUs = 1'000'000;
    out = fx.mix(100'000);
    const float g0 = fadeEnvelopeGain(100'000, 0, 5'000'000, 1'000'000, 0);
    const float g1 = fadeEnvelopeGain(100'000 + kWindowUs, 0, 5'000'000, 1'000'000, 0);
    const int q0 = static_cast<int>(g0 * 4096 + 0.5f);
    const int q1 = static_cast<int>(g1 * 4096 + 0.5f);
    EXPECT_EQ(out[0], (q0 * 8000) >> 12);
    const std::int64_t step = (static_cast<std::int64_t>(q1 - q0) * 65536) / (kFrames - 1);
    const int qLast = static_cast<int>(((static_cast<std::int64_t>(q0) << 16) + step * (kFrames - 1)) >> 16);
    EXPECT_EQ(out[2 * (kFrames - 1)], (qLast * 8000) >> 12);
    EXPECT_GT(out[2 * (kFrames - 1)], out[0]);
}

TEST(LayerMixing, ReplacementAudioTakesTheLayersPlace)
{
    MixFixture fx;
    fx.reader.salts["/voice"] = 4;
    CompositionLayer l = audioLayer("/orig", 0, 5'000'000);
    l.voiceChangeAudioPath = "/voice";
    l.voiceChangeOriginUs = 1'000'000;
    l.voiceChangeSourceStartUs = 3'000'000;
    l.voiceChangeSourceEndUs = 8'000'000;
    fx.layers.push_back(l);
    const auto out = fx.mix(0);
    EXPECT_EQ(fx.reader.reads.count("/orig"), 0u);
    EXPECT_EQ(out[0], scriptedSample(4, sourceFrameAt(2'000'000), 0));
}

TEST(LayerMixing, BadArgumentsGiveSilenceOfTheAskedSize)
{
    std::vector<std::int16_t> out { 1, 2, 3 };
    AudioMixer::mixLayers({}, 0, 16, 0, 2, {}, &out, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(out, std::vector<std::int16_t>(32, 0));
    AudioMixer::mixLayers({}, 0, 16, 48000, 2, {}, &out, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(out, std::vector<std::int16_t>(32, 0));
    AudioMixer::mixLayers({}, 0, -4, 48000, 2, {}, &out, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(out.empty());
    AudioMixer::mixLayers({ nullptr }, 0, 16, 48000, 2, {}, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(LayerMixing, SourceKeysAndTheLayerFilter)
{
    EXPECT_EQ(audioSourceKey("/media/a.wav", 1500000), "/media/a.wav|1500000");
    CompositionLayer l = audioLayer("/a", 1'000'000, 2'000'000);
    EXPECT_TRUE(layerSoundsInWindow(l, 1'000'000, 1'000'000)); // starts at t
    EXPECT_FALSE(layerSoundsInWindow(l, 2'000'000, 2'000'000)); // ends at t
    EXPECT_TRUE(layerSoundsInWindow(l, 990'000, 1'011'333)); // starts inside the window
    EXPECT_FALSE(layerSoundsInWindow(l, 978'667, 1'000'000)); // window ends where it starts
    l.mSpeed = 0.0; // counts as 1
    EXPECT_TRUE(layerSoundsInWindow(l, 1'500'000, 1'521'333));
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST(LayerMixing, DenoiseCacheWithoutDataFallsBackToRawAndLogsOncePerStage)
{
    test::TempDir dir;
    const core::audio::denoise::AudioDenoiseCache cache(dir.path());
    test::LogCapture logs;
    MixFixture fx;
    fx.reader.salts["/dn"] = 2;
    fx.layers.push_back(audioLayer("/dn", 0, 5'000'000));
    fx.layers[0].denoiseEnabled = true;
    fx.layers[0].denoiseLevel = 7; // stored levels outside 0..3 read as level 1
    std::vector<const CompositionLayer*> ptrs { &fx.layers[0] };
    std::vector<std::int16_t> out;
    for (int i = 0; i < 3; ++i)
        AudioMixer::mixLayers(
            ptrs, i * kWindowUs, kFrames, kRate, 2, fx.reader.fn(), &out, &cache, nullptr, nullptr, nullptr);
    EXPECT_EQ(out[0], scriptedSample(2, sourceFrameAt(2 * kWindowUs), 0)); // the raw path mixed it
    EXPECT_EQ(
        logs.count(spdlog::level::info, "AudioMixer denoise path candidate: src='/dn' level=7 cacheNull=false"), 1);
    EXPECT_EQ(logs.count(spdlog::level::warn,
                  "AudioMixer denoise path FALLBACK to raw: src='/dn' level=7 srcAudioUs=0 sr=48000 ch=2"),
        1);
    EXPECT_FALSE(logs.contains("delivered"));
    // The once-keys are path|L<level>|stage in the process-wide warn-once set.
    EXPECT_FALSE(shouldWarnOnce("/dn|L7|fallback"));
    EXPECT_TRUE(shouldLogOnce("/dn", 7, "other-stage"));
    EXPECT_FALSE(shouldLogOnce("/dn", 7, "other-stage"));
}

TEST(LayerMixing, ReaderSuccessWithAnInvalidBlockAddsNothing)
{
    std::vector<CompositionLayer> layers { audioLayer("/a", 0, 5'000'000) };
    std::vector<const CompositionLayer*> ptrs { &layers[0] };
    for (int variant = 0; variant < 3; ++variant) {
        AudioReaderFn reader = [variant](const std::string&, std::int64_t, std::int32_t n, std::int32_t r,
                                   std::int32_t ch, std::int32_t, AudioPcmS16* out) {
            *out = test::makeBlock(
                n, ch, [](int, int) { return std::int16_t { 500 }; }, r);
            if (variant == 0)
                out->samples.clear();
            if (variant == 1)
                out->sampleRate = 0;
            if (variant == 2)
                out->channels = 1; // mismatched channel count
            return 0;
        };
        std::vector<std::int16_t> out;
        AudioMixer::mixLayers(ptrs, 0, kFrames, kRate, 2, reader, &out, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(out, std::vector<std::int16_t>(2 * kFrames, 0)) << variant;
    }
}

} // namespace
} // namespace kx

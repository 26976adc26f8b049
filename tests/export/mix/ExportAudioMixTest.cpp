// Export sound mix against reference mixes computed here: volume, speed, fade envelopes (the
// (0.3, 0, 0.7, 1) ease solved independently), transition dips, sums that saturate, a source that
// cannot be read, blocks that split a segment, a voice effect on and off.

#include "export/ExportAudioMix.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/denoise/DenoiseMode.h"
#include "core/audio/voicefx/VoiceEffectCatalog.h"
#include "core/audio/voicefx/VoiceFxProcessor.h"
#include "core/media/AudioPcmS16.h"
#include "core/media/IMediaSourceCache.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>

namespace kx {
namespace {

constexpr int kRate = 48000;

// Sample k of a source: a ramp on the left channel, its negation on the right.
std::int16_t ramp(std::int64_t k)
{
    return static_cast<std::int16_t>((k % 20000) - 10000);
}

class SignalCache : public IMediaSourceCache {
public:
    std::function<std::int16_t(std::int64_t)> signal = ramp;
    std::string failingPath;

    int readVideoFrameAt(const std::string&, std::int64_t, VideoFrameYuv420&, int, int, std::int64_t) override
    {
        return -1;
    }
    int readVideoFrameAt(const std::string&, std::int64_t, VideoFrameYuv420&) override { return -1; }
    int readVideoFrameAtInstance(
        const std::string&, std::int64_t, VideoFrameYuv420&, int, int, int, std::int64_t) override
    {
        return -1;
    }
    int readVideoFrameForLane(
        const std::string&, const std::string&, std::int64_t, VideoFrameYuv420&, int, int, std::int64_t) override
    {
        return -1;
    }
    void releaseLane(const std::string&) override { }
    int readVideoFrameAt(
        const std::string&, std::int64_t, VideoFrameYuv420&, int, int, const ProgressCallback&) override
    {
        return -1;
    }
    int readAudioPcmAt(const std::string& path, std::int64_t localUs, std::int32_t frames, std::int32_t sampleRate,
        std::int32_t channels, AudioPcmS16& out) override
    {
        if (path == failingPath)
            return -1;
        out.sampleRate = sampleRate;
        out.channels = channels;
        out.startUs = localUs;
        out.samples.resize(static_cast<std::size_t>(frames) * channels);
        const std::int64_t first = localUs * sampleRate / 1000000;
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                out.samples[static_cast<std::size_t>(i) * channels + c]
                    = static_cast<std::int16_t>(c == 0 ? signal(first + i) : -signal(first + i));
        return 0;
    }
    int readAudioPcmAtInstance(const std::string& path, std::int64_t localUs, std::int32_t frames,
        std::int32_t sampleRate, std::int32_t channels, AudioPcmS16& out, int) override
    {
        return readAudioPcmAt(path, localUs, frames, sampleRate, channels, out);
    }
    void setSeekStrategyForPath(const std::string&, bool) override { }
    void setScrubKeyframeSnapForPath(const std::string&, bool) override { }
};

ExportSegment sound(const std::string& uuid, std::int64_t startUs, std::int64_t endUs)
{
    ExportSegment s;
    s.uuid = uuid;
    s.kind = segment_kind::Audio;
    s.sourcePath = "/media/" + uuid + ".mp3";
    s.timelineStartUs = startUs;
    s.timelineEndUs = endUs;
    s.sourceStartUs = 0;
    s.sourceEndUs = 60000000;
    return s;
}

// The (0.3, 0, 0.7, 1) cubic Bezier ease, solved for x by bisection.
double bezierEase(double x)
{
    const auto coord = [](double s, double p1, double p2) {
        const double u = 1.0 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    double lo = 0.0;
    double hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (coord(mid, 0.3, 0.7) < x ? lo : hi) = mid;
    }
    return coord((lo + hi) / 2, 0.0, 1.0);
}

std::vector<std::int16_t> mixAll(const ExportConfig& c, SignalCache& cache, std::int64_t frames, int block = 1600)
{
    ExportAudioMixer mixer(c, cache);
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> out;
    for (std::int64_t at = 0; at < frames; at += block) {
        mixer.mix(at, static_cast<int>(std::min<std::int64_t>(block, frames - at)), out);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

struct Case {
    const char* name;
    std::function<void(ExportConfig&, SignalCache&)> setUp;
    // Expected left-channel value at output frame k.
    std::function<double(std::int64_t)> expected;
    double tolerance;
};

TEST(ExportAudioMix, MixesMatchTheReferenceMix)
{
    const Case cases[] = {
        { "volume", [](ExportConfig& c, SignalCache&) { c.segments[0].volume = 0.5f; },
            [](std::int64_t k) { return 0.5 * ramp(k); }, 1.0 },
        { "starts late, from a source offset",
            [](ExportConfig& c, SignalCache&) {
                c.segments[0].timelineStartUs = 250000;
                c.segments[0].sourceStartUs = 100000;
            },
            [](std::int64_t k) { return k < 12000 ? 0.0 : double(ramp(k - 12000 + 4800)); }, 1.0 },
        { "double speed",
            [](ExportConfig& c, SignalCache& s) {
                c.segments[0].speed = 2.0;
                s.signal = [](std::int64_t k) { return static_cast<std::int16_t>((k % 4000) * 4 - 8000); };
            },
            [](std::int64_t k) { return double(((2 * k) % 4000) * 4 - 8000); }, 16.0 },
        { "fade in and out on the eased curve",
            [](ExportConfig& c, SignalCache& s) {
                c.segments[0].fadeInUs = 400000;
                c.segments[0].fadeOutUs = 200000;
                s.signal = [](std::int64_t) { return std::int16_t(20000); };
            },
            [](std::int64_t k) {
                const double t = k / double(kRate);
                double g = 1.0;
                if (t < 0.4)
                    g = bezierEase(t / 0.4);
                if (t > 0.8)
                    g = std::min(g, bezierEase((1.0 - t) / 0.2));
                return 20000.0 * g;
            },
            // One microsecond-rounded sample of slope at most.
            60.0 },
        { "two sources sum and saturate",
            [](ExportConfig& c, SignalCache& s) {
                c.segments.push_back(sound("b", 500000, 1000000));
                s.signal = [](std::int64_t) { return std::int16_t(20000); };
            },
            [](std::int64_t k) { return k < 24000 ? 20000.0 : 32767.0; }, 1.0 },
        { "an unreadable source is left out",
            [](ExportConfig& c, SignalCache& s) {
                c.segments.push_back(sound("b", 0, 1000000));
                s.failingPath = c.segments[1].sourcePath;
            },
            [](std::int64_t k) { return double(ramp(k)); }, 1.0 },
        { "muted segment is silent", [](ExportConfig& c, SignalCache&) { c.segments[0].audioEnabled = false; },
            [](std::int64_t) { return 0.0; }, 0.0 },
        // A rising line read backwards falls; a few samples of rounding at block edges.
        { "a reversed clip plays its source backwards",
            [](ExportConfig& c, SignalCache& s) {
                c.segments[0].reversed = true;
                c.segments[0].sourceEndUs = 1000000;
                s.signal = [](std::int64_t k) { return std::int16_t(k / 2 - 12000); };
            },
            [](std::int64_t k) { return double((kRate - 1 - k) / 2 - 12000); }, 3.0 },
        { "a voice-changed clip sounds from its processed file over that file's window",
            [](ExportConfig& c, SignalCache& s) {
                c.segments[0].sourceStartUs = 3000000;
                c.segments[0].voiceChangeAudioPath = "/media/a-voice.wav";
                c.segments[0].voiceChangeOriginUs = 1000000;
                c.segments[0].voiceChangeSourceStartUs = 1500000;
                c.segments[0].voiceChangeSourceEndUs = 2500000;
                s.failingPath = c.segments[0].sourcePath; // the original is never read
            },
            [](std::int64_t k) { return double(ramp(24000 + k)); }, 1.0 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ExportConfig c;
        c.audioSampleRate = kRate;
        c.audioChannels = 2;
        c.segments.push_back(sound("a", 0, 1000000));
        SignalCache cache;
        k.setUp(c, cache);
        const std::vector<std::int16_t> mixed = mixAll(c, cache, kRate);
        ASSERT_EQ(mixed.size(), std::size_t(2 * kRate));
        int bad = 0;
        for (std::int64_t i = 0; i < kRate; ++i) {
            const double want = k.expected(i);
            if (std::abs(mixed[static_cast<std::size_t>(2 * i)] - want) > k.tolerance && bad++ < 3)
                ADD_FAILURE() << "frame " << i << ": " << mixed[static_cast<std::size_t>(2 * i)] << " want " << want;
        }
        EXPECT_EQ(bad, 0);
    }
}

TEST(ExportAudioMix, DipTransitionFadesTheOutgoingThenTheIncoming)
{
    ExportConfig c;
    c.audioSampleRate = kRate;
    c.audioChannels = 2;
    c.segments.push_back(sound("a", 0, 1000000));
    c.segments.push_back(sound("b", 1000000, 2000000));
    c.segments[0].kind = segment_kind::Video;
    c.segments[1].kind = segment_kind::Video;
    c.segments[1].sourcePath = "/media/b.mp4";
    TransitionSpan span;
    span.type = 3;
    span.placement = transition_placement::Between;
    span.mode = transition_audio_mode::Dip;
    span.startUs = 500000;
    span.endUs = 1500000;
    span.outgoingUuid = "a";
    span.incomingUuid = "b";
    c.transitions.push_back(span);
    SignalCache cache;
    cache.signal = [](std::int64_t) { return std::int16_t(10000); };
    const std::vector<std::int16_t> mixed = mixAll(c, cache, 2 * kRate, 1601);
    const auto at = [&](double sec) { return mixed[static_cast<std::size_t>(2 * std::llround(sec * kRate))]; };
    const auto dip = [](double d) { return 10000.0 * (1.0 + std::cos(std::numbers::pi * d / 0.5)) / 2.0; };
    EXPECT_EQ(at(0.25), 10000);
    EXPECT_NEAR(at(0.625), dip(0.125), 25);
    EXPECT_NEAR(at(0.875), dip(0.375), 25);
    EXPECT_NEAR(at(0.999), 0, 30) << "silence at the cut";
    EXPECT_NEAR(at(1.125), dip(0.375), 25) << "the incoming rises mirrored";
    EXPECT_NEAR(at(1.375), dip(0.125), 25);
    EXPECT_EQ(at(1.75), 10000);
}

TEST(ExportAudioMix, VoiceEffectRunsTheClipThroughItsProcessor)
{
    VoiceEffectCatalog catalog;
    ASSERT_TRUE(catalog.load(std::string(KX_SOURCE_DIR) + "/resources/voice_effects"));
    const VoiceEffectEntry* entry = catalog.findById(1);
    ASSERT_NE(entry, nullptr);
    const auto tone = [](std::int64_t k) {
        return static_cast<std::int16_t>(8000.0 * std::sin(2.0 * std::numbers::pi * 220.0 * double(k) / kRate));
    };
    constexpr int kBlock = 1600;
    for (const bool on : { false, true }) {
        SCOPED_TRACE(on ? "effect on" : "effect off");
        ExportConfig c;
        c.audioSampleRate = kRate;
        c.audioChannels = 2;
        c.segments.push_back(sound("a", 0, 1000000));
        c.segments[0].voiceEffect = on ? 1 : 0;
        SignalCache cache;
        cache.signal = tone;
        ExportAudioMixer mixer(c, cache, &catalog);
        VoiceFxProcessor reference(1, VoiceEffectCatalog::paramsFor(*entry), kRate, 2);
        std::vector<std::int16_t> out;
        std::vector<std::int16_t> want(kBlock * 2);
        int bad = 0;
        double changed = 0.0; // mean distance from the dry tone
        for (std::int64_t at = 0; at < kRate; at += kBlock) {
            mixer.mix(at, kBlock, out);
            for (int i = 0; i < kBlock; ++i) {
                want[2 * i] = tone(at + i);
                want[2 * i + 1] = static_cast<std::int16_t>(-tone(at + i));
            }
            if (on)
                reference.process(want.data(), kBlock, kRate, 2);
            for (int i = 0; i < 2 * kBlock; ++i) {
                const double w = on ? want[i] * entry->volumeRatio : want[i];
                const double dry = i % 2 == 0 ? tone(at + i / 2) : -tone(at + i / 2);
                changed += std::abs(out[i] - dry) / (2.0 * kRate);
                if (std::abs(out[i] - w) > 2.0 && bad++ < 3)
                    ADD_FAILURE() << "frame " << at + i / 2 << ": " << out[i] << " want " << w;
            }
        }
        EXPECT_EQ(bad, 0);
        if (on)
            EXPECT_GT(changed, 500.0) << "the effect changes the sound";
        else
            EXPECT_LT(changed, 1.0);
    }
}

TEST(ExportAudioMix, ResamplesLinearly)
{
    const std::int16_t in[] = { 0, 0, 100, -100, 200, -200 };
    float out[8] = {};
    resampleLinear(in, 3, 2, 4, out);
    const float want[] = { 0, 0, 75, -75, 150, -150, 200, -200 };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], want[i], 1e-3) << i;
}

// A clip with noise removal sounds from its denoised copy when the cache holds one, and from its
// source when it does not.
TEST(ExportAudioMix, DenoisedClipsSoundFromTheirDenoisedCopy)
{
    test::TempDir dir;
    core::audio::denoise::AudioDenoiseCache denoised(dir.path());
    ExportConfig c;
    c.audioSampleRate = kRate;
    c.audioChannels = 2;
    c.denoiseCache = &denoised;
    c.segments.push_back(sound("a", 0, 500000));
    c.segments[0].denoiseEnabled = true;
    c.segments[0].denoiseLevel = 2;
    // The denoised copy is keyed by the source file's size and time: the file must exist.
    c.segments[0].sourcePath = (dir.path() / "a.mp3").string();
    std::ofstream(c.segments[0].sourcePath) << "source";
    SignalCache cache;

    // Nothing denoised yet: the source itself.
    std::vector<std::int16_t> mixed = mixAll(c, cache, kRate / 2);
    ASSERT_EQ(mixed.size(), std::size_t(kRate));
    EXPECT_EQ(mixed[2 * 1000], ramp(1000));

    {
        const auto writer = denoised.openWriter(c.segments[0].sourcePath, denoiseModeFromInt(2));
        ASSERT_TRUE(writer && writer->isOpen());
        AudioPcmS16 chunk;
        chunk.sampleRate = kRate;
        chunk.channels = 2;
        chunk.samples.assign(std::size_t(2 * kRate), std::int16_t(1234));
        ASSERT_TRUE(writer->append(chunk));
        ASSERT_TRUE(writer->finish());
    }
    mixed = mixAll(c, cache, kRate / 2);
    ASSERT_EQ(mixed.size(), std::size_t(kRate));
    int off = 0;
    for (std::size_t i = 0; i < mixed.size(); i += 2)
        off += std::abs(mixed[i] - 1234) > 1;
    EXPECT_EQ(off, 0) << "every sample comes from the denoised copy";
}

} // namespace
} // namespace kx

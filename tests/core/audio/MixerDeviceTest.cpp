// The output device through SDL's alsa (no card), dummy and disk drivers.
#include "AudioTestSupport.h"
#include "core/audio/AudioGainEnvelopes.h"
#include "core/audio/AudioMixer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace kx {
namespace {

using namespace std::chrono_literals;

// Selects an SDL audio driver for the test and shuts SDL's audio down afterwards.
struct SdlDriver {
    explicit SdlDriver(const char* driver)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~SdlDriver() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

CompositionSourceFn sourceOf(std::vector<CompositionLayer> layers, TransitionWindow transition = {})
{
    return [layers = std::move(layers), transition](std::int64_t t) {
        CompositionFrame f;
        f.timeUs = t;
        for (const auto& l : layers)
            if (l.containsTime(t))
                f.layers.push_back(l);
        if (transition.contains(t)) {
            f.transition = transition;
            f.transition.active = true;
        }
        return f;
    };
}

template <typename Pred> bool waitFor(Pred pred, std::chrono::milliseconds timeout = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(MixerDevice, NoCardRunsSilentOnTheWallClock)
{
    SdlDriver driver("alsa");
    test::LogCapture logs;
    AudioMixer mixer;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(mixer.openOutputDevice(48000, 2), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
    EXPECT_FALSE(mixer.hasOutputDevice());
    EXPECT_EQ(mixer.outputSampleRate(), 0);
    EXPECT_EQ(logs.count(spdlog::level::warn,
                  "AudioMixer: no audio output device; running silent (fallback clock will drive playback)"),
        1);
    mixer.setSteadyClock(&test::fakeSteadyClock);
    mixer.setPaused(false);
    test::fakeSteadyNow() += 70'000;
    EXPECT_EQ(mixer.clockUs(), 70'000);
}

TEST(MixerDevice, OpenStaysSilentUntilTheFirstResume)
{
    SdlDriver driver("dummy");
    test::LogCapture logs;
    AudioMixer mixer;
    ASSERT_EQ(mixer.openOutputDevice(48000, 2), 0);
    EXPECT_TRUE(mixer.hasOutputDevice());
    EXPECT_EQ(mixer.outputSampleRate(), 48000);
    EXPECT_EQ(mixer.outputChannels(), 2);
    EXPECT_TRUE(logs.contains("AudioMixer: SDL device opened sr=48000 ch=2 bufFrames=1024"));
    EXPECT_TRUE(mixer.isOutputDeviceActive()); // open, paused at SDL level
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(mixer.deliveredPositionUs(), 0);
    mixer.setPaused(false);
    EXPECT_TRUE(waitFor([&] { return mixer.deliveredPositionUs() > 0; }));
    mixer.closeOutputDevice();
    EXPECT_FALSE(mixer.hasOutputDevice());
    EXPECT_TRUE(logs.contains("AudioMixer: SDL device closed"));
    logs.clear();
    mixer.closeOutputDevice();
    EXPECT_FALSE(logs.contains("closed"));
}

// The device is started once and then stopped at SDL level, so the test drives the render itself.
struct DrivenDevice : ::testing::Test {
    SdlDriver driver { "dummy" };
    AudioMixer mixer;
    std::string tone = test::wavTone(440.0, 3.0);

    void SetUp() override
    {
        ASSERT_EQ(mixer.openOutputDevice(48000, 2), 0);
        mixer.setCompositionSource(sourceOf({ test::audioLayer(tone, 0, 3'000'000, 0, "A") }));
        mixer.setPaused(false);
        SDL_PauseAudioDevice(mixer.outputDeviceId(), 1); // no callback runs after this returns
        mixer.setPaused(true); // re-arm the resume fade a callback may have used up
        mixer.setPaused(false);
        mixer.resetClock(0);
    }
    void TearDown() override { mixer.closeOutputDevice(); }

    std::vector<std::int16_t> reference(std::int64_t sourceUs)
    {
        auto reader = test::openAudioReader(tone);
        AudioPcmS16 b;
        EXPECT_EQ(reader->readAudioPcmAt(sourceUs, 1024, b), 0);
        return b.samples;
    }
};

TEST_F(DrivenDevice, ResumeFadesInOverEightMilliseconds)
{
    std::vector<std::int16_t> out;
    mixer.sampleAudio(256, &out);
    auto ref = reference(0);
    EXPECT_EQ(out[0], 0);
    std::int32_t total = 384;
    std::int32_t remaining = 384;
    std::vector<std::int16_t> expected(ref.begin(), ref.begin() + 512);
    applyResumeRamp(expected.data(), 256, 2, total, remaining);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(mixer.rampCounters().resumeRemaining, 128);
}

TEST_F(DrivenDevice, PauseRendersOneFadedBufferThenSilenceAndHoldsTheClock)
{
    std::vector<std::int16_t> out;
    mixer.sampleAudio(1024, &out); // consumes the resume ramp
    mixer.resetClock(1'000'000);
    mixer.setPaused(true);
    mixer.sampleAudio(1024, &out);
    std::vector<std::int16_t> expected = reference(1'000'000);
    applyPauseFadeOut(expected.data(), 1024, 2, 384);
    EXPECT_EQ(out, expected);
    EXPECT_NE(out[2], 0);
    EXPECT_EQ(mixer.deliveredPositionUs(), 1'000'000);
    for (int i = 0; i < 3; ++i) {
        mixer.sampleAudio(1024, &out);
        EXPECT_EQ(out, std::vector<std::int16_t>(2048, 0));
    }
    EXPECT_EQ(mixer.deliveredPositionUs(), 1'000'000);
    EXPECT_EQ(mixer.clockUs(), 1'000'000);
}

TEST_F(DrivenDevice, StalledDeviceHandsTheClockToTheSteadyAnchor)
{
    mixer.setSteadyClock(&test::fakeSteadyClock);
    mixer.setPaused(true);
    mixer.setPaused(false); // running, callbacks expected from now
    std::vector<std::int16_t> out;
    mixer.sampleAudio(1024, &out);
    const std::int64_t delivered = mixer.deliveredPositionUs();
    EXPECT_EQ(mixer.clockUs(), delivered);
    test::fakeSteadyNow() += 10'000;
    EXPECT_EQ(mixer.clockUs(), delivered + 10'000); // extrapolated, capped at one buffer
    test::fakeSteadyNow() += 100'000;
    EXPECT_EQ(mixer.clockUs(), delivered + 21'333);
    test::fakeSteadyNow() += 150'000; // 260 ms since the last callback
    const std::int64_t anchored = mixer.clockUs();
    EXPECT_EQ(anchored, delivered + 21'333); // never back: the anchor starts at the delivered position
    test::fakeSteadyNow() += 100'000;
    EXPECT_EQ(mixer.clockUs(), delivered + 100'000 > anchored ? delivered + 100'000 : anchored);
}

TEST_F(DrivenDevice, CallbackFillsPartialFramesWithZerosAndChannelsZeroWithSilence)
{
    std::vector<std::uint8_t> stream(4 * 100 + 3, 0xAB);
    mixer.sampleAudioForDevice(stream.data(), static_cast<int>(stream.size()));
    EXPECT_EQ(mixer.deliveredPositionUs(), 100 * 1000000LL / 48000);
    for (std::size_t i = 400; i < stream.size(); ++i)
        EXPECT_EQ(stream[i], 0) << i;
}

TEST(MixerDeviceDisk, CrossFadeThroughTheDiskDriverMatchesTheMixComputedHere)
{
    test::TempDir dir;
    const std::string outFile = (dir.path() / "out.raw").string();
    setenv("SDL_DISKAUDIOFILE", outFile.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    SdlDriver driver("disk");

    const std::string a = test::wavTone(440.0, 2.0);
    const std::string b = test::wavTone(660.0, 2.0);
    CompositionLayer la = test::audioLayer(a, 0, 1'500'000, 0, "A");
    CompositionLayer lb = test::audioLayer(b, 1'000'000, 3'000'000, 0, "B");
    la.declickOut = true;
    lb.declickIn = true;
    TransitionWindow tw;
    tw.type = 1;
    tw.mode = 0;
    tw.startUs = 1'000'000;
    tw.endUs = 1'500'000;
    tw.outgoingUuid = "A";
    tw.incomingUuid = "B";
    tw.outgoing = la;
    tw.incoming = lb;

    AudioMixer mixer;
    ASSERT_EQ(mixer.openOutputDevice(48000, 2), 0);
    mixer.setCompositionSource(sourceOf({ la, lb }, tw));
    mixer.setPaused(false);
    ASSERT_TRUE(waitFor([&] { return mixer.deliveredPositionUs() >= 2'000'000; }, 30000ms));
    mixer.closeOutputDevice();

    std::ifstream in(outFile, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t bufferBytes = 1024 * 4;
    // The driver writes silence while the device is paused at SDL level: skip it.
    std::size_t lead = 0;
    while ((lead + 1) * bufferBytes <= bytes.size()
        && std::all_of(bytes.begin() + lead * bufferBytes, bytes.begin() + (lead + 1) * bufferBytes,
            [](char c) { return c == 0; }))
        ++lead;
    bytes.erase(bytes.begin(), bytes.begin() + lead * bufferBytes);
    const std::size_t buffers = bytes.size() / bufferBytes;
    ASSERT_GE(buffers, 94u); // 2 s of audio

    // The same mix computed here: readers of their own, the same windows, the frame's transition.
    auto ra = test::openAudioReader(a);
    auto rb = test::openAudioReader(b);
    AudioReaderFn reader
        = [&](const std::string& path, std::int64_t us, std::int32_t n, std::int32_t, std::int32_t, std::int32_t,
              AudioPcmS16* out) { return (path == a ? ra : rb)->readAudioPcmAt(us, n, *out); };
    const auto source = sourceOf({ la, lb }, tw);
    std::int32_t rampTotal = 384;
    std::int32_t rampRemaining = 384;
    int compared = 0;
    for (std::size_t k = 0; k < 94; ++k) {
        const std::int64_t T = static_cast<std::int64_t>(k) * 21333;
        const CompositionFrame f0 = source(T);
        const CompositionFrame f1 = source(T + 21333 - 1);
        std::vector<const CompositionLayer*> layers;
        for (const auto& l : f0.layers)
            layers.push_back(&l);
        for (const auto& l : f1.layers)
            if (std::none_of(
                    f0.layers.begin(), f0.layers.end(), [&](const CompositionLayer& x) { return x.uuid == l.uuid; }))
                layers.push_back(&l);
        std::vector<std::int16_t> expected;
        AudioMixer::mixLayers(layers, T, 1024, 48000, 2, reader, &expected, nullptr, nullptr, nullptr,
            f0.transition.active ? &f0.transition : nullptr);
        applyResumeRamp(expected.data(), 1024, 2, rampTotal, rampRemaining);
        const auto* got = reinterpret_cast<const std::int16_t*>(bytes.data() + k * bufferBytes);
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "buffer " << k << " sample " << i;
        ++compared;
    }
    EXPECT_EQ(compared, 94);
    // The dip: silence at the transition's half-way point, both tones around it.
    const std::size_t mid = static_cast<std::size_t>(1'250'000LL * 48000 / 1000000) * 2;
    const auto* all = reinterpret_cast<const std::int16_t*>(bytes.data());
    EXPECT_LT(std::abs(all[mid]), 200);
}

} // namespace
} // namespace kx

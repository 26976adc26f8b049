// The denoiser's block timing, timestamps, sample conversion and library calls, with the stand-in
// library and in passthrough.
#include "core/audio/denoise/DeepFilterDenoiser.h"
#include "core/audio/denoise/DenoiseMode.h"

#include "FakeDf.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using kx::core::audio::denoise::DeepFilterDenoiser;
namespace dn = kx::core::audio::denoise;

kx::AudioPcmS16 chunk(int frames, std::int64_t startUs, std::int16_t left = 1000, std::int16_t right = 3000)
{
    kx::AudioPcmS16 c;
    c.sampleRate = 48000;
    c.channels = 2;
    c.startUs = startUs;
    for (int i = 0; i < frames; ++i) {
        c.samples.push_back(left);
        c.samples.push_back(right);
    }
    return c;
}

struct OverrideGuard {
    ~OverrideGuard() { dn::setPostFilterBetaOverride(-1.0f); }
};

TEST(DeepFilterDenoiserTest, PassthroughCollectsBlocksOf480AndStampsFromTheFirstChunk)
{
    kx::test::LogCapture log;
    DeepFilterDenoiser denoiser("", 1);
    EXPECT_FALSE(denoiser.isLoaded());
    EXPECT_EQ(denoiser.frameLength(), 480);
    EXPECT_TRUE(log.contains("DeepFilterDenoiser: empty model path; entering passthrough mode."));

    kx::AudioPcmS16 out;
    out.startUs = -7;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(denoiser.process(chunk(100, 5000 + i * 999999), out));
        EXPECT_TRUE(out.samples.empty());
        EXPECT_EQ(out.startUs, -7); // untouched while nothing comes out
    }
    ASSERT_TRUE(denoiser.process(chunk(100, 123), out));
    ASSERT_EQ(out.samples.size(), 960u);
    EXPECT_EQ(out.startUs, 5000);
    // Downmix (1000 + 3000) / 2, dual mono.
    EXPECT_EQ(out.samples[0], 2000);
    EXPECT_EQ(out.samples[1], 2000);

    // Non-contiguous input times do not matter: the next output follows 480 frames (10000 us) later.
    ASSERT_TRUE(denoiser.process(chunk(460, 0), out));
    EXPECT_EQ(out.samples.size(), 960u);
    EXPECT_EQ(out.startUs, 15000);

    // 20 frames pending: flush emits exactly those, stamped 25000.
    ASSERT_TRUE(denoiser.process(chunk(20, 0, -5, 6), out));
    EXPECT_TRUE(out.samples.empty());
    ASSERT_TRUE(denoiser.flush(out));
    ASSERT_EQ(out.samples.size(), 40u);
    EXPECT_EQ(out.startUs, 25000);
    for (std::size_t i = 0; i < out.samples.size(); i += 2)
        EXPECT_EQ(out.samples[i], out.samples[i + 1]);
    EXPECT_EQ(out.samples[0], 0); // (-5 + 6) / 2 = 0.5 -> ties to even: 0
    ASSERT_TRUE(denoiser.flush(out));
    EXPECT_TRUE(out.samples.empty());
    EXPECT_EQ(out.startUs, 25416); // 20 frames = 416.67 us, truncated
}

TEST(DeepFilterDenoiserTest, RejectsOtherFormatsWithoutChangingState)
{
    DeepFilterDenoiser denoiser("", 1);
    kx::AudioPcmS16 out;
    ASSERT_TRUE(denoiser.process(chunk(100, 777), out));
    kx::test::LogCapture log;
    for (const auto& [rate, channels] : { std::pair { 44100, 2 }, std::pair { 48000, 1 } }) {
        auto bad = chunk(480, 0);
        bad.sampleRate = rate;
        bad.channels = channels;
        out.sampleRate = 1;
        out.samples = { 1, 2, 3 };
        EXPECT_FALSE(denoiser.process(bad, out));
        EXPECT_EQ(out.sampleRate, 48000);
        EXPECT_EQ(out.channels, 2);
        EXPECT_TRUE(out.samples.empty());
    }
    EXPECT_EQ(log.count(spdlog::level::err, "unsupported format sr=44100 ch=2; expected 48000/2"), 1);
    EXPECT_EQ(log.count(spdlog::level::err, "unsupported format sr=48000 ch=1"), 1);
    ASSERT_TRUE(denoiser.process(chunk(380, 0), out));
    EXPECT_EQ(out.samples.size(), 960u); // the 100 frames before are still pending
    EXPECT_EQ(out.startUs, 777);
}

TEST(DeepFilterDenoiserTest, RunsTheLibraryWithItsBlockLengthAndParameters)
{
    OverrideGuard guard;
    kx::test::FakeDf fake;
    const auto api = fake.install();
    ASSERT_NE(api, nullptr);
    fake.setGain(0.5f);
    kx::test::TempDir tmp("kx-dfn");
    const std::string model = (tmp / "model.tar.gz").string();

    struct Case {
        int level;
        float atten;
    };
    for (const Case c : { Case { 0, 10.0f }, Case { 1, 15.0f }, Case { 2, 20.0f }, Case { 3, 30.0f }, Case { 7, 15.0f },
             Case { -1, 15.0f } }) {
        DeepFilterDenoiser denoiser(model, c.level);
        ASSERT_TRUE(denoiser.isLoaded());
        EXPECT_FLOAT_EQ(fake.lastAtten(), c.atten) << c.level;
        EXPECT_FLOAT_EQ(fake.lastBeta(), 0.02f);
    }
    EXPECT_EQ(fake.liveStates(), 0);
    EXPECT_EQ(kx::denoiseModeFromInt(7), 1);
    EXPECT_EQ(kx::denoiseModeFromInt(-1), 1);
    EXPECT_EQ(kx::denoiseModeFromInt(3), 3);

    DeepFilterDenoiser denoiser(model, 1);
    EXPECT_EQ(denoiser.frameLength(), 240);
    kx::AudioPcmS16 out;
    ASSERT_TRUE(denoiser.process(chunk(500, 40000), out));
    ASSERT_EQ(out.samples.size(), 960u); // two blocks of 240, 20 frames pending
    EXPECT_EQ(out.samples[0], 1000); // 2000 x 0.5
    EXPECT_EQ(out.startUs, 40000);
    ASSERT_TRUE(denoiser.flush(out));
    EXPECT_EQ(out.samples.size(), 40u);
    EXPECT_EQ(out.startUs, 50000);

    // Saturation: exactly +-1.0 and beyond.
    fake.setGain(2.0f);
    struct Sat {
        std::int16_t in;
        std::int16_t expected;
    };
    for (const Sat s :
        { Sat { 16384, 32767 }, Sat { -16384, -32768 }, Sat { 30000, 32767 }, Sat { -30000, -32768 }, Sat { 3, 6 } }) {
        DeepFilterDenoiser d(model, 1);
        ASSERT_TRUE(d.process(chunk(240, 0, s.in, s.in), out));
        EXPECT_EQ(out.samples[0], s.expected) << s.in;
    }
    fake.setGain(0.5f);

    // The override: clamped, reset by negatives and NaN, and read at construction.
    EXPECT_FLOAT_EQ(dn::setPostFilterBetaOverride(0.2f), 0.05f);
    DeepFilterDenoiser strong(model, 1);
    EXPECT_FLOAT_EQ(fake.lastBeta(), 0.05f);
    EXPECT_FLOAT_EQ(strong.postFilterBeta(), 0.05f);
    EXPECT_FLOAT_EQ(dn::setPostFilterBetaOverride(-0.5f), -1.0f);
    EXPECT_FLOAT_EQ(dn::postFilterBetaOverride(), -1.0f);
    EXPECT_FLOAT_EQ(dn::setPostFilterBetaOverride(std::numeric_limits<float>::quiet_NaN()), -1.0f);
    DeepFilterDenoiser plain(model, 1);
    EXPECT_FLOAT_EQ(fake.lastBeta(), 0.02f);

    kx::test::LogCapture log;
    DeepFilterDenoiser rejected((tmp / "reject.tar.gz").string(), 1);
    EXPECT_FALSE(rejected.isLoaded());
    EXPECT_EQ(rejected.frameLength(), 480);
    EXPECT_TRUE(log.contains("DeepFilterDenoiser: df_create failed for '"));

    // Without a library every denoiser passes through.
    DeepFilterDenoiser noLibrary(model, 1, nullptr);
    EXPECT_FALSE(noLibrary.isLoaded());
    ASSERT_TRUE(noLibrary.process(chunk(480, 0), out));
    EXPECT_EQ(out.samples[0], 2000);
}

TEST(DeepFilterDenoiserTest, ModelSearchPrefersTheEnvironmentThenTheProgramFolders)
{
    kx::test::TempDir tmp("kx-dfn-model");
    const auto app = tmp.path() / "bin";
    std::filesystem::create_directories(app);
    const char* previous = std::getenv("KX_DFN3_MODEL_PATH");
    const std::string saved = previous ? previous : "";
    qunsetenv("KX_DFN3_MODEL_PATH");

    kx::test::LogCapture log;
    EXPECT_TRUE(dn::doFindDfn3ModelTarball(app.string()).empty());
    EXPECT_TRUE(log.contains("denoise: DFN3 model not found. Expected " + app.string()
        + "/models/deepfilter_onnx.tar.gz or set KX_DFN3_MODEL_PATH."));

    std::filesystem::create_directories(tmp.path() / "models");
    kx::test::writeFile(tmp.path() / "models" / "deepfilter_onnx.tar.gz", "x");
    EXPECT_EQ(dn::doFindDfn3ModelTarball(app.string()), tmp.path() / "models" / "deepfilter_onnx.tar.gz");
    std::filesystem::create_directories(app / "models");
    kx::test::writeFile(app / "models" / "deepfilter_onnx.tar.gz", "x");
    EXPECT_EQ(dn::doFindDfn3ModelTarball(app.string()), app / "models" / "deepfilter_onnx.tar.gz");

    // The environment wins, even naming a folder; a missing one is reported and skipped.
    qputenv("KX_DFN3_MODEL_PATH", QByteArray(tmp.path().string().c_str()));
    EXPECT_EQ(dn::doFindDfn3ModelTarball(app.string()), tmp.path());
    qputenv("KX_DFN3_MODEL_PATH", QByteArray((tmp.path() / "nope").string().c_str()));
    EXPECT_EQ(dn::doFindDfn3ModelTarball(app.string()), app / "models" / "deepfilter_onnx.tar.gz");
    EXPECT_TRUE(log.contains("denoise: KX_DFN3_MODEL_PATH set but missing: "));

    if (previous)
        qputenv("KX_DFN3_MODEL_PATH", QByteArray(saved.c_str()));
    else
        qunsetenv("KX_DFN3_MODEL_PATH");
}

} // namespace

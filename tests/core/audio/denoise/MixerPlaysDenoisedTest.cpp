// Noise removal end to end: the background job fills the cache with the stand-in network (output =
// input x 0.5), and the mixer then plays that cache for a layer with noise removal on, the raw
// source for the same layer with it off.
#include "core/audio/AudioMixer.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/denoise/AudioDenoiseJob.h"
#include "core/audio/denoise/DeepFilterDenoiser.h"

#include "FakeDf.h"
#include "core/media/MediaSourceReader.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace dn = kx::core::audio::denoise;

constexpr int kFrames = 1024;

// The model search runs once per process: point it at a stand-in file before the first job.
void ensureModel()
{
    static const fs::path model = [] {
        const auto path = fs::temp_directory_path() / "kx-test-dfn3-model.tar.gz";
        kx::test::writeFile(path, "stand-in model");
        qputenv("KX_DFN3_MODEL_PATH", QByteArray(path.string().c_str()));
        return dn::findDfn3ModelTarball();
    }();
    ASSERT_FALSE(model.empty());
}

// Runs the job to its end on Qt's pool; true when it finished well.
bool runJob(dn::AudioDenoiseJob& job)
{
    bool finished = false;
    bool ok = false;
    QObject::connect(&job, &dn::AudioDenoiseJob::finished, [&](const QString&, bool result) {
        finished = true;
        ok = result;
    });
    job.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return finished && ok;
}

// The source's own samples at sourceUs, read as the mixer's private readers do.
std::vector<std::int16_t> rawSamples(const std::string& path, std::int64_t sourceUs)
{
    kx::MediaSourceReader reader;
    reader.setAudioOnly(true);
    reader.setAudioOutputFormat(48000, 2);
    EXPECT_EQ(reader.open(path), 0);
    kx::AudioPcmS16 block;
    EXPECT_EQ(reader.readAudioPcmAt(sourceUs, kFrames, block), 0);
    return block.samples;
}

TEST(MixerPlaysDenoised, TheJobsCacheIsPlayedForTheLayerAndTheRawSourceWithoutIt)
{
    ensureModel();
    kx::test::FakeDf fake;
    ASSERT_NE(fake.install(), nullptr);
    fake.setGain(0.5f);
    fake.setDelayMs(0);

    kx::test::TempDir tmp { "kx-mixer-denoise" };
    kx::test::ClipSpec spec;
    spec.video = false;
    spec.audioCodec = "pcm_s16le";
    spec.container = "wav";
    spec.durationSec = 1.0;
    spec.toneHz = 330.0;
    const fs::path source = tmp.path() / "voice.wav";
    fs::copy_file(kx::test::makeClip(spec), source);

    dn::AudioDenoiseCache cache(tmp.path() / "cache");
    {
        dn::AudioDenoiseJob job(source.string(), 2, &cache, {});
        ASSERT_TRUE(runJob(job));
    }
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(cache.has(source.string(), 2));

    kx::CompositionLayer layer;
    layer.kind = kx::layer_kind::Audio;
    layer.sourcePath = source.string();
    layer.uuid = "voice";
    layer.startUs = 0;
    layer.endUs = 1'000'000;
    layer.sourceInUs = 0;
    layer.sourceOutUs = 1'000'000;
    layer.declickIn = layer.declickOut = false;
    layer.denoiseEnabled = true;
    layer.denoiseLevel = 2;

    kx::AudioMixer mixer;
    mixer.setDenoiseCache(&cache);
    mixer.setCompositionSource([&layer](std::int64_t t) {
        kx::CompositionFrame f;
        f.timeUs = t;
        f.layers.push_back(layer);
        return f;
    });
    mixer.resetClock(250'000);
    std::vector<std::int16_t> denoised;
    mixer.sampleAudio(kFrames, &denoised);

    // The stand-in halves the (dual-mono) downmix of the identical channels.
    const auto raw = rawSamples(source.string(), 250'000);
    ASSERT_EQ(denoised.size(), raw.size());
    int loud = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        ASSERT_NEAR(denoised[i], raw[i] * 0.5, 1.0) << i;
        loud += std::abs(raw[i]) > 1000;
    }
    EXPECT_GT(loud, 100);

    layer.denoiseEnabled = false;
    mixer.resetClock(250'000);
    std::vector<std::int16_t> dry;
    mixer.sampleAudio(kFrames, &dry);
    EXPECT_EQ(dry, raw);
}

} // namespace

// The background denoise job with the stand-in network library: signal order and progress, the cache
// file it leaves, cancellation, the sidecar round trip and its failure paths.
#include "core/audio/denoise/AudioDenoiseJob.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/denoise/DeepFilterDenoiser.h"
#include "core/audio/denoise/DenoiseSidecar.h"

#include "FakeDf.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace dn = kx::core::audio::denoise;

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

std::string toneWithNoise(double seconds, int sampleRate = 48000, int channels = 2)
{
    kx::test::ClipSpec spec;
    spec.video = false;
    spec.audioCodec = "pcm_s16le";
    spec.container = "wav";
    spec.durationSec = seconds;
    spec.sampleRate = sampleRate;
    spec.channels = channels;
    spec.extraArgs = { "-af", "aeval=val(0)*0.5+0.05*(2*random(0)-1):c=same" };
    return kx::test::makeClip(spec).string();
}

// What the job's signals said, in order ("S", "P<n>", "F1" / "F0").
struct Recorder {
    std::vector<std::string> events;
    bool finished = false;
    bool ok = false;

    void attach(dn::AudioDenoiseJob& job)
    {
        QObject::connect(&job, &dn::AudioDenoiseJob::started, [this](const QString&) { events.push_back("S"); });
        QObject::connect(&job, &dn::AudioDenoiseJob::progress,
            [this](const QString&, int p) { events.push_back("P" + std::to_string(p)); });
        QObject::connect(&job, &dn::AudioDenoiseJob::finished, [this](const QString&, bool result) {
            events.push_back(result ? "F1" : "F0");
            finished = true;
            ok = result;
        });
    }

    bool wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return finished;
    }
};

class AudioDenoiseJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureModel();
        api = fake.install();
        ASSERT_NE(api, nullptr);
        fake.setGain(0.5f);
        fake.setDelayMs(0);
    }
    void TearDown() override
    {
        fake.setDelayMs(0);
        QThreadPool::globalInstance()->waitForDone();
    }

    kx::test::FakeDf fake;
    std::shared_ptr<const dn::DfApi> api;
    kx::test::TempDir tmp { "kx-denoise-job" };
    dn::AudioDenoiseCache cache { tmp.path() / "cache" };

    // The source copied into the temp folder, so that its cache entry is this test's own.
    std::string copySource(const std::string& fixture, const std::string& name)
    {
        const auto path = tmp.path() / name;
        fs::create_directories(path.parent_path());
        fs::copy_file(fixture, path);
        return path.string();
    }

    bool noPartials() const
    {
        for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
            if (e.path().string().find(".partial") != std::string::npos)
                return false;
        return true;
    }
};

TEST_F(AudioDenoiseJobTest, OneSecondSourceReportsProgressAndFillsSixChunks)
{
    const std::string source = copySource(toneWithNoise(1.0), "one.wav");
    dn::AudioDenoiseJob job(source, 1, &cache, {});
    Recorder rec;
    rec.attach(job);
    job.start();
    job.start(); // a second start does nothing
    ASSERT_TRUE(rec.wait());
    EXPECT_EQ(rec.events, (std::vector<std::string> { "S", "P20", "P40", "P60", "P80", "P99", "P100", "F1" }));

    const auto pcm = cache.pathFor(source, 1);
    ASSERT_TRUE(fs::exists(pcm));
    EXPECT_EQ(fs::file_size(pcm), 6u * 9600u * 4u);
    kx::AudioPcmS16 out;
    ASSERT_TRUE(cache.readPcmAt(source, 1, 0, 6 * 9600, 48000, 2, out));
    // Dual mono, half the downmix (the stand-in's gain), and the last chunk silent.
    bool sound = false;
    for (std::size_t f = 0; f < 5 * 9600; ++f) {
        ASSERT_EQ(out.samples[2 * f], out.samples[2 * f + 1]) << f;
        sound = sound || out.samples[2 * f] != 0;
    }
    EXPECT_TRUE(sound);
    for (std::size_t i = 2 * 5 * 9600; i < out.samples.size(); ++i)
        ASSERT_EQ(out.samples[i], 0) << i;
    EXPECT_TRUE(noPartials());
}

TEST_F(AudioDenoiseJobTest, OtherRatesAndMonoSourcesAreResampledByTheReader)
{
    const std::string source = copySource(toneWithNoise(0.5, 44100, 1), "mono44.wav");
    dn::AudioDenoiseJob job(source, 2, &cache, {});
    Recorder rec;
    rec.attach(job);
    job.start();
    ASSERT_TRUE(rec.wait());
    EXPECT_TRUE(rec.ok);
    EXPECT_TRUE(cache.has(source, 2));
}

TEST_F(AudioDenoiseJobTest, CancelRightAfterStartLeavesNoCacheFile)
{
    fake.setDelayMs(5); // 40 blocks per chunk: the job is still in its first chunk when cancelled
    const std::string source = copySource(toneWithNoise(1.0), "cancel.wav");
    kx::test::LogCapture log;
    dn::AudioDenoiseJob job(source, 1, &cache, {});
    Recorder rec;
    rec.attach(job);
    job.cancel(); // before start: nothing
    job.start();
    job.cancel();
    ASSERT_TRUE(rec.wait());
    EXPECT_EQ(rec.events.front(), "S");
    EXPECT_EQ(rec.events.back(), "F0");
    EXPECT_TRUE(log.contains("AudioDenoiseJob: canceled for " + source));
    EXPECT_FALSE(cache.has(source, 1));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(noPartials());
}

TEST_F(AudioDenoiseJobTest, StartWithoutCacheFinishesAtOnce)
{
    kx::test::LogCapture log;
    dn::AudioDenoiseJob job("/nowhere.wav", 1, nullptr, {});
    Recorder rec;
    rec.attach(job);
    job.start();
    EXPECT_EQ(rec.events, (std::vector<std::string> { "F0" })); // synchronously
    EXPECT_TRUE(log.contains("AudioDenoiseJob::start: null cache pointer"));
}

TEST_F(AudioDenoiseJobTest, UnusableSourcesAndCachesFailWithTheirMessage)
{
    kx::test::writeFile(tmp / "text.wav", "not audio at all");
    kx::test::ClipSpec silentVideo;
    silentVideo.audio = false;
    silentVideo.durationSec = 0.5;
    const std::string videoOnly = copySource(kx::test::makeClip(silentVideo).string(), "silent.mp4");
    kx::test::writeFile(tmp / "blocker", "x");
    const dn::AudioDenoiseCache unreachable(tmp.path() / "blocker" / "cache");
    const std::string good = copySource(toneWithNoise(0.2), "good.wav");

    struct Case {
        std::string source;
        const dn::AudioDenoiseCache* cache;
        std::string message;
    };
    const Case cases[] = {
        { (tmp / "text.wav").string(), &cache, "AudioDenoiseJob: MediaSourceReader::open failed for '" },
        { videoOnly, &cache, "has no audio stream; nothing to denoise." },
        { good, &unreachable, "AudioDenoiseJob: cache writer open failed for '" },
    };
    for (const auto& c : cases) {
        kx::test::LogCapture log;
        dn::AudioDenoiseJob job(c.source, 1, c.cache, {});
        Recorder rec;
        rec.attach(job);
        job.start();
        ASSERT_TRUE(rec.wait());
        EXPECT_EQ(rec.events, (std::vector<std::string> { "S", "F0" })) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.dump();
    }
    EXPECT_TRUE(noPartials());
}

TEST_F(AudioDenoiseJobTest, SidecarIsWrittenAfterARunAndDecodedInsteadOfTheNetworkNextTime)
{
    const std::string source = copySource(toneWithNoise(1.0), "talk.wav");
    const auto sidecar = dn::sidecarPathFor((tmp.path() / "project").string(), source, 1);
    {
        dn::AudioDenoiseJob job(source, 1, &cache, sidecar);
        Recorder rec;
        rec.attach(job);
        job.start();
        ASSERT_TRUE(rec.wait());
        ASSERT_TRUE(rec.ok);
    }
    ASSERT_TRUE(fs::exists(sidecar));
    fs::remove(cache.pathFor(source, 1));

    fake.setGain(0.0f); // a network run now would give silence
    kx::test::LogCapture log;
    dn::AudioDenoiseJob job(source, 1, &cache, sidecar);
    Recorder rec;
    rec.attach(job);
    job.start();
    ASSERT_TRUE(rec.wait());
    EXPECT_EQ(rec.events, (std::vector<std::string> { "S", "P100", "F1" }));
    EXPECT_TRUE(log.contains("AudioDenoiseJob: sidecar fast-path done for '" + source + "' (skipped AI denoise)"));
    kx::AudioPcmS16 out;
    ASSERT_TRUE(cache.readPcmAt(source, 1, 500000, 480, 48000, 2, out));
    int loud = 0;
    for (auto s : out.samples)
        loud += std::abs(s) > 100;
    EXPECT_GT(loud, 100); // decoded audio, not the silent network
    EXPECT_TRUE(noPartials());
}

TEST_F(AudioDenoiseJobTest, SidecarOfAnotherLengthOrNotAudioFallsBackToTheNetwork)
{
    // Same stem, same level, another source: the sidecar name is shared but the audio is not this one's.
    const std::string longSource = copySource(toneWithNoise(2.0), "a/take.wav");
    (void)longSource;
    const std::string shortSource = copySource(toneWithNoise(0.6), "b/take.wav");
    const auto sidecar = dn::sidecarPathFor((tmp.path() / "project").string(), shortSource, 1);
    fs::create_directories(sidecar.parent_path());
    {
        auto writer = cache.openWriter(longSource, 1);
        ASSERT_TRUE(writer->append(kx::AudioPcmS16 { 48000, 2, 0, std::vector<std::int16_t>(2 * 48000 * 2, 3000) }));
        ASSERT_TRUE(writer->finish());
        ASSERT_TRUE(dn::writeDenoiseSidecarM4a(cache.pathFor(longSource, 1), sidecar));
    }
    {
        kx::test::LogCapture log;
        dn::AudioDenoiseJob jobWithSidecar(shortSource, 1, &cache, sidecar);
        Recorder rec;
        rec.attach(jobWithSidecar);
        jobWithSidecar.start();
        ASSERT_TRUE(rec.wait());
        EXPECT_TRUE(rec.ok);
        EXPECT_TRUE(log.contains("it belongs to another source")) << log.dump();
        EXPECT_FALSE(log.contains("sidecar fast-path done"));
        EXPECT_EQ(fs::file_size(cache.pathFor(shortSource, 1)), 4u * 9600u * 4u); // 0.6 s: four chunks
    }
    {
        const std::string other = copySource(toneWithNoise(0.2), "junk.wav");
        const auto junk = tmp.path() / "project" / "Denoise" / "junk_1_highPassOff_denoised.m4a";
        kx::test::writeFile(junk, "this is not audio");
        kx::test::LogCapture log;
        dn::AudioDenoiseJob job(other, 1, &cache, junk);
        Recorder rec;
        rec.attach(job);
        job.start();
        ASSERT_TRUE(rec.wait());
        EXPECT_TRUE(rec.ok);
        EXPECT_TRUE(log.contains("AudioDenoiseJob: sidecar fast-path: cannot open '")) << log.dump();
    }
}

TEST_F(AudioDenoiseJobTest, DestroyingAJobStuckInTheNetworkGivesUpAfterTheBound)
{
    fake.setDelayMs(1500);
    const std::string source = copySource(toneWithNoise(0.4), "stuck.wav");
    kx::test::LogCapture log;
    {
        dn::AudioDenoiseJob job(source, 1, &cache, {});
        job.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let the worker enter the network
    }
    EXPECT_TRUE(log.contains("still running after 1000 ms")) << log.dump();
    fake.setDelayMs(0);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(cache.has(source, 1));
    EXPECT_TRUE(noPartials());
}

} // namespace

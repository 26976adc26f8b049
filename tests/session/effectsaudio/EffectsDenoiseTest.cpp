// Noise removal of slices and music items over a real session: the setting, the background job
// and its sidecar, cancellation, failure and project close.
#include "session/core/SessionFixture.h"

#include "core/audio/AudioMixer.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/denoise/FakeDf.h"
#include "session/EffectsController.h"
#include "session/PlaybackController.h"
#include "session/SessionDenoiseJobs.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <cmath>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// The job looks for its model once per process: a stand-in file selects the pass-through engine.
void ensureModel()
{
    static const bool once = [] {
        const auto path = fs::temp_directory_path() / "kx-test-dfn3-model.tar.gz";
        writeFile(path, "stand-in model");
        qputenv("KX_DFN3_MODEL_PATH", QByteArray(path.string().c_str()));
        return true;
    }();
    (void)once;
}

std::string speechLikeTone()
{
    ClipSpec spec;
    spec.video = false;
    spec.audioCodec = "pcm_s16le";
    spec.container = "wav";
    spec.durationSec = 0.5;
    spec.extraArgs = { "-af", "aeval=val(0)*0.5+0.05*(2*random(0)-1):c=same" };
    return makeClip(spec).string();
}

class EffectsDenoiseTest : public SessionTest {
protected:
    TempDir cacheDir { "kx-denoise-cache" };
    FakeDf fake;
    std::string source;

    EffectsController& fx() { return *session->effectsController(); }
    SessionDenoiseJobs& jobs() { return *fx().denoiseJobs(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void SetUp() override
    {
        ensureModel();
        ASSERT_NE(fake.install(), nullptr);
        fake.setGain(0.5f);
        source = speechLikeTone();
        open([this](ProjectBuilder& b) {
            b.main({ 2 * kSecond });
            b.mainSlice(makePhotoSlice("p", 2 * kSecond, kSecond));
            b.music("a", 0, kSecond);
            b.page().videoTracks[0].items[0].mediaInfo.imagePath = source;
            b.page().audioTracks[0].items[0].path = source;
        });
        jobs().setCacheDir(cacheDir.path());
    }
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }
};

TEST_F(EffectsDenoiseTest, SidecarPathUsesTheNormalisedLevel)
{
    const fs::path p = SessionDenoiseJobs::sidecarPath("/proj", "/media/voice.mp4", 7);
    EXPECT_EQ(p.filename().string(), "voice_1_highPassOff_denoised.m4a");
    EXPECT_EQ(p.parent_path().filename().string(), "Denoise");
    EXPECT_TRUE(SessionDenoiseJobs::sidecarPath({}, "/media/voice.mp4", 2).empty());
}

TEST_F(EffectsDenoiseTest, SwitchingOnRunsAJobWhoseResultIsKept)
{
    QSignalSpy started(&jobs(), &SessionDenoiseJobs::jobStarted);
    QSignalSpy finished(&jobs(), &SessionDenoiseJobs::jobFinished);
    QSignalSpy sessionFinished(session.get(), &EditorSession::denoiseJobFinished);
    ASSERT_TRUE(fx().setSliceDenoise("m0", true, 2));
    EXPECT_TRUE(slice("m0").denoiseEnabled);
    EXPECT_EQ(slice("m0").denoiseLevel, 2);
    EXPECT_EQ(stack().undoText(), "Set Slice Denoise");
    EXPECT_TRUE(jobs().isInflight(QString::fromStdString(source)));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_GE(started.count(), 1);
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_EQ(sessionFinished.count(), 1);
    EXPECT_FALSE(jobs().isInflight(QString::fromStdString(source)));
    EXPECT_FALSE(jobs().hasPending(QString::fromStdString(source)));
    EXPECT_TRUE(jobs().cache()->has(source, 2));
    EXPECT_TRUE(slice("m0").denoiseEnabled);

    // Cached now: the music item with the same source and level starts no job.
    ASSERT_TRUE(fx().setMusicDenoise("a", true, 2));
    EXPECT_FALSE(jobs().isInflight(QString::fromStdString(source)));
    EXPECT_TRUE(fx().musicDenoise("a").value("enabled").toBool());
}

TEST_F(EffectsDenoiseTest, CancelPutsTheEarlierSettingBack)
{
    ASSERT_TRUE(fx().setSliceDenoise("m0", true, 3));
    ASSERT_TRUE(jobs().isInflight(QString::fromStdString(source)));
    QSignalSpy finished(&jobs(), &SessionDenoiseJobs::jobFinished);
    fx().cancelDenoiseJob(QString::fromStdString(source));
    EXPECT_FALSE(slice("m0").denoiseEnabled);
    EXPECT_FALSE(jobs().isInflight(QString::fromStdString(source)));
    // The cancelled job's late result is ignored.
    spin();
    EXPECT_EQ(finished.count(), 0);
    // Without a running job, cancel changes no setting.
    ASSERT_TRUE(fx().setSliceDenoise("m0", true, 3));
    jobs().cancelInflight(QString::fromStdString(source));
    fx().cancelDenoiseJob(QString::fromStdString(source));
    EXPECT_TRUE(slice("m0").denoiseEnabled);
}

TEST_F(EffectsDenoiseTest, AFailedJobRestoresAndReportsOnce)
{
    slice("m0").mediaInfo.imagePath = (cacheDir.path() / "missing.wav").string();
    QSignalSpy finished(&jobs(), &SessionDenoiseJobs::jobFinished);
    ASSERT_TRUE(fx().setSliceDenoise("m0", true, 1));
    ASSERT_TRUE(finished.wait(20000));
    spin();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    EXPECT_FALSE(slice("m0").denoiseEnabled);
    EXPECT_EQ(jobs().inflightCount(), 0);
}

TEST_F(EffectsDenoiseTest, OpeningSchedulesEveryEnabledItemOnce)
{
    slice("m0").denoiseEnabled = true;
    slice("m0").denoiseLevel = 2;
    session->findMusicItem("a")->denoiseEnabled = true;
    session->findMusicItem("a")->denoiseLevel = 2; // the same source and level: one job
    QSignalSpy finished(&jobs(), &SessionDenoiseJobs::jobFinished);
    EXPECT_EQ(fx().scheduleDenoiseForEnabledClips(), 2);
    EXPECT_EQ(jobs().inflightCount(), 1);
    ASSERT_TRUE(finished.wait(20000));
    spin();
    EXPECT_EQ(fx().scheduleDenoiseForEnabledClips(), 0); // cached now
}

// Playback plays what the job produced: the session hands the jobs' cache to its mixer, whose mix
// of the slice is then the stand-in network's output (the input at half level).
TEST_F(EffectsDenoiseTest, PlaybackPlaysTheDenoisedAudioThroughTheSessionsMixer)
{
    auto mixer = std::make_unique<AudioMixer>();
    session->playbackController()->setAudioMixer(mixer.get());
    mixer->setCompositionSource([this](std::int64_t t) { return session->composeFrameAtUs(t); });
    struct Restore {
        std::unique_ptr<EditorSession>& session;
        ~Restore()
        {
            if (session)
                session->playbackController()->setAudioMixer(nullptr);
        }
    } restore { session };

    QSignalSpy finished(&jobs(), &SessionDenoiseJobs::jobFinished);
    ASSERT_TRUE(fx().setSliceDenoise("m0", true, 2));
    EXPECT_EQ(mixer->denoiseCache(), jobs().cache());
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_TRUE(finished.at(0).at(1).toBool());
    spin();

    const auto rms = [&] {
        std::vector<std::int16_t> block;
        mixer->resetClock(200'000);
        mixer->sampleAudio(2048, &block);
        double sum = 0.0;
        for (std::int16_t v : block)
            sum += static_cast<double>(v) * v;
        return block.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(block.size()));
    };
    const double denoised = rms();
    slice("m0").denoiseEnabled = false;
    session->rebuildCompositionSnapshot();
    const double dry = rms();
    ASSERT_GT(dry, 100.0);
    EXPECT_NEAR(denoised / dry, 0.5, 0.05);

    // A new cache folder: the mixer reads from the new cache, never from the one that is gone.
    TempDir otherDir { "kx-denoise-cache-2" };
    jobs().setCacheDir(otherDir.path());
    EXPECT_EQ(mixer->denoiseCache(), jobs().cache());
    // The session going away takes its cache back from the mixer.
    session.reset();
    EXPECT_EQ(mixer->denoiseCache(), nullptr);
}

TEST_F(EffectsDenoiseTest, TheSharedMixerKeepsAnotherSessionsCache)
{
    AudioMixer& shared = AudioMixer::instance();
    ASSERT_TRUE(fx().setMusicDenoise("a", true, 2));
    EXPECT_EQ(shared.denoiseCache(), jobs().cache());
    // A second session hands over its own cache; the first one closing leaves it there.
    TempDir otherCache { "kx-denoise-cache-3" };
    auto second = std::make_unique<EditorSession>(nullptr);
    SessionDenoiseJobs& secondJobs = *second->effectsController()->denoiseJobs();
    secondJobs.setCacheDir(otherCache.path());
    secondJobs.handCacheToMixer();
    ASSERT_EQ(shared.denoiseCache(), secondJobs.cache());
    jobs().cancelAll();
    session.reset();
    EXPECT_EQ(shared.denoiseCache(), secondJobs.cache());
    second.reset();
    EXPECT_EQ(shared.denoiseCache(), nullptr);
}

TEST_F(EffectsDenoiseTest, ANewDenoiseOverrideReschedulesTheEnabledItems)
{
    session->findMusicItem("a")->denoiseEnabled = true;
    session->findMusicItem("a")->denoiseLevel = 3;
    ASSERT_FALSE(jobs().isInflight(QString::fromStdString(source)));
    session->onPostFilterBetaOverrideChanged();
    EXPECT_TRUE(jobs().isInflight(QString::fromStdString(source)));
}

TEST_F(EffectsDenoiseTest, RefusalsAndProjectClose)
{
    EXPECT_FALSE(fx().setSliceDenoise("p", true, 1)); // a photo has no audio
    EXPECT_FALSE(fx().setSliceDenoise("nope", true, 1));
    EXPECT_FALSE(fx().setMusicDenoise("nope", true, 1));
    EXPECT_FALSE(stack().canUndo());

    ASSERT_TRUE(fx().setMusicDenoise("a", true, 0));
    ASSERT_TRUE(jobs().isInflight(QString::fromStdString(source)));
    QSignalSpy finished(&jobs(), &SessionDenoiseJobs::jobFinished);
    session->closeProject();
    EXPECT_EQ(jobs().inflightCount(), 0);
    spin();
    EXPECT_EQ(finished.count(), 0);
}

} // namespace
} // namespace kx::test

#pragma once
// A session over a real project whose playback controller runs on a private mixer. Without a
// sound card (SDL's "alsa" driver on a machine without one) the mixer runs on its silent
// fallback clock, which follows the injected steady clock: every tick is deterministic.
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "core/audio/AudioMixer.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/PlaybackController.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace kx::test {

inline std::int64_t& fakeNowUs()
{
    static std::int64_t now = 1'000'000'000;
    return now;
}
inline std::int64_t fakeSteady()
{
    return fakeNowUs();
}

// Selects an SDL audio driver for the test's lifetime.
struct SdlAudioDriver {
    explicit SdlAudioDriver(const char* driver)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~SdlAudioDriver() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

// A video slice over a real file: [startUs, startUs + lengthUs) showing [beginUs, beginUs + lengthUs).
inline VideoSlice fileSlice(const std::string& uuid, const std::filesystem::path& file, std::int64_t startUs,
    std::int64_t beginUs, std::int64_t lengthUs, std::int64_t fileDurationUs)
{
    VideoSlice s = makeVideoSlice(uuid, startUs, lengthUs);
    s.beginUs = beginUs;
    s.endUs = beginUs + lengthUs;
    s.mediaInfo.imagePath = file.string();
    s.mediaInfo.durationUs = fileDurationUs;
    s.mediaInfo.fps = 25.0;
    s.mediaInfo.imageWidth = 320;
    s.mediaInfo.imageHeight = 240;
    return s;
}

class PlaybackTest : public ::testing::Test {
protected:
    explicit PlaybackTest(const char* driver = "alsa")
        : sdl(driver)
    {
    }

    SdlAudioDriver sdl;
    TempDir dir { "kx-playback" };
    AudioMixer mixer;
    std::unique_ptr<EditorSession> session = std::make_unique<EditorSession>(nullptr);

    PlaybackController& pc() { return *session->playbackController(); }
    Project& project() { return *session->project(); }

    void SetUp() override
    {
        // The cover preview's one PNG lives in the temporary folder: give each test its own, so
        // tests running side by side never read each other's picture.
        m_oldTmpDir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(dir.path().string()));
        fakeNowUs() = 1'000'000'000;
        mixer.setSteadyClock(&fakeSteady);
        pc().setAudioMixer(&mixer);
        pc().setSteadyClock(&fakeSteady);
    }
    void TearDown() override
    {
        pc().stop();
        pc().setAudioMixer(nullptr);
        if (m_oldTmpDir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmpDir);
    }
    QByteArray m_oldTmpDir;

    template <typename Fill> void open(Fill fill)
    {
        ASSERT_TRUE(createOpenProject(project(), dir.path()));
        ProjectBuilder b(project());
        fill(b);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
    }

    // One tick after `us` of fake time.
    void tick(std::int64_t us = 16000)
    {
        fakeNowUs() += us;
        pc().onPlaybackTick();
    }

    // Ticks until `pred` holds, letting real time pass for the pipelines' threads.
    template <typename Pred> bool tickUntil(Pred pred, int maxTicks = 400, std::int64_t fakeUs = 0)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QCoreApplication::processEvents();
            tick(fakeUs);
        }
        return pred();
    }
};

// Two generated files with sound: A (4 s) and B (3 s), 320x240 at 25 fps.
inline std::filesystem::path fileA()
{
    ClipSpec spec;
    spec.durationSec = 4.0;
    spec.gop = 25;
    spec.toneHz = 440.0;
    return makeClip(spec);
}
inline std::filesystem::path fileB()
{
    ClipSpec spec;
    spec.durationSec = 3.0;
    spec.gop = 25;
    spec.toneHz = 660.0;
    spec.videoSource = "smptebars";
    return makeClip(spec);
}

} // namespace kx::test

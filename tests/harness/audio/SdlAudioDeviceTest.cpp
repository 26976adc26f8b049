// Audio tests run without a sound card: SDL's dummy driver pulls the callback at the real rate,
// and its disk driver writes what the callback produced to a file.
#include "support/TempDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

struct Pull {
    std::atomic<int> frames { 0 };
};

void fill(void* user, Uint8* stream, int len)
{
    auto* pull = static_cast<Pull*>(user);
    auto* samples = reinterpret_cast<float*>(stream);
    const int count = len / static_cast<int>(sizeof(float));
    for (int i = 0; i < count; ++i)
        samples[i] = 0.25f;
    pull->frames += count / 2;
}

int runDevice(const char* driver, int milliseconds)
{
    if (SDL_AudioInit(driver) != 0)
        return -1;
    Pull pull;
    SDL_AudioSpec want {};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = fill;
    want.userdata = &pull;
    SDL_AudioSpec have {};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_AudioQuit();
        return -2;
    }
    SDL_PauseAudioDevice(device, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    SDL_CloseAudioDevice(device);
    SDL_AudioQuit();
    return pull.frames.load();
}

TEST(SdlAudio, DummyDriverPullsTheCallback)
{
    const int frames = runDevice("dummy", 300);
    ASSERT_GT(frames, 0) << SDL_GetError();
    // Paced like a real device: a few buffers in 300 ms, not thousands.
    EXPECT_LT(frames, 48000);
}

TEST(SdlAudio, DiskDriverWritesTheStream)
{
    kx::test::TempDir dir;
    const auto file = dir / "out.raw";
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const int frames = runDevice("disk", 200);
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_GT(frames, 0) << SDL_GetError();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GE(std::filesystem::file_size(file), sizeof(float) * 2 * 1024);
}

} // namespace

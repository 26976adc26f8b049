// Capture statistics fed buffer by buffer with a driven clock, and the device itself through
// SDL's dummy (silence), disk (a prepared file) and alsa (no device here) drivers.
#include "CaptureTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "core/audio/capture/AudioCaptureDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kx::core::audio {
namespace {

constexpr std::int64_t kBufferUs = 21333; // 1024 frames at 48 kHz

// Feeds `count` buffers of 1024 stereo frames whose peak is `peak`.
void feed(AudioCaptureDevice& device, int peak, int count)
{
    std::vector<std::int16_t> buffer(1024 * 2, 0);
    for (std::size_t i = 0; i < buffer.size(); i += 7)
        buffer[i] = static_cast<std::int16_t>(i % 2 ? -peak : peak);
    for (int i = 0; i < count; ++i)
        device.onAudioCaptured(reinterpret_cast<const std::uint8_t*>(buffer.data()), 4096);
}

struct Stretch {
    int peak;
    int buffers;
};

TEST(CaptureStatistics, QuietGaps)
{
    struct Case {
        const char* name;
        std::vector<Stretch> runs;
        int gapCount;
        std::vector<std::pair<std::int64_t, std::int64_t>> stored; // start, length
    };
    const Case cases[] = {
        { "leading silence is not a gap", { { 0, 30 }, { 2000, 5 } }, 0, {} },
        { "250 ms is no gap", { { 2000, 5 }, { 3, 12 }, { 2000, 5 } }, 0, {} },
        { "400 ms is one gap", { { 2000, 5 }, { 8, 19 }, { 2000, 5 } }, 1, { { 5 * kBufferUs, 19 * kBufferUs } } },
        { "peak 9 is sound", { { 2000, 5 }, { 9, 19 }, { 2000, 5 } }, 0, {} },
        { "run open at the end is not counted", { { 2000, 5 }, { 0, 40 } }, 0, {} },
        { "15 quiet buffers (320 ms) count", { { 2000, 1 }, { 0, 15 }, { 2000, 1 } }, 1,
            { { kBufferUs, 15 * kBufferUs } } },
    };
    for (const Case& c : cases) {
        AudioCaptureDevice device([] { return std::int64_t { 0 }; });
        for (const Stretch& r : c.runs)
            feed(device, r.peak, r.buffers);
        const CaptureStats s = device.stats();
        EXPECT_EQ(s.gapCount, c.gapCount) << c.name;
        ASSERT_EQ(s.gapSampleCount, static_cast<int>(c.stored.size())) << c.name;
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            EXPECT_EQ(s.gapStartUs[i], c.stored[i].first) << c.name;
            EXPECT_EQ(s.gapLengthUs[i], c.stored[i].second) << c.name;
        }
        std::int64_t total = 0;
        for (const Stretch& r : c.runs)
            total += r.buffers * kBufferUs;
        EXPECT_EQ(s.capturedUs, total) << c.name;
    }
}

TEST(CaptureStatistics, TenthGapIsCountedButNotStored)
{
    AudioCaptureDevice device([] { return std::int64_t { 0 }; });
    feed(device, 1000, 2);
    for (int g = 0; g < 10; ++g) {
        feed(device, 0, 15 + g); // gaps of growing length
        feed(device, 1000, 2);
    }
    const CaptureStats s = device.stats();
    EXPECT_EQ(s.gapCount, 10);
    EXPECT_EQ(s.gapSampleCount, 8);
    EXPECT_EQ(s.gapMaxUs, 24 * kBufferUs);
    std::int64_t total = 0;
    for (int g = 0; g < 10; ++g)
        total += (15 + g) * kBufferUs;
    EXPECT_EQ(s.gapTotalUs, total);
    EXPECT_EQ(s.gapLengthUs[7], 22 * kBufferUs);
    EXPECT_EQ(s.gapStartUs[1], (2 + 15 + 2) * kBufferUs);
}

TEST(CaptureStatistics, ZeroRunsLevelAndEmptyBuffers)
{
    AudioCaptureDevice device([] { return std::int64_t { 0 }; });
    feed(device, 0, 3);
    EXPECT_EQ(device.zeroRunUs(), 3 * kBufferUs);
    EXPECT_FLOAT_EQ(device.level(), 0.0f);
    feed(device, 1, 1); // quiet but not digital silence
    EXPECT_EQ(device.zeroRunUs(), 0);
    feed(device, 0, 2);
    EXPECT_EQ(device.zeroRunUs(), 2 * kBufferUs);
    feed(device, 32767, 1);
    EXPECT_FLOAT_EQ(device.level(), 1.0f);
    const std::int64_t before = device.stats().capturedUs;
    device.onAudioCaptured(nullptr, 0);
    EXPECT_EQ(device.stats().capturedUs, before);
}

TEST(CaptureDevice, MisalignedBufferIsDropped)
{
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    std::int64_t now = 1000;
    AudioCaptureDevice device([&now] { return now; });
    int calls = 0;
    ASSERT_EQ(device.open({}, [&calls](const std::int16_t*, std::int32_t, bool) { ++calls; }), 0);
    // Never started: SDL does not deliver, so only the buffers fed here reach the handler.
    std::vector<std::uint8_t> bytes(4096, 1);
    test::LogCapture log;
    now = 5000;
    device.onAudioCaptured(bytes.data(), 4094);
    EXPECT_EQ(log.count("[error] AudioCaptureDevice: callback buffer not frame-aligned, len=4094"), 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(device.stats().capturedUs, 0);
    EXPECT_EQ(device.lastCallbackUs(), 5000);
    device.onAudioCaptured(bytes.data(), 4096);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(device.stats().capturedUs, kBufferUs);
    device.close();
    EXPECT_FALSE(device.isOpen());
    device.close(); // nothing when closed
}

TEST(CaptureDevice, DummyDriverDeliversSilenceAndStallsWhenBuffersStop)
{
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    EXPECT_TRUE(AudioCaptureDevice::hasMicrophone());
    EXPECT_TRUE(AudioCaptureDevice::hasMicrophonePermission());

    std::atomic<std::int64_t> now { 1000000 };
    AudioCaptureDevice device([&now] { return now.load(); });
    std::mutex mutex;
    std::condition_variable cv;
    int buffers = 0;
    bool allZero = true;
    bool release = false;
    test::LogCapture log;
    ASSERT_EQ(device.open({},
                  [&](const std::int16_t*, std::int32_t frames, bool zero) {
                      std::unique_lock lock(mutex);
                      allZero = allZero && zero && frames == 1024;
                      ++buffers;
                      cv.notify_all();
                      // After four buffers the "microphone" hangs: nothing more arrives.
                      if (buffers == 4)
                          cv.wait(lock, [&] { return release; });
                  }),
        0);
    EXPECT_TRUE(log.contains("[info] AudioCaptureDevice: opened '<default>"));
    EXPECT_FALSE(device.isStalled()); // not running yet
    device.start();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return buffers == 4; }));
    }
    EXPECT_TRUE(allZero);
    EXPECT_EQ(device.zeroRunUs(), 4 * kBufferUs);
    const std::int64_t last = device.lastCallbackUs();
    EXPECT_EQ(last, 1000000);
    now = last + 500000;
    EXPECT_FALSE(device.isStalled());
    now = last + 500001;
    EXPECT_TRUE(device.isStalled());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    device.close();
    EXPECT_FALSE(device.isStalled());
    EXPECT_EQ(device.stats().gapCount, 0); // silence from the start is no gap
}

TEST(CaptureDevice, DiskDriverReadsThePreparedFile)
{
    test::TempDir dir("kx-capture");
    const auto input = test::speechLikePcm({ { 0.3, 8000 }, { 0.45, 0 }, { 0.5, 8000 }, { 0.2, 0 }, { 0.4, 8000 } });
    test::writePcm(dir / "in.raw", input);
    test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    test::ScopedEnv file("SDL_DISKAUDIOFILEIN", (dir / "in.raw").string());
    test::ScopedEnv delay("SDL_DISKAUDIODELAY", "0");

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::int16_t> got;
    AudioCaptureDevice device;
    ASSERT_EQ(device.open({},
                  [&](const std::int16_t* s, std::int32_t frames, bool) {
                      std::lock_guard lock(mutex);
                      if (got.size() < input.size() + 8192)
                          got.insert(got.end(), s, s + frames * 2);
                      cv.notify_all();
                  }),
        0);
    device.start();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return got.size() >= input.size() + 8192; }));
    }
    device.close();
    ASSERT_GE(got.size(), input.size());
    EXPECT_TRUE(std::equal(input.begin(), input.end(), got.begin()));
    const CaptureStats s = device.stats();
    // Quiet buffers 15..34 (the silence runs from 0.30 s to 0.75 s); the 0.2 s pause is too short
    // and the silence after the file's end is still open.
    EXPECT_EQ(s.gapCount, 1);
    EXPECT_EQ(s.gapStartUs[0], 15 * kBufferUs);
    EXPECT_EQ(s.gapLengthUs[0], 20 * kBufferUs);
}

TEST(CaptureDevice, OpenFailures)
{
    test::TempDir dir("kx-capture");
    {
        test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        test::ScopedEnv file("SDL_DISKAUDIOFILEIN", (dir / "missing.raw").string());
        test::LogCapture log;
        AudioCaptureDevice device;
        EXPECT_EQ(device.open({}, [](const std::int16_t*, std::int32_t, bool) {}), -1);
        EXPECT_FALSE(device.isOpen());
        EXPECT_TRUE(log.contains("[error] AudioCaptureDevice: SDL_OpenAudioDevice(iscapture=1) failed: "));
        device.start(); // nothing when not open
        EXPECT_FALSE(device.isRunning());
        EXPECT_FALSE(AudioCaptureDevice::hasMicrophonePermission());
        EXPECT_TRUE(
            log.contains("[warning] AudioCaptureDevice: microphone open probe failed, treating as permission denied"));
    }
    {
        // No sound card here: the default driver finds no capture device.
        test::ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
        EXPECT_FALSE(AudioCaptureDevice::hasMicrophone());
        EXPECT_FALSE(AudioCaptureDevice::hasMicrophonePermission());
    }
}

} // namespace
} // namespace kx::core::audio

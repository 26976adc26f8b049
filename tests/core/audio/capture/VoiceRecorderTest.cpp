// Voice-over takes end to end: SDL's disk driver feeds a prepared file, the real AAC encoder and
// MP4 muxer write the take, ffprobe and ffmpeg read it back. Also the failure paths: no device,
// a device that cannot open, packet write failures, stop twice and abort with a stuck worker.
#include "CaptureTestSupport.h"

#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include "core/audio/capture/PcmRingBuffer.h"
#include "core/audio/capture/VoiceRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kx::core::audio {
namespace {

namespace fs = std::filesystem;

// Spins the event loop until `done` holds or 30 s pass.
template <class F> bool spinUntil(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Stops the recorder and waits for the result on this (the main) thread.
std::optional<VoiceRecordResult> stopAndWait(VoiceRecorder& recorder)
{
    std::optional<VoiceRecordResult> result;
    recorder.stop([&result](const VoiceRecordResult& r) { result = r; });
    if (!spinUntil([&] { return result.has_value(); }))
        return std::nullopt;
    return result;
}

double probeDuration(const fs::path& file)
{
    const std::string out = test::ffprobe(file, "a:0", "stream=duration");
    const auto eq = out.find('=');
    return eq == std::string::npos ? -1.0 : std::stod(out.substr(eq + 1));
}

TEST(VoiceRecorder, TakeFromTheDiskDriverMatchesItsInput)
{
    test::TempDir dir("kx-voice");
    const auto input = test::speechLikePcm({ { 0.3, 8000 }, { 0.45, 0 }, { 0.5, 8000 }, { 0.2, 0 }, { 0.4, 8000 } });
    test::writePcm(dir / "in.raw", input);
    test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    test::ScopedEnv file("SDL_DISKAUDIOFILEIN", (dir / "in.raw").string());
    test::ScopedEnv delay("SDL_DISKAUDIODELAY", "5"); // about four times real time; the worker keeps up

    const fs::path out = dir / "voice_1.m4a";
    test::LogCapture log;
    VoiceRecorder recorder;
    ASSERT_EQ(recorder.prepare(out), 0);
    EXPECT_TRUE(log.contains("[info] VoiceRecorder::prepare: ready, output='" + out.string() + "'"));
    EXPECT_TRUE(fs::exists(out));
    recorder.start();
    ASSERT_TRUE(spinUntil([&] { return recorder.capturedSamples() >= input.size() + 48000; }));
    const auto result = stopAndWait(recorder);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->ok) << result->error;
    EXPECT_EQ(result->path, out);
    EXPECT_TRUE(result->error.empty());

    // Nothing dropped: every captured frame was encoded.
    EXPECT_EQ(recorder.lastDroppedSamples(), 0u);
    const CaptureStats stats = recorder.lastCaptureStats();
    const std::int64_t capturedFrames = static_cast<std::int64_t>(recorder.capturedSamples() / 2);
    EXPECT_EQ(result->durationUs, capturedFrames * 1000000 / 48000);
    EXPECT_NEAR(static_cast<double>(stats.capturedUs), static_cast<double>(result->durationUs), 1000.0);
    EXPECT_EQ(stats.gapCount, 1);
    EXPECT_TRUE(log.contains("[warning] VoiceRecorder: capture summary: captured="));
    EXPECT_TRUE(log.contains("first=[@0.3s+426ms] droppedAudio=0ms"));

    // The file: AAC, 48 kHz stereo, as long as the take within one AAC frame.
    EXPECT_NE(test::ffprobe(out, "a:0", "stream=codec_name,sample_rate,channels")
                  .find("codec_name=aac\nsample_rate=48000\nchannels=2"),
        std::string::npos);
    EXPECT_NEAR(probeDuration(out), static_cast<double>(result->durationUs) / 1e6, 1024.0 / 48000.0);

    // Decoded back: the input's tone and pauses in the same places.
    const auto decoded = test::decodePcm(out);
    EXPECT_NEAR(static_cast<double>(decoded.size()) / 2.0, static_cast<double>(capturedFrames), 1024.0);
    EXPECT_GT(test::peakIn(decoded, 0.05, 0.25), 3000);
    EXPECT_LT(test::peakIn(decoded, 0.35, 0.70), 400);
    EXPECT_GT(test::peakIn(decoded, 0.80, 1.20), 3000);
    EXPECT_LT(test::peakIn(decoded, 1.30, 1.40), 400);
    EXPECT_GT(test::peakIn(decoded, 1.50, 1.80), 3000);
    EXPECT_LT(test::peakIn(decoded, 1.90, 1.95), 400);
}

TEST(VoiceRecorder, OverrunDropsAreCountedAndReported)
{
    test::TempDir dir("kx-voice");
    test::writePcm(dir / "in.raw", test::speechLikePcm({ { 0.5, 8000 } }));
    test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    test::ScopedEnv file("SDL_DISKAUDIOFILEIN", (dir / "in.raw").string());
    test::ScopedEnv delay("SDL_DISKAUDIODELAY", "0"); // far faster than the worker drains

    test::LogCapture log;
    VoiceRecorder recorder;
    ASSERT_EQ(recorder.prepare(dir / "voice_fast.m4a"), 0);
    recorder.start();
    ASSERT_TRUE(spinUntil([&] { return recorder.capturedSamples() >= 4 * PcmRingBuffer::kCapacity; }));
    const auto result = stopAndWait(recorder);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->ok) << result->error;
    const std::uint64_t dropped = recorder.lastDroppedSamples();
    EXPECT_GT(dropped, 0u);
    // Every captured sample was either encoded or counted as dropped.
    const auto encodedFrames = static_cast<std::uint64_t>(result->durationUs * 48000 / 1000000);
    EXPECT_NEAR(static_cast<double>(encodedFrames * 2 + dropped), static_cast<double>(recorder.capturedSamples()), 2.0);
    EXPECT_TRUE(log.contains("droppedAudio=" + std::to_string(dropped / 2 * 1000 / 48000) + "ms"));
}

TEST(VoiceRecorder, TakeNeverStartedGivesAnEmptyValidFile)
{
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    test::TempDir dir("kx-voice");
    const fs::path out = dir / "voice_empty.m4a";
    VoiceRecorder recorder;
    ASSERT_EQ(recorder.prepare(out), 0);
    int calls = 0;
    std::optional<VoiceRecordResult> result;
    recorder.stop([&](const VoiceRecordResult& r) {
        ++calls;
        result = r;
    });
    recorder.stop([&](const VoiceRecordResult&) { ++calls; }); // dropped without a call
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->durationUs, 0);
    // A container with its header and trailer and no audio packets (the demuxer then lists no
    // stream at all).
    int rc = -1;
    const std::string format = test::runProgram(
        { KX_FFPROBE, "-v", "error", "-show_entries", "format=format_name", "-of", "default=nw=1", out.string() }, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(format.find("mp4"), std::string::npos) << format;
    EXPECT_TRUE(test::decodePcm(out).empty());
    recorder.abort(); // a finished take's file belongs to the caller
    EXPECT_TRUE(fs::exists(out));
}

TEST(VoiceRecorder, StopWithoutPrepare)
{
    VoiceRecorder recorder;
    std::optional<VoiceRecordResult> result;
    recorder.stop([&](const VoiceRecordResult& r) { result = r; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->error, "recorder was not prepared");
    EXPECT_TRUE(result->path.empty());
}

// Fails (or holds) chosen packet writes.
class FaultyRecorder : public VoiceRecorder {
public:
    int failWriteNumber = -1; // 1-based, -1: never
    bool holdWrites = false;
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    int writes = 0;

protected:
    int writePacket(AVPacket* packet) override
    {
        {
            std::unique_lock lock(mutex);
            ++writes;
            if (holdWrites) {
                held = true;
                cv.notify_all();
                cv.wait(lock, [this] { return release; });
            }
            if (writes == failWriteNumber)
                return -5;
        }
        return VoiceRecorder::writePacket(packet);
    }
};

TEST(VoiceRecorder, PacketWriteFailureFailsTheTakeOnly)
{
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    test::TempDir dir("kx-voice");
    FaultyRecorder recorder;
    recorder.failWriteNumber = 2;
    test::LogCapture log;
    ASSERT_EQ(recorder.prepare(dir / "voice_a.m4a"), 0);
    recorder.start();
    ASSERT_TRUE(spinUntil([&] { return recorder.capturedSamples() >= 48000; })); // 0.5 s of silence
    auto result = stopAndWait(recorder);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->error, "mid-recording write failed");
    EXPECT_EQ(result->durationUs, 0);
    EXPECT_TRUE(log.contains("[error] VoiceRecorder::runStop: flushRc=0 closeRc=0 writeFailed=true"));

    // The next take starts clean.
    recorder.failWriteNumber = -1;
    ASSERT_EQ(recorder.prepare(dir / "voice_b.m4a"), 0);
    recorder.start();
    ASSERT_TRUE(spinUntil([&] { return recorder.capturedSamples() >= 48000; }));
    result = stopAndWait(recorder);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok) << result->error;
}

TEST(VoiceRecorder, AbortDeletesTheUnfinishedFile)
{
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    test::TempDir dir("kx-voice");
    const fs::path out = dir / "voice_cancel.m4a";
    VoiceRecorder recorder;
    ASSERT_EQ(recorder.prepare(out), 0);
    recorder.start();
    ASSERT_TRUE(spinUntil([&] { return recorder.capturedSamples() >= 9600; }));
    recorder.abort();
    EXPECT_FALSE(fs::exists(out));
    int calls = 0;
    recorder.stop([&](const VoiceRecordResult&) { ++calls; }); // after abort: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    recorder.abort();
}

TEST(VoiceRecorder, AbortWithAStuckWorkerLeavesItsMembersAlone)
{
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    test::TempDir dir("kx-voice");
    const fs::path out = dir / "voice_stuck.m4a";
    test::LogCapture log;
    {
        FaultyRecorder recorder;
        recorder.holdWrites = true;
        ASSERT_EQ(recorder.prepare(out), 0);
        recorder.start();
        {
            std::unique_lock lock(recorder.mutex);
            ASSERT_TRUE(recorder.cv.wait_for(lock, std::chrono::seconds(30), [&] { return recorder.held; }));
        }
        recorder.abort(); // waits its 5 s bound
        EXPECT_TRUE(log.contains("[error] VoiceRecorder::abort: worker thread did not stop within timeout"));
        EXPECT_TRUE(fs::exists(out));
        // A new take is refused while the old worker still runs.
        EXPECT_EQ(recorder.prepare(dir / "voice_next.m4a"), -1);
        {
            std::lock_guard lock(recorder.mutex);
            recorder.release = true;
        }
        recorder.cv.notify_all();
        // The destructor waits for the released worker before it frees anything.
    }
}

TEST(VoiceRecorder, PrepareFailures)
{
    test::TempDir dir("kx-voice");
    {
        test::ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
        test::LogCapture log;
        VoiceRecorder recorder;
        EXPECT_EQ(recorder.prepare(dir / "voice_none.m4a"), -1);
        EXPECT_TRUE(log.contains("[warning] VoiceRecorder::prepare: no microphone device enumerated"));
        EXPECT_FALSE(fs::exists(dir / "voice_none.m4a"));
    }
    {
        test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        test::ScopedEnv file("SDL_DISKAUDIOFILEIN", (dir / "missing.raw").string());
        test::LogCapture log;
        VoiceRecorder recorder;
        EXPECT_EQ(recorder.prepare(dir / "voice_header.m4a"), -1);
        EXPECT_TRUE(log.contains("[error] VoiceRecorder::prepare: capture device open failed"));
        EXPECT_TRUE(fs::exists(dir / "voice_header.m4a")); // the header-only file stays
    }
    {
        test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        test::LogCapture log;
        VoiceRecorder recorder;
        EXPECT_LT(recorder.prepare(dir / "no/such/folder/voice.m4a"), 0);
        EXPECT_TRUE(log.contains("[error] VoiceRecorder::prepare: muxer.open failed: "));
    }
}

TEST(VoiceRecorder, CaptureSummaryText)
{
    CaptureStats none;
    none.capturedUs = 5432100;
    bool warning = true;
    EXPECT_EQ(VoiceRecorder::captureSummary(none, 0, &warning),
        "VoiceRecorder: capture summary: captured=5432ms, no quiet gaps, no dropped audio");
    EXPECT_FALSE(warning);

    CaptureStats two;
    two.capturedUs = 9000000;
    two.gapCount = 2;
    two.gapTotalUs = 853000;
    two.gapMaxUs = 512000;
    two.gapSampleCount = 2;
    two.gapStartUs = { 2400000, 7000000 };
    two.gapLengthUs = { 512000, 341000 };
    EXPECT_EQ(VoiceRecorder::captureSummary(two, 96000, &warning),
        "VoiceRecorder: capture summary: captured=9000ms quietGaps(>=300ms,peak<=8)=2 total=853ms max=512ms "
        "first=[@2.4s+512ms @7.0s+341ms] droppedAudio=1000ms");
    EXPECT_TRUE(warning);

    CaptureStats ten;
    ten.gapCount = 10;
    ten.gapSampleCount = 8;
    for (int i = 0; i < 8; ++i) {
        ten.gapStartUs[i] = (i + 1) * 1000000;
        ten.gapLengthUs[i] = 300000;
    }
    const std::string text = VoiceRecorder::captureSummary(ten, 0);
    EXPECT_NE(text.find("quietGaps(>=300ms,peak<=8)=10 "), std::string::npos);
    EXPECT_NE(text.find("first=[@1.0s+300ms @2.0s+300ms @3.0s+300ms @4.0s+300ms @5.0s+300ms @6.0s+300ms "
                        "@7.0s+300ms @8.0s+300ms] droppedAudio=0ms"),
        std::string::npos)
        << text;
}

TEST(VoiceRecorder, SilenceWatchdog)
{
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    test::TempDir dir("kx-voice");
    VoiceRecorder recorder;
    ASSERT_EQ(recorder.prepare(dir / "voice_mute.m4a"), 0);
    EXPECT_FALSE(recorder.isCaptureSilent());
    EXPECT_FALSE(recorder.isCaptureStalled());
    recorder.start();
    // The dummy driver delivers digital silence in real time: silent after 3 s.
    ASSERT_TRUE(spinUntil([&] { return recorder.isCaptureSilent(); }));
    EXPECT_GT(recorder.capturedSamples(), 3u * 96000u);
    recorder.abort();
}

} // namespace
} // namespace kx::core::audio

// The cold-start gate over real pipelines, on the mixer's fallback clock: the clock holds at its
// anchor until the first picture, and playback ends at the ceiling when none ever arrives.
#include "PlaybackFixture.h"

#include "support/LogCapture.h"

#include "core/preview/PreviewFrameProvider.h"

#include <QElapsedTimer>
#include <QTest>

#include <fstream>
#include <iterator>

namespace kx::test {
namespace {

constexpr std::int64_t kMs = 1000;

using ColdStartGate = PlaybackTest;

TEST_F(ColdStartGate, HoldsTheClockUntilTheFirstFrameThenReleases)
{
    open([](ProjectBuilder& b) { b.mainSlice(fileSlice("s0", fileA(), 0, 0, 3 * kSecond, 4 * kSecond)); });
    pc().seek(500);
    pc().play();
    ASSERT_TRUE(pc().state().coldStartGateArmed);
    bool heldThroughout = true;
    const bool released = tickUntil(
        [&] {
            if (pc().state().coldStartGateArmed && mixer.clockUs() != 500 * kMs)
                heldThroughout = false;
            return !pc().state().coldStartGateArmed;
        },
        400, 16000);
    ASSERT_TRUE(released);
    EXPECT_TRUE(heldThroughout);
    EXPECT_TRUE(session->isPlaying());
    const std::int64_t before = mixer.clockUs();
    tick(100000);
    EXPECT_EQ(mixer.clockUs(), before + 100000); // released and unpaused
}

// An H.264 file whose media data is all zeros: the stream and its sample table are intact, but
// every sample is a run of empty units and no picture ever decodes.
std::filesystem::path undecodableVideo(const std::filesystem::path& dir)
{
    ClipSpec spec;
    spec.audio = false;
    spec.durationSec = 10.0;
    const auto src = makeClip(spec);
    std::ifstream in(src, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t tag = bytes.find("mdat");
    EXPECT_NE(tag, std::string::npos);
    if (tag != std::string::npos && tag >= 4) {
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
        const std::uint32_t size = (b(tag - 4) << 24) | (b(tag - 3) << 16) | (b(tag - 2) << 8) | b(tag - 1);
        const std::size_t end = std::min(bytes.size(), tag - 4 + static_cast<std::size_t>(size));
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(tag + 4),
            bytes.begin() + static_cast<std::ptrdiff_t>(end), '\0');
    }
    const auto out = dir / "undecodable.mp4";
    std::ofstream(out, std::ios::binary) << bytes;
    return out;
}

TEST_F(ColdStartGate, GivesUpAtItsCeilingWhenNoPictureArrives)
{
    const auto bad = undecodableVideo(dir.path());
    open([&](ProjectBuilder& b) { b.mainSlice(fileSlice("s0", bad, 0, 0, 8 * kSecond, 10 * kSecond)); });
    LogCapture log;
    pc().play();
    ASSERT_NE(pc().activePipeline(), nullptr);
    ASSERT_TRUE(pc().state().coldStartGateArmed);
    for (int i = 0; i < 6 && session->isPlaying(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(mixer.clockUs(), 0);
        tick(2'000'000);
    }
    EXPECT_FALSE(session->isPlaying());
    EXPECT_EQ(pc().activePipeline(), nullptr);
    EXPECT_EQ(pc().state().counters.gateAborts, 1);
    EXPECT_TRUE(log.contains("hang ceiling"));
    EXPECT_EQ(mixer.clockUs(), 0);
    // Software decoding was asked for once, 3 s into the wait.
    EXPECT_EQ(pc().state().counters.softwareFallbacks, 1);
    EXPECT_EQ(log.count("requesting software decode fallback"), 1);
}

} // namespace
} // namespace kx::test

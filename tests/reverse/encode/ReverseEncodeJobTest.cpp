// The reverse bake: sampling plan, chunk budget, output frames equal to the source frames in
// reverse order (across chunk boundaries), refusals, and cancellation.
#include "reverse/ReverseEncodeJob.h"
#include "core/media/MediaSourceReader.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace kx::reverse {
namespace {

namespace fs = std::filesystem;

TEST(ReversePlanning, SamplingGeometryAndCap)
{
    struct Case {
        int w, h;
        double fps;
        std::int64_t durationUs;
        int ow, oh, ofps;
        std::int64_t frameDur, total;
    };
    const Case cases[] = {
        { 1920, 1080, 30.0, 10000000, 1920, 1080, 30, 33333, 301 },
        { 1920, 1080, 29.97, 1000000, 1920, 1080, 30, 33333, 31 },
        { 1280, 720, 23.976, 1000000, 1280, 720, 24, 41666, 25 },
        { 640, 480, 0.0, 1000000, 640, 480, 30, 33333, 31 },
        { 640, 480, 0.5, 1000000, 640, 480, 30, 33333, 31 },
        { 1919, 1081, 25.0, 40000, 1918, 1080, 25, 40000, 1 },
        { 1, 1, 25.0, 0, 2, 2, 25, 40000, 1 },
        { 640, 480, 30.0, 5LL * 3600 * 1000000, 640, 480, 30, 33333, 30LL * 14400 },
    };
    for (const Case& c : cases) {
        const ReversePlan p = planReverse(c.w, c.h, c.fps, c.durationUs);
        EXPECT_EQ(p.width, c.ow) << c.w;
        EXPECT_EQ(p.height, c.oh) << c.h;
        EXPECT_EQ(p.fps, c.ofps) << c.fps;
        EXPECT_EQ(p.frameDurUs, c.frameDur) << c.fps;
        EXPECT_EQ(p.totalFrames, c.total) << c.durationUs;
    }
}

TEST(ReversePlanning, ChunkBudget)
{
    EXPECT_EQ(reverseChunkFrames(1920 * 1080 * 3 / 2), 48);
    EXPECT_EQ(reverseChunkFrames(3840 * 2160 * 3 / 2), 21);
    EXPECT_EQ(reverseChunkFrames(7680 * 4320 * 3 / 2), 5);
    EXPECT_EQ(reverseChunkFrames(400000000), 1) << "one frame over budget still makes a chunk";
    EXPECT_EQ(reverseChunkFrames(0), 48);
    EXPECT_STREQ(reverseResultName(ReverseResult::MuxWriteFailed), "MuxWriteFailed");
    EXPECT_STREQ(reverseResultName(static_cast<ReverseResult>(77)), "unknown");
}

// Luma of every frame of a file, read forward at its frame times, downscaled to 32 x 24.
std::vector<std::vector<std::uint8_t>> lumaFrames(const fs::path& file, int count, std::int64_t frameDurUs)
{
    MediaSourceReader reader;
    EXPECT_EQ(reader.open(file.string()), 0);
    std::vector<std::vector<std::uint8_t>> out;
    VideoFrameYuv420 f;
    for (int i = 0; i < count; ++i) {
        if (reader.readVideoFrameAt(i * frameDurUs, f, 32, 24, 0) != 0)
            break;
        std::vector<std::uint8_t> y;
        for (int r = 0; r < f.height; ++r)
            y.insert(y.end(), f.y.begin() + r * f.strideY, f.y.begin() + r * f.strideY + f.width);
        out.push_back(std::move(y));
    }
    reader.close();
    return out;
}

double meanAbsDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}

TEST(ReverseBake, OutputIsTheSourceFramesInReverseOrder)
{
    test::ClipSpec spec;
    spec.durationSec = 2.4; // 60 frames at 25 fps: a chunk of 48 and a chunk of 12
    spec.fpsNum = 25;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-reverse-bake");
    const fs::path out = dir / "rev.mp4";
    test::writeFile(dir / "rev.mp4.tmp", "left over");

    ReverseEncodeJob job;
    std::vector<ReverseEncodeProgress> reports;
    std::int64_t duration = -1;
    const ReverseResult r = job.run(
        { source.string() }, { out.string(), 12000000 }, [&](const ReverseEncodeProgress& p) { reports.push_back(p); },
        {}, &duration);
    ASSERT_EQ(r, ReverseResult::Ok);
    const fs::path tmp = dir / "rev.mp4.tmp";
    ASSERT_TRUE(fs::exists(tmp));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_NEAR(static_cast<double>(duration), 2400000.0, 50000.0);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().framesEmitted, 60);
    EXPECT_EQ(reports.back().framesDecoded, 60);
    EXPECT_EQ(reports.back().doneUs, 60 * 40000);

    EXPECT_EQ(test::ffprobe(tmp, "a", "stream=codec_type"), "") << "video only";
    EXPECT_EQ(test::ffprobe(tmp, "v:0", "stream=width,height,avg_frame_rate,nb_frames"),
        "width=320\nheight=240\navg_frame_rate=25/1\nnb_frames=60\n");

    const auto forward = lumaFrames(source, 60, 40000);
    const auto reversed = lumaFrames(tmp, 60, 40000);
    ASSERT_EQ(forward.size(), 60u);
    ASSERT_EQ(reversed.size(), 60u);
    for (std::size_t n = 0; n < reversed.size(); ++n) {
        std::size_t best = 0;
        double bestDiff = std::numeric_limits<double>::max();
        for (std::size_t k = 0; k < forward.size(); ++k) {
            const double d = meanAbsDiff(reversed[n], forward[k]);
            if (d < bestDiff) {
                bestDiff = d;
                best = k;
            }
        }
        EXPECT_EQ(best, forward.size() - 1 - n) << "output frame " << n;
        EXPECT_LT(bestDiff, 4.0) << "output frame " << n;
    }
}

TEST(ReverseBake, CancellationLeavesNoTemporaryFile)
{
    test::ClipSpec spec;
    spec.durationSec = 2.0;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-reverse-cancel");
    const fs::path out = dir / "rev.mp4";
    int polls = 0;
    ReverseEncodeJob job;
    std::int64_t duration = 0;
    EXPECT_EQ(job.run(
                  { source.string() }, { out.string(), 12000000 }, {}, [&] { return ++polls > 20; }, &duration),
        ReverseResult::Cancelled);
    EXPECT_FALSE(fs::exists(dir / "rev.mp4.tmp"));
    EXPECT_GT(duration, 0) << "known once the source was probed";
}

TEST(ReverseBake, RefusesWhatItCannotReverse)
{
    test::TempDir dir("kx-reverse-refuse");
    const fs::path out = dir / "rev.mp4";
    ReverseEncodeJob job;
    std::int64_t duration = 123;
    EXPECT_EQ(job.run({ (dir / "missing.mp4").string() }, { out.string(), 12000000 }, {}, {}, &duration),
        ReverseResult::OpenSourceFailed);
    EXPECT_EQ(duration, 0);

    test::ClipSpec audioOnly;
    audioOnly.video = false;
    audioOnly.container = "m4a";
    EXPECT_EQ(job.run({ test::makeClip(audioOnly).string() }, { out.string(), 12000000 }, {}, {}, nullptr),
        ReverseResult::NoVideoStream);
    EXPECT_FALSE(fs::exists(dir / "rev.mp4.tmp"));
}

TEST(ReverseBake, RotationIsCarried)
{
    test::ClipSpec spec;
    spec.rotation = 270;
    spec.durationSec = 0.4;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-reverse-rot");
    ReverseEncodeJob job;
    ASSERT_EQ(job.run({ source.string() }, { (dir / "r.mp4").string(), 12000000 }, {}, {}, nullptr), ReverseResult::Ok);
    const std::string want = test::ffprobe(source, "v:0", "stream_side_data=rotation");
    ASSERT_NE(want.find("rotation="), std::string::npos);
    EXPECT_EQ(test::ffprobe(dir / "r.mp4.tmp", "v:0", "stream_side_data=rotation"), want);
}

} // namespace
} // namespace kx::reverse

// Single-frame reads: every answer is checked against FFmpeg's own decode of the same file (frame
// time and luma), and the seek decisions against the reader's read statistics.
#include "core/media/MediaSourceReader.h"

#include "av/decoder/VulkanTestDevice.h"
#include "core/media/ReaderTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using kx::MediaSourceReader;
using kx::VideoFrameYuv420;
using kx::test::LogCapture;
using kx::test::ReferenceFrame;
using Strategy = MediaSourceReader::SeekStrategy;

constexpr std::int64_t kFrame30 = 33'333;

// What a read must answer given the cursor before it and whether it seeked.
const ReferenceFrame& expectedAnswer(const std::vector<ReferenceFrame>& ref, std::int64_t wantUs, std::int64_t cursorUs,
    const MediaSourceReader::ReadStats& stats)
{
    if (!stats.didSeek && stats.framesDecoded == 0) { // cached answer
        for (const ReferenceFrame& f : ref) {
            if (f.ptsUs == cursorUs)
                return f;
        }
    }
    for (const ReferenceFrame& f : ref) {
        if (!stats.didSeek && f.ptsUs <= cursorUs)
            continue; // decoding on from the cursor
        if (f.ptsUs + 16'000 >= wantUs)
            return f;
    }
    return ref.back();
}

struct AccuracyCase {
    std::string name;
    std::string container;
    std::vector<std::string> extraArgs;
};

class ReaderFrameAccuracy : public ::testing::TestWithParam<AccuracyCase> { };

TEST_P(ReaderFrameAccuracy, RandomTimesMatchFfmpegsDecode)
{
    kx::test::ClipSpec spec = kx::test::h264Spec(30, 6.0, 45, true, GetParam().container);
    spec.extraArgs.insert(spec.extraArgs.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
    const auto clip = kx::test::makeClip(spec);
    const auto ref = kx::test::referenceDecode(clip);
    ASSERT_EQ(ref.size(), 180u);

    MediaSourceReader reader;
    ASSERT_EQ(reader.open(clip.string()), 0);
    LogCapture log;
    std::mt19937 rng(1234);
    std::uniform_int_distribution<std::int64_t> anyTime(0, 6'100'000);
    std::uniform_int_distribution<std::int64_t> smallStep(-60'000, 250'000);
    std::int64_t cursor = INT64_MIN;
    std::int64_t want = 0;
    for (int i = 0; i < 60; ++i) {
        // Half far jumps, half short steps around the cursor (forward decode, cached answers, short seeks).
        want = (i % 2 == 0 || cursor == INT64_MIN) ? anyTime(rng) : std::max<std::int64_t>(0, cursor + smallStep(rng));
        VideoFrameYuv420 frame;
        ASSERT_EQ(reader.readVideoFrameAt(want, frame), 0) << "want " << want;
        const auto stats = reader.lastReadStats();
        const ReferenceFrame& expected = expectedAnswer(ref, want, cursor, stats);
        ASSERT_EQ(frame.ptsUs, expected.ptsUs) << "want " << want << " cursor " << cursor << " seek " << stats.didSeek;
        ASSERT_EQ(kx::test::recordLuma(frame), expected.luma) << "want " << want;
        EXPECT_FALSE(frame.corrupt);
        cursor = frame.ptsUs;
    }
    EXPECT_FALSE(log.contains("observed-keyframe seek landed"));
}

INSTANTIATE_TEST_SUITE_P(Containers, ReaderFrameAccuracy,
    ::testing::Values(AccuracyCase { "mp4", "mp4", {} },
        AccuracyCase { "mp4_bframes", "mp4", { "-preset", "veryfast", "-bf", "3" } },
        AccuracyCase { "mkv_bframes", "mkv", { "-preset", "veryfast", "-bf", "3" } },
        AccuracyCase { "fragmented_mp4", "mp4", { "-movflags", "frag_keyframe+empty_moov" } },
        // Keyframes close together at the start and far apart later: the probed interval disagrees
        // with the container index, which is then not trusted, and seeks use observed keyframes.
        AccuracyCase { "irregular_keyframes", "mp4",
            { "-force_key_frames", "0,0.25,0.5,0.75,1,1.8,2.6,3.4,4.2,5,5.8", "-movflags", "frag_keyframe+empty_moov",
                "-g", "300" } },
        AccuracyCase { "mkv", "mkv", {} }),
    [](const ::testing::TestParamInfo<AccuracyCase>& info) { return info.param.name; });

class ReaderSeekDecisions : public ::testing::Test {
protected:
    // 30 fps, keyframes every 2 s, MP4 (trusted container index) or MKV (none).
    void openClip(const std::string& container, Strategy strategy)
    {
        clip_ = kx::test::makeClip(kx::test::h264Spec(30, 10.0, 60, false, container));
        reader_.setSeekStrategy(strategy);
        ASSERT_EQ(reader_.open(clip_.string()), 0);
    }

    // Reads `wantUs`; returns whether it seeked and checks the answer's time.
    bool read(std::int64_t wantUs, std::int64_t expectedPtsUs, int targetW = 0, int targetH = 0)
    {
        VideoFrameYuv420 frame;
        EXPECT_EQ(reader_.readVideoFrameAt(wantUs, frame, targetW, targetH, std::int64_t { 0 }), 0);
        EXPECT_NEAR(static_cast<double>(frame.ptsUs), static_cast<double>(expectedPtsUs), 2.0) << "want " << wantUs;
        return reader_.lastReadStats().didSeek;
    }

    std::filesystem::path clip_;
    MediaSourceReader reader_;
};

TEST_F(ReaderSeekDecisions, DefaultStrategyDecodesForwardAndReusesTheCachedFrame)
{
    openClip("mp4", Strategy::Default);
    EXPECT_TRUE(read(1'000'000, 1'000'000)); // first read always seeks
    EXPECT_FALSE(read(1'010'000, 1'000'000 + kFrame30)); // forward: the next frame, no seek

    EXPECT_TRUE(read(1'000'000, 1'000'000)); // 33 ms back: seeks
    EXPECT_FALSE(read(990'000, 1'000'000)); // inside the previous frame's display time: cached
    const auto cached = reader_.lastReadStats();
    EXPECT_EQ(cached.framesDecoded, 0);
    EXPECT_EQ(cached.totalUs, cached.convertUs);
    EXPECT_TRUE(read(960'000, 966'667)); // 40 ms back: seeks
    EXPECT_TRUE(reader_.lastReadStats().backward);

    // A different target box does not reuse the cached frame.
    EXPECT_FALSE(read(1'000'000, 1'000'000, 160, 120));
    EXPECT_TRUE(read(990'000, 1'000'000, 80, 60));

    // The cursor's own time again counts as forward: the next frame.
    EXPECT_FALSE(read(1'000'000, 1'000'000 + kFrame30, 80, 60));
}

TEST_F(ReaderSeekDecisions, ContainerIndexDecidesLongerForwardSteps)
{
    openClip("mp4", Strategy::Default);
    EXPECT_TRUE(read(1'000'000, 1'000'000));
    EXPECT_FALSE(read(1'050'000, 1'066'667)); // <= 100 ms never seeks
    EXPECT_FALSE(read(1'900'000, 1'900'000)); // no keyframe between 1.07 s and 1.9 s
    EXPECT_TRUE(read(2'500'000, 2'500'000)); // keyframe 2.0 s lies between
    EXPECT_FALSE(read(3'900'000, 3'900'000));
}

TEST_F(ReaderSeekDecisions, AggressiveWithoutIndexSeeksPastAHundredMilliseconds)
{
    openClip("mkv", Strategy::Aggressive);
    EXPECT_TRUE(read(1'000'000, 1'000'000));
    EXPECT_TRUE(read(1'200'000, 1'200'000));
    EXPECT_FALSE(read(1'250'000, 1'267'000)); // Matroska keeps milliseconds
}

TEST_F(ReaderSeekDecisions, DefaultWithoutIndexDecodesUpToFiveSeconds)
{
    openClip("mkv", Strategy::Default);
    EXPECT_TRUE(read(1'000'000, 1'000'000));
    EXPECT_FALSE(read(4'000'000, 4'000'000));
    const auto stats = reader_.lastReadStats();
    EXPECT_EQ(stats.framesDecoded, 90);
    EXPECT_EQ(stats.firstDecodedPtsUs, 1'033'000);
    EXPECT_TRUE(read(9'100'000, 9'100'000));
}

TEST_F(ReaderSeekDecisions, SequentialPlaybackSeeksOnce)
{
    openClip("mp4", Strategy::Aggressive);
    int seeks = 0;
    for (int i = 0; i < 150; ++i)
        seeks += read(i * kFrame30 + i / 3, i * kFrame30 + i / 3) ? 1 : 0;
    EXPECT_EQ(seeks, 1);
}

TEST(ReaderVideoRead, HeadFrameAfterATimestampOffset)
{
    kx::test::ClipSpec spec = kx::test::h264Spec(30, 2.0, 30, false);
    spec.extraArgs.insert(spec.extraArgs.end(), { "-output_ts_offset", "0.2" });
    const auto clip = kx::test::makeClip(spec);
    MediaSourceReader reader;
    ASSERT_EQ(reader.open(clip.string()), 0);
    VideoFrameYuv420 frame;
    ASSERT_EQ(reader.readVideoFrameAt(0, frame), 0);
    EXPECT_EQ(frame.ptsUs, 200'000);
    EXPECT_TRUE(reader.lastReadStats().didSeek);
    // A request before the first frame is answered from the cached head frame.
    ASSERT_EQ(reader.readVideoFrameAt(100'000, frame), 0);
    EXPECT_EQ(frame.ptsUs, 200'000);
    EXPECT_FALSE(reader.lastReadStats().didSeek);
    EXPECT_EQ(reader.lastReadStats().framesDecoded, 0);
}

TEST(ReaderVideoRead, BackwardScrubSnapsToTheKeyframe)
{
    const auto clip3s = kx::test::makeClip(kx::test::h264Spec(30, 10.0, 90, false));
    MediaSourceReader reader;
    reader.setScrubKeyframeSnap(true);
    ASSERT_EQ(reader.open(clip3s.string()), 0);
    ASSERT_EQ(reader.seekStrategy(), Strategy::Default);
    VideoFrameYuv420 frame;
    ASSERT_EQ(reader.readVideoFrameAt(7'000'000, frame), 0);
    LogCapture log;
    ASSERT_EQ(reader.readVideoFrameAt(5'900'000, frame), 0);
    EXPECT_EQ(frame.ptsUs, 3'000'000);
    EXPECT_TRUE(log.contains("backward-scrub keyframe-snap wantUs=5900000 keyframePtsUs=3000000 gopBackMs=2900"));
    // Forward reads are never snapped.
    ASSERT_EQ(reader.readVideoFrameAt(5'900'000, frame), 0);
    EXPECT_EQ(frame.ptsUs, 5'900'000);

    // Keyframes every 2 s make the strategy aggressive, and snapping stays off.
    const auto clip2s = kx::test::makeClip(kx::test::h264Spec(30, 10.0, 60, false));
    ASSERT_EQ(reader.open(clip2s.string()), 0);
    ASSERT_EQ(reader.seekStrategy(), Strategy::Aggressive);
    ASSERT_EQ(reader.readVideoFrameAt(7'000'000, frame), 0);
    ASSERT_EQ(reader.readVideoFrameAt(5'900'000, frame), 0);
    EXPECT_EQ(frame.ptsUs, 5'900'000);
}

TEST(ReaderVideoRead, ProgressiveFramesUntilTheCallerStops)
{
    const auto clip = kx::test::makeClip(kx::test::h264Spec(30, 4.0, 90, false));
    MediaSourceReader reader;
    ASSERT_EQ(reader.open(clip.string()), 0);
    std::vector<std::int64_t> offered;
    auto collectAll = [&](std::shared_ptr<const VideoFrameYuv420> f) {
        offered.push_back(f->ptsUs);
        EXPECT_EQ(f->width, 160);
        return true;
    };
    VideoFrameYuv420 frame;
    ASSERT_EQ(reader.readVideoFrameAt(2'900'000, frame, 160, 160, collectAll), 0);
    EXPECT_EQ(frame.ptsUs, 2'900'000);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), 0); // the first offer is always converted
    EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
    EXPECT_LT(offered.back() + 16'000, 2'900'000);

    // Stopping at the second offer answers with that frame.
    reader.close();
    ASSERT_EQ(reader.open(clip.string()), 0);
    std::vector<std::int64_t> seen;
    auto stopSecond = [&](std::shared_ptr<const VideoFrameYuv420> f) {
        seen.push_back(f->ptsUs);
        return seen.size() < 2;
    };
    ASSERT_EQ(reader.readVideoFrameAt(2'900'000, frame, 160, 160, stopSecond), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(frame.ptsUs, seen.back());
    EXPECT_GT(reader.lastReadStats().progressiveUs, 0);
}

TEST(ReaderVideoRead, TenBitSourcesConvertToEightBitI420)
{
    for (const char* codec : { "libx264", "libx265" }) {
        kx::test::ClipSpec spec = kx::test::h264Spec(25, 1.0, 25, false);
        spec.videoCodec = codec;
        spec.tenBit = true;
        const auto clip = kx::test::makeClip(spec);
        const auto ref = kx::test::referenceDecode(clip);
        ASSERT_FALSE(ref.empty()) << codec;
        MediaSourceReader reader;
        ASSERT_EQ(reader.open(clip.string()), 0) << codec;
        EXPECT_EQ(reader.info().bitDepth, 10) << codec;
        VideoFrameYuv420 frame;
        ASSERT_EQ(reader.readVideoFrameAt(400'000, frame), 0) << codec;
        EXPECT_EQ(frame.layout, VideoFrameYuv420::Layout::I420);
        EXPECT_EQ(frame.ptsUs, 400'000) << codec;
        EXPECT_EQ(kx::test::recordLuma(frame), kx::test::expectedFrameAt(ref, 400'000).luma) << codec;
    }
}

TEST(ReaderVideoRead, AlphaSourcesCarryTheirAlphaPlane)
{
    kx::test::ClipSpec spec;
    spec.width = 128;
    spec.height = 64;
    spec.audio = false;
    spec.durationSec = 0.4;
    spec.videoCodec = "ffv1";
    spec.alpha = true;
    spec.container = "mkv";
    const auto clip = kx::test::makeClip(spec);
    MediaSourceReader reader;
    ASSERT_EQ(reader.open(clip.string()), 0);
    VideoFrameYuv420 frame;
    ASSERT_EQ(reader.readVideoFrameAt(0, frame), 0);
    ASSERT_EQ(frame.alpha.size(), 128u * 64u);
    EXPECT_EQ(frame.alpha[0], 255); // opaque left half
    EXPECT_EQ(frame.alpha[127], 64); // translucent right half
    ASSERT_EQ(reader.readVideoFrameAt(0, frame, 64, 64, std::int64_t { 0 }), 0);
    EXPECT_EQ(frame.width, 64);
    ASSERT_EQ(frame.alpha.size(), 64u * 32u);
    EXPECT_EQ(frame.alpha[0], 255);
    EXPECT_EQ(frame.alpha[63], 64);
}

TEST(ReaderVideoRead, RejectedHardwareFormatSwitchesAndTheReadSucceeds)
{
    if (!kx::test::vulkanDeviceInCudaSlot())
        GTEST_SKIP() << "no Vulkan device (install mesa-vulkan-drivers)";
    const auto clip = kx::test::makeClip(kx::test::h264Spec(30, 2.0, 30, false));
    const auto ref = kx::test::referenceDecode(clip);
    MediaSourceReader reader;
    reader.setHwModeOverride({ kx::HwMode::NVDEC });
    ASSERT_EQ(reader.open(clip.string()), 0);
    EXPECT_STREQ(reader.decodeModeName(), "nvdec");
    LogCapture log;
    VideoFrameYuv420 frame;
    ASSERT_EQ(reader.readVideoFrameAt(1'200'000, frame), 0);
    EXPECT_STREQ(reader.decodeModeName(), "sw");
    EXPECT_TRUE(log.contains("at get_format; reopened rc=0 as mode sw; caller will reseek"));
    EXPECT_TRUE(log.contains("got EAGAIN after decoder swap/discard, retry 1/4"));
    EXPECT_EQ(frame.ptsUs, 1'200'000);
    EXPECT_EQ(kx::test::recordLuma(frame), kx::test::expectedFrameAt(ref, 1'200'000).luma);

    // Forced software never tries the list.
    MediaSourceReader forced;
    forced.setForceSoftwareDecode(true);
    forced.setHwModeOverride({ kx::HwMode::NVDEC });
    ASSERT_EQ(forced.open(clip.string()), 0);
    EXPECT_STREQ(forced.decodeModeName(), "sw");
}

TEST(ReaderVideoRead, ClosedReaderAndMissingVideo)
{
    MediaSourceReader reader;
    VideoFrameYuv420 frame;
    EXPECT_EQ(reader.readVideoFrameAt(0, frame), AVERROR(EINVAL));
    kx::test::ClipSpec spec;
    spec.video = false;
    spec.container = "m4a";
    ASSERT_EQ(reader.open(kx::test::makeClip(spec).string()), 0);
    EXPECT_EQ(reader.readVideoFrameAt(0, frame), AVERROR_STREAM_NOT_FOUND);
}

TEST(ReaderVideoRead, ReadsPastTheEndAnswerTheLastFrame)
{
    const auto clip = kx::test::makeClip(kx::test::h264Spec(30, 1.0, 30, false));
    MediaSourceReader reader;
    ASSERT_EQ(reader.open(clip.string()), 0);
    VideoFrameYuv420 frame;
    ASSERT_EQ(reader.readVideoFrameAt(5'000'000, frame), 0);
    EXPECT_EQ(frame.ptsUs, 966'667);
    // Decoding on from the last frame finds nothing.
    EXPECT_EQ(reader.readVideoFrameAt(1'000'000, frame), AVERROR_EOF);
}

} // namespace

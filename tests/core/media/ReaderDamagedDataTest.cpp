// Damaged input: an undecodable packet is ridden over by repeating the previous picture, an
// undecodable packet right after a seek fails the read, and a table of broken files (garbage in
// the middle, truncation, no timestamps, not media at all) gives errors or frames, never a crash
// or a hang.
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

const std::string kBadNalLength("\xff\xff\xff\xff", 4);

class DamagedClip : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip_ = kx::test::makeClip(kx::test::h264Spec(30, 4.0, 30, false));
        packets_ = kx::test::videoPackets(clip_);
        ASSERT_EQ(packets_.size(), 120u);
    }
    std::filesystem::path clip_;
    std::vector<kx::test::PacketInfo> packets_;
    kx::test::TempDir dir_ { "kx-damaged" };
};

class ReaderDamagedData : public DamagedClip, public ::testing::WithParamInterface<int> { };

TEST_P(ReaderDamagedData, UndecodablePacketRepeatsThePreviousPicture)
{
    // Packet 45 (1.5 s, not a keyframe) gets a NAL length that runs past its end.
    ASSERT_NEAR(packets_[45].ptsSec, 1.5, 1e-6);
    const auto damaged = kx::test::patchedCopy(clip_, dir_.path(), "one-bad.mp4", packets_[45].pos, kBadNalLength);
    const auto ref = kx::test::referenceDecode(clip_);
    LogCapture log;
    {
        MediaSourceReader reader;
        reader.setVideoDecodeThreadLimit(GetParam());
        ASSERT_EQ(reader.open(damaged.string()), 0);
        VideoFrameYuv420 frame;
        ASSERT_EQ(reader.readVideoFrameAt(1'400'000, frame), 0);
        ASSERT_EQ(reader.readVideoFrameAt(1'500'000, frame), 0);
        EXPECT_EQ(frame.ptsUs, 1'500'000);
        EXPECT_TRUE(frame.corrupt);
        EXPECT_EQ(kx::test::recordLuma(frame), kx::test::expectedFrameAt(ref, 1'466'667).luma); // the repeat
        // Decoding goes on behind the gap.
        ASSERT_EQ(reader.readVideoFrameAt(1'533'333, frame), 0);
        EXPECT_EQ(frame.ptsUs, 1'533'333);
        ASSERT_EQ(reader.readVideoFrameAt(2'500'000, frame), 0);
        EXPECT_EQ(frame.ptsUs, 2'500'000);
        EXPECT_FALSE(frame.corrupt);
        EXPECT_EQ(kx::test::recordLuma(frame), kx::test::expectedFrameAt(ref, 2'500'000).luma);
    }
    EXPECT_EQ(log.count("MediaSourceReader: undecodable video packet rc=-1094995529 'Invalid data found when "
                        "processing input' near"),
        1);
    EXPECT_TRUE(log.contains("one-bad.mp4' closed after 1 undecodable video packets (1 frames repeated)"));
}

TEST_P(ReaderDamagedData, UndecodableKeyframeAfterASeekFailsTheRead)
{
    ASSERT_TRUE(packets_[60].key);
    const auto damaged = kx::test::patchedCopy(clip_, dir_.path(), "bad-key.mp4", packets_[60].pos, kBadNalLength);
    MediaSourceReader reader;
    reader.setVideoDecodeThreadLimit(GetParam());
    ASSERT_EQ(reader.open(damaged.string()), 0);
    VideoFrameYuv420 frame;
    EXPECT_EQ(reader.readVideoFrameAt(2'000'000, frame), AVERROR_INVALIDDATA);
    // The next read seeks again with a clean state and works away from the damage.
    ASSERT_EQ(reader.readVideoFrameAt(1'000'000, frame), 0);
    EXPECT_EQ(frame.ptsUs, 1'000'000);
    ASSERT_EQ(reader.readVideoFrameAt(3'100'000, frame), 0);
    EXPECT_EQ(frame.ptsUs, 3'100'000);
}

TEST_F(DamagedClip, HardwareDecodeErrorSwitchesToSoftwareAndReseeks)
{
    if (!kx::test::vulkanDeviceInCudaSlot())
        GTEST_SKIP() << "no Vulkan device (install mesa-vulkan-drivers)";
    // The first packet is undecodable: the decoder, still in its hardware mode, fails the send.
    const auto damaged = kx::test::patchedCopy(clip_, dir_.path(), "bad-first.mp4", packets_[0].pos, kBadNalLength);
    MediaSourceReader reader;
    reader.setHwModeOverride({ kx::HwMode::NVDEC });
    ASSERT_EQ(reader.open(damaged.string()), 0);
    ASSERT_STREQ(reader.decodeModeName(), "nvdec");
    LogCapture log;
    VideoFrameYuv420 frame;
    // Software then meets the same packet right after its seek, with no good frame to repeat.
    EXPECT_EQ(reader.readVideoFrameAt(0, frame), AVERROR_INVALIDDATA);
    EXPECT_TRUE(log.contains("MediaSourceReader: HW send_packet rc=-1094995529 for '"));
    EXPECT_TRUE(log.contains("', fallback to sw armed; caller will reseek"));
    EXPECT_STREQ(reader.decodeModeName(), "sw");
    ASSERT_EQ(reader.readVideoFrameAt(1'000'000, frame), 0);
    EXPECT_EQ(frame.ptsUs, 1'000'000);
}

INSTANTIATE_TEST_SUITE_P(Threads, ReaderDamagedData, ::testing::Values(1, 0),
    [](const ::testing::TestParamInfo<int>& info) { return info.param == 0 ? "auto_threads" : "one_thread"; });

// Every reader operation on a broken file returns 0 or an FFmpeg error; frames that come back
// have the stream's size.
void exerciseReader(const std::filesystem::path& file, const std::string& name)
{
    MediaSourceReader reader;
    const int rc = reader.open(file.string());
    EXPECT_LE(rc, 0) << name;
    if (rc < 0) {
        EXPECT_FALSE(reader.isOpen()) << name;
        return;
    }
    const auto info = reader.info();
    for (std::int64_t t : { 0LL, 700'000LL, 2'500'000LL, 1'200'000LL, 3'900'000LL, 100'000'000LL, 33'000LL }) {
        VideoFrameYuv420 frame;
        const int vrc = reader.readVideoFrameAt(t, frame, 160, 160, std::int64_t { 0 });
        EXPECT_LE(vrc, 0) << name << " at " << t;
        if (vrc == 0) {
            EXPECT_GT(frame.width, 0) << name;
            EXPECT_LE(frame.width, 160) << name;
            EXPECT_EQ(frame.y.size(), static_cast<std::size_t>(frame.strideY) * frame.height) << name;
        }
    }
    std::vector<MediaSourceReader::ThumbnailRequest> batch;
    for (int i = 0; i < 8; ++i)
        batch.push_back({ i * 500'000, 64, 64, i % 3 == 0, false });
    for (const auto& r : reader.readVideoFramesAt(batch))
        EXPECT_TRUE(r.ok ? r.rc == 0 : r.rc < 0) << name;
    reader.getVideoKeyframeTimestampsUs();
    if (info.hasAudio) {
        for (std::int64_t t : { 0LL, 1'000'000LL, 3'000'000LL, 1'020'000LL }) {
            kx::AudioPcmS16 pcm;
            std::int32_t status = -1;
            const int arc = reader.readAudioPcmAt(t, 4800, pcm, &status);
            EXPECT_LE(arc, 0) << name;
            EXPECT_EQ(pcm.samples.size(), arc == 0 ? 9600u : pcm.samples.size()) << name;
        }
    }
}

TEST(ReaderBrokenFiles, EveryOperationEndsWithAResult)
{
    kx::test::TempDir dir("kx-broken");
    const auto mp4 = kx::test::makeClip(kx::test::h264Spec(30, 4.0, 30, true));
    kx::test::ClipSpec fastSpec = kx::test::h264Spec(30, 4.0, 30, true);
    fastSpec.extraArgs.insert(fastSpec.extraArgs.end(), { "-movflags", "+faststart" });
    const auto faststart = kx::test::makeClip(fastSpec);
    const auto mkv = kx::test::makeClip(kx::test::h264Spec(30, 4.0, 30, true, "mkv"));
    const auto ts = kx::test::makeClip(kx::test::h264Spec(30, 4.0, 30, true, "ts"));
    const auto raw = kx::test::makeClip(kx::test::h264Spec(30, 4.0, 30, false, "h264"));

    std::mt19937 rng(5);
    std::string garbage(16 * 1024, '\0');
    for (char& c : garbage)
        c = static_cast<char>(rng());
    auto middle
        = [](const std::filesystem::path& f) { return static_cast<std::int64_t>(std::filesystem::file_size(f) / 2); };
    auto truncated = [&](const std::filesystem::path& src, const std::string& name, double keep) {
        const auto bytes = kx::test::readFile(src);
        kx::test::writeFile(dir / name, bytes.substr(0, static_cast<std::size_t>(bytes.size() * keep)));
        return dir / name;
    };
    kx::test::writeFile(dir / "empty.mp4", "");
    kx::test::writeFile(dir / "notes.mp4", "Shopping list: milk, eggs, bread.\n");
    kx::test::writeFile(dir / "header-only.mp4", kx::test::readFile(faststart).substr(0, 64));

    const std::vector<std::pair<std::string, std::filesystem::path>> files = {
        { "garbage in mp4", kx::test::patchedCopy(mp4, dir.path(), "g.mp4", middle(mp4), garbage) },
        { "garbage in mkv", kx::test::patchedCopy(mkv, dir.path(), "g.mkv", middle(mkv), garbage) },
        { "garbage in ts", kx::test::patchedCopy(ts, dir.path(), "g.ts", middle(ts), garbage) },
        { "garbage in raw h264", kx::test::patchedCopy(raw, dir.path(), "g.h264", middle(raw), garbage) },
        { "garbage over the mp4 header", kx::test::patchedCopy(faststart, dir.path(), "h.mp4", 200, garbage) },
        { "truncated faststart mp4", truncated(faststart, "t1.mp4", 0.6) },
        { "truncated mp4 without its index", truncated(mp4, "t2.mp4", 0.6) },
        { "truncated mkv", truncated(mkv, "t.mkv", 0.5) },
        { "truncated raw h264", truncated(raw, "t.h264", 0.5) },
        { "zero-length", dir / "empty.mp4" },
        { "text renamed .mp4", dir / "notes.mp4" },
        { "64 bytes of a header", dir / "header-only.mp4" },
        { "raw h264 without timestamps", raw },
    };
    for (const auto& [name, file] : files)
        exerciseReader(file, name);
}

} // namespace

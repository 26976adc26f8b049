// Seeking by keyframes the reader observed itself, for MP4 files whose container index is not
// trusted: keyframes are learned while decoding, later seeks land exactly on them, and a seek that
// lands elsewhere switches the aid off and redoes the read with a normal seek.
#include "core/media/MediaSourceReaderImpl.h"

#include "core/media/ReaderTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using Impl = kx::MediaSourceReader::Impl;
using kx::test::LogCapture;

class ObservedKeyframeSeek : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keyframes close together at the start and far apart later: the probed interval (0.25 s)
        // disagrees with the index of a fragmented file (median 0.8 s), which is then not trusted.
        kx::test::ClipSpec spec = kx::test::h264Spec(30, 6.0, 300, false);
        spec.extraArgs.insert(spec.extraArgs.end(),
            { "-force_key_frames", "0,0.25,0.5,0.75,1,1.8,2.6,3.4,4.2,5,5.8", "-movflags",
                "frag_keyframe+empty_moov" });
        clip_ = kx::test::makeClip(spec);
        ref_ = kx::test::referenceDecode(clip_);
        ASSERT_EQ(impl_.open(clip_.string()), 0);
        ASSERT_LT(impl_.gopUs, 300'000);
        ASSERT_TRUE(impl_.keyframeIndexUs.empty());
        ASSERT_TRUE(impl_.observedSeekEnabled);
    }

    void learnByPlaying()
    {
        kx::VideoFrameYuv420 f;
        for (std::int64_t t = 0; t < 5'950'000; t += 33'333)
            ASSERT_EQ(impl_.readVideoFrameAtImpl(t, f, 0, 0, 0, nullptr), 0);
    }

    std::int64_t readAt(std::int64_t wantUs)
    {
        kx::VideoFrameYuv420 f;
        EXPECT_EQ(impl_.readVideoFrameAtImpl(wantUs, f, 0, 0, 0, nullptr), 0);
        EXPECT_EQ(kx::test::recordLuma(f), kx::test::expectedFrameAt(ref_, wantUs).luma) << wantUs;
        return f.ptsUs;
    }

    std::filesystem::path clip_;
    std::vector<kx::test::ReferenceFrame> ref_;
    Impl impl_;
};

TEST_F(ObservedKeyframeSeek, LearnedKeyframesLandSeeksExactly)
{
    learnByPlaying();
    ASSERT_EQ(impl_.observedKeyframes.size(), 11u);
    EXPECT_EQ(impl_.observedKeyframes.begin()->first, 0);
    EXPECT_EQ(std::prev(impl_.observedKeyframes.end())->first, 5'800'000);
    LogCapture log;
    for (std::int64_t want : { 3'500'000, 1'900'000, 4'300'000, 300'000, 5'900'000, 2'000'000 })
        EXPECT_EQ(readAt(want), kx::test::expectedFrameAt(ref_, want).ptsUs);
    EXPECT_FALSE(log.contains("observed-keyframe seek landed"));
    EXPECT_TRUE(impl_.observedSeekEnabled);
}

TEST_F(ObservedKeyframeSeek, MisplacedLandingDisablesTheAidAndRedoesTheRead)
{
    learnByPlaying();
    // Pretend 3.4 s was learned with the decode timestamp of a frame that is no keyframe.
    auto it = impl_.observedKeyframes.find(3'400'000);
    ASSERT_NE(it, impl_.observedKeyframes.end());
    it->second += 10 * 512; // ten frames later in the 1/15360 time base
    LogCapture log;
    EXPECT_EQ(readAt(3'600'000), 3'600'000);
    EXPECT_TRUE(log.contains("MediaSourceReader: observed-keyframe seek landed on"));
    EXPECT_TRUE(log.contains("expected 3400000 us; disabling for"));
    EXPECT_FALSE(impl_.observedSeekEnabled);
    EXPECT_TRUE(impl_.observedKeyframes.empty());
    // Later reads use normal seeks and stay exact.
    EXPECT_EQ(readAt(1'000'000), 1'000'000);
    EXPECT_EQ(readAt(4'500'000), 4'500'000);
}

TEST(ObservedKeyframeSeekSwitch, EnvironmentTurnsTheAidOff)
{
    kx::test::ScopedEnv off("KX_DISABLE_LEARNED_KEYFRAME_SEEK", "1");
    Impl impl;
    ASSERT_EQ(impl.open(kx::test::makeClip(kx::test::h264Spec(30, 3.0, 30, false)).string()), 0);
    EXPECT_FALSE(impl.observedSeekEnabled);
    EXPECT_FALSE(impl.keyframeIndexUs.empty());
    Impl mkv;
    kx::test::ScopedEnv on("KX_DISABLE_LEARNED_KEYFRAME_SEEK", "0");
    ASSERT_EQ(mkv.open(kx::test::makeClip(kx::test::h264Spec(30, 1.0, 30, false, "mkv")).string()), 0);
    EXPECT_FALSE(mkv.observedSeekEnabled); // MOV family only
    EXPECT_TRUE(mkv.keyframeIndexUs.empty());
}

} // namespace

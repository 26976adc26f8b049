// Seeks start decoding at a keyframe: random reads over long- and short-GOP files make the H.264
// decoder report no error (no picture decoded from missing references), and every answer equals
// FFmpeg's own decode of the frame at that time.
#include "core/media/MediaSourceReader.h"

#include "core/media/ReaderTestSupport.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <random>

namespace {

std::atomic<int> gDecoderErrors { 0 };

void countErrors(void* avcl, int level, const char* fmt, va_list vl)
{
    if (level <= AV_LOG_ERROR)
        gDecoderErrors.fetch_add(1, std::memory_order_relaxed);
    av_log_default_callback(avcl, level, fmt, vl);
}

// Counts every libav message at error level or worse while it lives.
class DecoderErrorCounter {
public:
    DecoderErrorCounter()
    {
        gDecoderErrors = 0;
        av_log_set_callback(&countErrors);
    }
    ~DecoderErrorCounter() { av_log_set_callback(&av_log_default_callback); }
    DecoderErrorCounter(const DecoderErrorCounter&) = delete;
    DecoderErrorCounter& operator=(const DecoderErrorCounter&) = delete;
    int count() const { return gDecoderErrors.load(); }
};

struct SeekCase {
    const char* name;
    int gopSeconds;
    int threads; // reader's decoder thread limit (0: automatic)
};

class SeekStart : public ::testing::TestWithParam<SeekCase> { };

TEST_P(SeekStart, RandomReadsDecodeCleanlyAndMatchFfmpeg)
{
    const SeekCase& c = GetParam();
    constexpr int kFps = 30;
    constexpr double kSeconds = 20.0;
    kx::test::ClipSpec spec = kx::test::h264Spec(kFps, kSeconds, c.gopSeconds * kFps, false);
    spec.extraArgs.insert(spec.extraArgs.end(), { "-bf", "3" });
    const auto clip = kx::test::makeClip(spec);
    const auto ref = kx::test::referenceDecode(clip);
    ASSERT_GE(ref.size(), static_cast<std::size_t>(kFps * kSeconds) - 1);

    kx::MediaSourceReader reader;
    reader.setVideoDecodeThreadLimit(c.threads);
    ASSERT_EQ(reader.open(clip.string()), 0);

    std::mt19937 rng(19);
    std::uniform_int_distribution<std::int64_t> dist(0, static_cast<std::int64_t>(kSeconds * 1e6) - 40'000);
    DecoderErrorCounter errors;
    for (int i = 0; i < 50; ++i) {
        const std::int64_t want = dist(rng);
        kx::VideoFrameYuv420 f;
        ASSERT_EQ(reader.readVideoFrameAt(want, f), 0) << want;
        const auto& expected = kx::test::expectedFrameAt(ref, want);
        EXPECT_EQ(f.ptsUs, expected.ptsUs) << want;
        EXPECT_EQ(kx::test::recordLuma(f), expected.luma) << "frame at " << want << " differs from FFmpeg's decode";
    }
    EXPECT_EQ(errors.count(), 0) << "decoder errors over 50 random reads";
}

INSTANTIATE_TEST_SUITE_P(Gops, SeekStart,
    ::testing::Values(SeekCase { "Gop2s", 2, 1 }, SeekCase { "Gop2sThreads", 2, 0 }, SeekCase { "Gop10s", 10, 1 },
        SeekCase { "Gop10sThreads", 10, 0 }),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

} // namespace

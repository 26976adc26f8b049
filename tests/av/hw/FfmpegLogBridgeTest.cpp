// The FFmpeg log bridge: formatting, level mapping, class names and the flood throttle.
#include "av/FfmpegLogBridge.h"
#include "support/LogCapture.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <cstdarg>

namespace kx {
namespace {

using test::LogCapture;

constexpr int64_t kSecond = 1'000'000'000;

// An object FFmpeg would pass as the log context: it starts with its class pointer.
struct FakeContext {
    const AVClass* cls;
};

const char* itemName(void*)
{
    return "h264 @ item";
}

AVClass makeClass(const char* name, const char* (*item)(void*))
{
    AVClass c {};
    c.class_name = name;
    c.item_name = item;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}

const AVClass kNamedClass = makeClass("h264", &itemName);
const AVClass kPlainClass = makeClass("mov,mp4", nullptr);

void bridge(FfmpegLogThrottle& throttle, void* ctx, int level, int64_t nowNs, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    bridgeFfmpegLog(throttle, ctx, level, fmt, args, nowNs);
    va_end(args);
}

TEST(FfmpegLogBridge, KeysFoldNumbersAndSeparateClasses)
{
    EXPECT_EQ(FfmpegLogThrottle::messageKey("h264", "error at MB 12 34"),
        FfmpegLogThrottle::messageKey("h264", "error at MB 7 1999"));
    EXPECT_NE(FfmpegLogThrottle::messageKey("h264", "error at MB 12"),
        FfmpegLogThrottle::messageKey("hevc", "error at MB 12"));
    EXPECT_NE(FfmpegLogThrottle::messageKey("h264", "a1"), FfmpegLogThrottle::messageKey("h264", "a"));
    // A run of digits is one '#', not one per digit.
    EXPECT_EQ(FfmpegLogThrottle::messageKey("", "x#"), FfmpegLogThrottle::messageKey("", "x123"));
    EXPECT_NE(FfmpegLogThrottle::messageKey("", "x##"), FfmpegLogThrottle::messageKey("", "x123"));
}

TEST(FfmpegLogBridge, ThrottleWindowAndHeldBackCount)
{
    FfmpegLogThrottle t;
    auto first = t.decide("h264", "concealing 12 errors", 0);
    EXPECT_TRUE(first.emit);
    EXPECT_EQ(first.suppressed, 0);
    for (int i = 1; i < 100; ++i) {
        EXPECT_FALSE(t.decide("h264", "concealing " + std::to_string(i * 7) + " errors", i * 10'000'000).emit);
    }
    EXPECT_FALSE(t.decide("h264", "concealing 1 errors", 5 * kSecond - 1).emit); // still inside the window
    auto later = t.decide("h264", "concealing 3 errors", 5 * kSecond + 1);
    EXPECT_TRUE(later.emit);
    EXPECT_EQ(later.suppressed, 100);
    auto next = t.decide("h264", "concealing 3 errors", 11 * kSecond);
    EXPECT_TRUE(next.emit);
    EXPECT_EQ(next.suppressed, 0);
}

TEST(FfmpegLogBridge, TableIsEmptiedAtItsLimit)
{
    FfmpegLogThrottle t;
    for (int i = 0; i < 256; ++i) {
        // Distinct texts (numbers would fold): one letter pattern per key.
        std::string msg = "w";
        for (int b = 0; b < 8; ++b) {
            msg += (i >> b) & 1 ? 'a' : 'b';
        }
        EXPECT_TRUE(t.decide("c", msg, 0).emit);
    }
    EXPECT_EQ(t.size(), 256u);
    EXPECT_FALSE(t.decide("c", "wbbbbbbbb", 1).emit); // a known key does not empty the table
    EXPECT_EQ(t.size(), 256u);
    auto fresh = t.decide("c", "new kind", 2);
    EXPECT_TRUE(fresh.emit);
    EXPECT_EQ(fresh.suppressed, 0);
    EXPECT_EQ(t.size(), 1u);
    // The old keys were forgotten: their next message is let through at once.
    EXPECT_TRUE(t.decide("c", "wbbbbbbbb", 3).emit);
}

TEST(FfmpegLogBridge, FloodOfWarningsGivesOneLineThenTheCount)
{
    FfmpegLogThrottle t;
    FakeContext ctx { &kNamedClass };
    LogCapture log;
    for (int i = 0; i < 100; ++i) {
        bridge(t, &ctx, AV_LOG_WARNING, i * 10'000'000, "Invalid NAL unit %d, skipping.\n", i);
    }
    ASSERT_EQ(log.records().size(), 1u) << log.dump();
    EXPECT_EQ(log.records()[0].message, "[ffmpeg:h264 @ item] Invalid NAL unit 0, skipping.");
    EXPECT_EQ(log.records()[0].level, spdlog::level::warn);
    // The same text from another class has its own key.
    FakeContext other { &kPlainClass };
    bridge(t, &other, AV_LOG_WARNING, 2 * kSecond, "Invalid NAL unit %d, skipping.\n", 5);
    EXPECT_EQ(log.records().size(), 2u);
    EXPECT_EQ(log.records()[1].message, "[ffmpeg:mov,mp4] Invalid NAL unit 5, skipping.");
    bridge(t, &ctx, AV_LOG_WARNING, 6 * kSecond, "Invalid NAL unit %d, skipping.\n", 100);
    ASSERT_EQ(log.records().size(), 3u);
    EXPECT_EQ(
        log.records()[2].message, "[ffmpeg:h264 @ item] Invalid NAL unit 100, skipping. (+99 similar suppressed)");
}

TEST(FfmpegLogBridge, LevelsAndFormatting)
{
    FfmpegLogThrottle t;
    FakeContext ctx { &kNamedClass };
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        bridge(t, nullptr, AV_LOG_INFO, 0, "stream %d info\n", 0); // never throttled
    }
    EXPECT_EQ(log.count("[ffmpeg] stream 0 info"), 3u) << log.dump();
    EXPECT_EQ(log.records().back().level, spdlog::level::info);

    log.clear();
    bridge(t, &ctx, AV_LOG_ERROR, 0, "decode_slice_header error\n");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "[ffmpeg:h264 @ item] decode_slice_header error");
    EXPECT_EQ(log.records()[0].level, spdlog::level::err);
    bridge(t, nullptr, AV_LOG_FATAL, 0, "fatal thing");
    bridge(t, nullptr, AV_LOG_PANIC, 0, "panic thing");
    EXPECT_EQ(log.records()[1].level, spdlog::level::err);
    EXPECT_EQ(log.records()[2].level, spdlog::level::err);

    log.clear();
    bridge(t, nullptr, AV_LOG_WARNING, 0, "\n");
    bridge(t, nullptr, AV_LOG_WARNING, 0, "\r\n\n");
    bridge(t, nullptr, AV_LOG_WARNING, 0, "%s", "");
    EXPECT_TRUE(log.records().empty()) << log.dump();

    // More verbose than FFmpeg's current level (info by default): dropped.
    const int saved = av_log_get_level();
    av_log_set_level(AV_LOG_INFO);
    bridge(t, nullptr, AV_LOG_VERBOSE, 0, "verbose");
    bridge(t, nullptr, AV_LOG_DEBUG, 0, "debug");
    EXPECT_TRUE(log.records().empty());
    av_log_set_level(AV_LOG_DEBUG);
    bridge(t, nullptr, AV_LOG_VERBOSE, 0, "now verbose");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, spdlog::level::debug);
    av_log_set_level(saved);
}

TEST(FfmpegLogBridge, LongMessagesAreCutTo1023Characters)
{
    FfmpegLogThrottle t;
    const std::string longText(3000, 'x');
    LogCapture log;
    bridge(t, nullptr, AV_LOG_INFO, 0, "%s", longText.c_str());
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "[ffmpeg] " + std::string(1023, 'x'));
}

TEST(FfmpegLogBridge, InstalledBridgeCarriesFfmpegMessages)
{
    installFfmpegLogBridge();
    installFfmpegLogBridge(); // once per process; a second call changes nothing
    LogCapture log;
    av_log(nullptr, AV_LOG_ERROR, "bridge check %s\n", "one");
    EXPECT_EQ(log.count("[ffmpeg] bridge check one"), 1u) << log.dump();
    FakeContext ctx { &kPlainClass };
    av_log(&ctx, AV_LOG_INFO, "with a class\n");
    EXPECT_EQ(log.count("[ffmpeg:mov,mp4] with a class"), 1u) << log.dump();
}

} // namespace
} // namespace kx

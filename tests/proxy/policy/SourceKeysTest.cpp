// The source hash that keys the indexes, the modification-time epoch, and the completeness rule
// a finished proxy must meet.
#include "proxy/ProxyValidation.h"
#include "proxy/SourceHash.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace kx::proxy {
namespace {

TEST(SourceHash, KnownValueAndNormalisation)
{
    EXPECT_EQ(computeSourceHash("c:/media/clip.mp4", 1234, 13300000000), "2c6f60d81f6bc9d6");
    EXPECT_EQ(computeSourceHash("C:\\Media\\CLIP.mp4", 1234, 13300000000), "2c6f60d81f6bc9d6");
    EXPECT_EQ(computeSourceHash("/tmp/a.mp4", 0, 0), "550cfb75647976b0");
    EXPECT_NE(computeSourceHash("/tmp/a.mp4", 0, 1), computeSourceHash("/tmp/a.mp4", 0, 0));
    EXPECT_NE(computeSourceHash("/tmp/a.mp4", 1, 0), computeSourceHash("/tmp/a.mp4", 0, 0));
    // Only ASCII letters are folded.
    EXPECT_NE(computeSourceHash("/\xC3\x89.mp4", 0, 0), computeSourceHash("/\xC3\xA9.mp4", 0, 0));
    EXPECT_EQ(computeSourceHash("/x", -5, -7).size(), 16u);
}

TEST(SourceStat, SizeAndSecondsSince1601)
{
    test::TempDir dir("kx-proxy-stat");
    const auto file = dir / "clip.bin";
    test::writeFile(file, std::string(1234, 'x'));
    struct timespec times[2] = { { 1600000000, 0 }, { 1600000000, 900000000 } };
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::int64_t size = -1;
    std::int64_t mtime = -1;
    ASSERT_EQ(statSourceFile(file.string(), &size, &mtime, "Test"), 0);
    EXPECT_EQ(size, 1234);
    EXPECT_EQ(mtime, 1600000000 + 11644473600LL);

    EXPECT_EQ(statSourceFile((dir / "missing").string(), &size, &mtime, "Test"), -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(mtime, 0);
    EXPECT_EQ(statSourceFile(dir.path().string(), &size, &mtime, "Test"), -1) << "a folder is not a source";
}

TEST(SourceStat, Utf8Check)
{
    EXPECT_TRUE(isValidUtf8("/media/\xE2\x82\xAC caf\xC3\xA9.mp4"));
    EXPECT_FALSE(isValidUtf8("/media/\xFF.mp4"));
    EXPECT_FALSE(isValidUtf8("/media/\xC3"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF")) << "overlong";
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")) << "surrogate";
}

VideoStreamProbe probe(std::int64_t durationUs, std::int64_t frames)
{
    return { durationUs > 0 || frames > 0, durationUs, frames };
}

TEST(ProxyCompleteness, DurationToleranceAndFrameShare)
{
    EXPECT_EQ(minimumProxyDurationUs(10000000), 9000000);
    EXPECT_EQ(minimumProxyDurationUs(1500000), 1300000);
    EXPECT_EQ(minimumProxyDurationUs(3000000), 2500000);
    EXPECT_EQ(minimumProxyDurationUs(100000), 100000) << "shorter than the tolerance";

    EXPECT_TRUE(proxyProbesLookComplete("p", probe(10000000, 0), probe(9000000, 0)));
    EXPECT_FALSE(proxyProbesLookComplete("p", probe(10000000, 0), probe(8999999, 0)));
    EXPECT_FALSE(proxyProbesLookComplete("p", probe(1000000, 100), probe(1000000, 89)));
    EXPECT_TRUE(proxyProbesLookComplete("p", probe(1000000, 100), probe(1000000, 90)));
    EXPECT_TRUE(proxyProbesLookComplete("p", probe(10000000, 300), probe(0, 300))) << "unknown proxy duration";
    EXPECT_FALSE(proxyProbesLookComplete("p", probe(10000000, 300), VideoStreamProbe {})) << "unreadable proxy";
    EXPECT_TRUE(proxyProbesLookComplete("p", VideoStreamProbe {}, probe(5, 0))) << "unreadable source";
    EXPECT_FALSE(proxyProbesLookComplete("p", VideoStreamProbe {}, probe(0, 5)));
}

} // namespace
} // namespace kx::proxy

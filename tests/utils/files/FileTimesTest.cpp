#include "utils/files/FileTimes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace kx {
namespace {

using test::TempDir;
using test::writeFile;

void setModified(const std::filesystem::path& p, std::int64_t sec, long nsec)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(sec);
    times[1].tv_nsec = nsec;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(FileModifiedTimeMs, MillisecondsSinceTheEpoch)
{
    TempDir dir("kx-mtime");
    const auto file = dir / "clip.mov";
    writeFile(file, "x");
    setModified(file, 1700000000, 123456789);
    EXPECT_EQ(fileModifiedTimeMs(file), 1700000000123);
}

TEST(FileModifiedTimeMs, FailuresGiveZero)
{
    TempDir dir("kx-mtime-fail");
    EXPECT_EQ(fileModifiedTimeMs(dir / "missing.mov"), 0);

    const auto file = dir / "old.mov";
    writeFile(file, "x");
    setModified(file, 0, 0);
    EXPECT_EQ(fileModifiedTimeMs(file), 0);
    setModified(file, -86400 * 365, 0);
    EXPECT_EQ(fileModifiedTimeMs(file), 0);
    setModified(file, 0, 2000000); // 2 ms after the epoch is after it
    EXPECT_EQ(fileModifiedTimeMs(file), 2);
}

} // namespace
} // namespace kx

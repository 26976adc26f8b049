#include "utils/files/AvatarFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(WriteAvatarAtomically, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    TempDir dir("kx-avatar");
    const auto target = dir / "avatar.png";
    writeFile(target, "old picture");
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5000, 'p');
    EXPECT_TRUE(writeAvatarAtomically(target, png));
    EXPECT_EQ(readFile(target), png);
    EXPECT_FALSE(fs::exists(dir / "avatar.png.tmp"));

    EXPECT_TRUE(writeAvatarAtomically(dir / "new.jpg", QByteArray("\xff\xd8\xff", 3)));
    EXPECT_EQ(readFile(dir / "new.jpg"), std::string("\xff\xd8\xff", 3));
}

TEST(WriteAvatarAtomically, MissingFolderIsNotCreated)
{
    TempDir dir("kx-avatar-missing");
    EXPECT_FALSE(writeAvatarAtomically(dir / "no/such/avatar.png", "x"));
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(WriteAvatarAtomically, FailedRenameRemovesTheTemporaryFile)
{
    TempDir dir("kx-avatar-rename");
    const auto target = dir / "avatar.png";
    fs::create_directories(target / "child"); // a non-empty folder cannot be replaced by a file
    EXPECT_FALSE(writeAvatarAtomically(target, "bytes"));
    EXPECT_TRUE(fs::is_directory(target / "child"));
    EXPECT_FALSE(fs::exists(dir / "avatar.png.tmp"));
}

TEST(WriteAvatarAtomically, PlantedLinkAtTheTemporaryNameIsNotFollowed)
{
    TempDir dir("kx-avatar-link");
    const auto victim = dir / "victim.txt";
    writeFile(victim, "keep me");
    fs::create_symlink(victim, dir / "avatar.png.tmp");
    EXPECT_FALSE(writeAvatarAtomically(dir / "avatar.png", "bytes"));
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_FALSE(fs::exists(dir / "avatar.png"));
}

[[noreturn]] void writeUnderSizeLimitAndReport(const fs::path& dir)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit { 100, 100 };
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool ok = writeAvatarAtomically(dir / "avatar.png", std::string(10000, 'n'));
    const bool tempGone = !fs::exists(dir / "avatar.png.tmp");
    const bool oldKept = readFile(dir / "avatar.png") == "old";
    std::_Exit(!ok && tempGone && oldKept ? 0 : 1);
}

TEST(WriteAvatarAtomically, FailedWriteKeepsTheOldTarget)
{
    TempDir dir("kx-avatar-write");
    const auto target = dir / "avatar.png";
    writeFile(target, "old");
    // In a child process whose file-size limit makes the write fail part way.
    EXPECT_EXIT(writeUnderSizeLimitAndReport(dir.path()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kx

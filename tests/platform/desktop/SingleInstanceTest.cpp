// The single-instance lock, the wait for a replaced process and the published window id.
#include "platform/instance/SingleInstance.h"
#include "platform/desktop/MountTable.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace kx::platform;

QString folderOf(const kx::test::TempDir& dir)
{
    return QString::fromStdString(dir.path().string());
}

TEST(InstanceLock, SecondClaimIsHeldUntilTheHolderEnds)
{
    kx::test::TempDir dir("kx-instance");
    // A child process takes the lock and waits; this process then finds it held.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool ok = tryAcquireInstanceLock(folderOf(dir)).result == InstanceLockResult::Acquired;
        const char c = ok ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, '1');
    EXPECT_EQ(tryAcquireInstanceLock(folderOf(dir)).result, InstanceLockResult::Held);

    ::kill(child, SIGKILL);
    EXPECT_EQ(waitForProcessExit(child, 10000), ProcessWaitResult::Ended);
    ::waitpid(child, nullptr, 0);
    // The kernel released the lock with the process.
    EXPECT_EQ(tryAcquireInstanceLock(folderOf(dir)).result, InstanceLockResult::Acquired);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceLock, FailsInAFolderThatDoesNotExist)
{
    const InstanceLockAttempt a = tryAcquireInstanceLock(QStringLiteral("/nonexistent-kx-folder/x"));
    EXPECT_EQ(a.result, InstanceLockResult::Failed);
    EXPECT_NE(a.error, 0);
}

TEST(ProcessWait, EndedAbsentAndStillRunningProcesses)
{
    EXPECT_EQ(waitForProcessExit(0, 100), ProcessWaitResult::NotFound);
    // A process that has already gone (reaped child's id).
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    EXPECT_EQ(waitForProcessExit(gone, 100), ProcessWaitResult::NotFound);

    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        ::usleep(300 * 1000);
        ::_exit(0);
    }
    EXPECT_EQ(waitForProcessExit(sleeper, 50), ProcessWaitResult::TimedOut);
    EXPECT_EQ(waitForProcessExit(sleeper, 20000), ProcessWaitResult::Ended);
    ::waitpid(sleeper, nullptr, 0);
}

TEST(WindowHandle, PublishedIdIsReadBackPerFolderWithUserOnlyAccess)
{
    kx::test::TempDir a("kx-instance");
    kx::test::TempDir b("kx-instance");
    EXPECT_FALSE(readWindowHandle(folderOf(a)).has_value());
    ASSERT_TRUE(publishWindowHandle(folderOf(a), 0x1234567890abcdefull));
    EXPECT_EQ(readWindowHandle(folderOf(a)), std::optional<std::uint64_t>(0x1234567890abcdefull));
    EXPECT_FALSE(readWindowHandle(folderOf(b)).has_value());
    const std::string shm = "/dev/shm" + windowHandleShmName(folderOf(a));
    struct stat st { };
    ASSERT_EQ(::stat(shm.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 8);
    unpublishWindowHandle(folderOf(a));
    EXPECT_FALSE(readWindowHandle(folderOf(a)).has_value());
}

TEST(MountInfo, ParsesIdsAndDecodesEscapedMountPoints)
{
    const QByteArray text = "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
                            "97 29 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
                            "garbage line\n"
                            "x 1 0:1 / /bad rw - tmpfs t rw\n";
    const auto entries = parseMountInfo(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountId, 22);
    EXPECT_EQ(entries[0].mountPoint, QStringLiteral("/proc"));
    EXPECT_EQ(entries[1].mountId, 97);
    EXPECT_EQ(entries[1].mountPoint, QStringLiteral("/media/usb stick"));
}

TEST(MountInfo, WatcherReportsOnlyNewMounts)
{
    kx::test::TempDir dir("kx-mounts");
    const auto table = dir / "mountinfo";
    kx::test::writeFile(table, "1 0 0:1 / / rw - ext4 /dev/a rw\n2 1 0:2 / /proc rw - proc proc rw\n");
    MountTableWatcher watcher(QString::fromStdString(table.string()));
    ASSERT_TRUE(watcher.isOpen());
    EXPECT_TRUE(watcher.takeArrivals().empty());
    // The watcher holds its descriptor; rewrite the same file in place.
    kx::test::writeFile(table, "1 0 0:1 / / rw - ext4 /dev/a rw\n3 1 8:1 / /media/usb rw - vfat /dev/sdb1 rw\n");
    const auto arrived = watcher.takeArrivals();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].mountPoint, QStringLiteral("/media/usb"));
    // A removal alone is no arrival.
    kx::test::writeFile(table, "1 0 0:1 / / rw - ext4 /dev/a rw\n");
    EXPECT_TRUE(watcher.takeArrivals().empty());
}

} // namespace

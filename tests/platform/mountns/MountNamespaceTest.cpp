// Volume arrival on the live mount table: inside a private mount namespace of this test program a
// tmpfs is mounted, and the kernel's change mark on /proc/self/mountinfo reports it.
#include "platform/desktop/MountTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

namespace {

using namespace kx::platform;

TEST(MountNamespace, NewMountIsReportedAndItsRemovalIsNot)
{
    if (::unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN)";
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    kx::test::TempDir dir("kx-mountns");
    MountTableWatcher watcher;
    ASSERT_TRUE(watcher.isOpen());
    EXPECT_FALSE(watcher.waitForChange(0));

    ASSERT_EQ(::mount("kxtest", dir.path().c_str(), "tmpfs", 0, "size=1m"), 0);
    EXPECT_TRUE(watcher.waitForChange(5000));
    const auto arrived = watcher.takeArrivals();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].mountPoint.toStdString(), dir.path().string());
    EXPECT_FALSE(watcher.waitForChange(0)); // reading the table cleared the mark

    ASSERT_EQ(::umount(dir.path().c_str()), 0);
    EXPECT_TRUE(watcher.waitForChange(5000));
    EXPECT_TRUE(watcher.takeArrivals().empty());
}

} // namespace

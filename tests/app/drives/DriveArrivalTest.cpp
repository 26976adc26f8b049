// The drive-arrival filter on the live mount table: inside a private mount namespace of this test
// program a tmpfs appears, and the home page's project list is asked to refresh (queued).
#include "app/window/NativeEventFilters.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

namespace {

class FakeHome : public QObject {
    Q_OBJECT
public:
    int refreshes = 0;
    Q_INVOKABLE void refreshProjects() { ++refreshes; }
};

TEST(DriveArrival, NewMountRefreshesTheProjectListAndRemovalDoesNot)
{
    if (::unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN and a single-threaded process)";
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    kx::test::TempDir dir("kx-drives");
    FakeHome home;
    kx::RemovableDriveArrivalFilter filter(&home);
    filter.startWatching();
    // Window messages never exist here: every native event passes on.
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", nullptr, nullptr));

    ASSERT_EQ(::mount("kxvolume", dir.path().c_str(), "tmpfs", 0, "size=1m"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return home.refreshes == 1; }, 10000));
    ASSERT_EQ(::umount(dir.path().c_str()), 0);
    QTest::qWait(300);
    EXPECT_EQ(home.refreshes, 1);
    EXPECT_EQ(filter.refreshCount(), 1);
}

TEST(DriveArrival, WithoutAHomeViewModelNothingIsAsked)
{
    kx::RemovableDriveArrivalFilter filter(nullptr);
    filter.startWatching();
    EXPECT_EQ(filter.checkMountTable(), 0); // nothing changed since the snapshot
    EXPECT_EQ(filter.refreshCount(), 0);
    kx::FramelessChromeFilter frameless;
    EXPECT_FALSE(frameless.nativeEventFilter("windows_generic_MSG", nullptr, nullptr));
}

} // namespace

#include "DriveArrivalTest.moc"

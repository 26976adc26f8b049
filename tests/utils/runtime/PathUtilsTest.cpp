#include "utils/PathUtils.h"
#include "platform/RemovableDrive.h"
#include "support/TempDir.h"
#include "utils/Paths.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using kx::test::TempDir;
using kx::test::writeFile;

TEST(PathUtils, UrlToLocalPathTable)
{
    struct Case {
        QString url;
        QString path;
    };
    const Case cases[] = {
        { "file:///home/u/a.mp4", "/home/u/a.mp4" },
        { "file:///home/u/My%20Clips/%C3%A9t%C3%A9.mov", "/home/u/My Clips/été.mov" },
#ifdef _WIN32
        { "file:///C:/Users/u/a.mp4", "C:/Users/u/a.mp4" },
#else
        { "file:///C:/Users/u/a.mp4", "/C:/Users/u/a.mp4" },
#endif
        { "file://server/share/a.mp4", "//server/share/a.mp4" },
        { "file:relative.txt", "relative.txt" },
        { "https://example.com/a.mp4", "" },
        { "qrc:/kx/a.png", "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::PathUtils::urlToLocalPath(QUrl(c.url)), c.path) << c.url.toStdString();
}

TEST(PathUtils, UrlsToLocalPathsKeepsLengthAndOrder)
{
    const QList<QUrl> urls { QUrl("file:///a/1.png"), QUrl("http://x/2.png"), QUrl("file:///b/3%23.png") };
    EXPECT_EQ(kx::PathUtils::urlsToLocalPaths(urls), (QStringList { "/a/1.png", "", "/b/3#.png" }));
    EXPECT_TRUE(kx::PathUtils::urlsToLocalPaths({}).isEmpty());
}

TEST(PathUtils, NonDevicePathsAreNotRemovable)
{
    for (const char* path : { "", "/proc/self/status", "/sys/kernel" })
        EXPECT_FALSE(kx::PathUtils::isRemovablePath(path)) << path;
    // Whatever the answer for an existing temporary folder, a missing file below it gets the same.
    TempDir dir;
    EXPECT_EQ(kx::PathUtils::isRemovablePath(kx::toQString(dir / "missing/sub/file.mp4")),
        kx::PathUtils::isRemovablePath(kx::toQString(dir.path())));
}

namespace {

// A miniature sysfs: devices/<bus path>/block/<disk>[/<partition>], class/block links.
class FakeSysfs {
public:
    void addDisk(const std::string& busPath, const std::string& disk, bool removable,
        const std::vector<std::string>& partitions = {})
    {
        const fs::path diskDir = m_dir / "devices" / busPath / "block" / disk;
        fs::create_directories(diskDir);
        writeFile(diskDir / "removable", removable ? "1\n" : "0\n");
        link(disk, diskDir);
        for (const std::string& part : partitions) {
            fs::create_directories(diskDir / part);
            writeFile(diskDir / part / "partition", "1\n");
            link(part, diskDir / part);
        }
    }
    void addMapper(const std::string& name, const std::vector<std::string>& below)
    {
        const fs::path dir = m_dir / "devices/virtual/block" / name;
        fs::create_directories(dir / "slaves");
        writeFile(dir / "removable", "0\n");
        for (const std::string& b : below)
            fs::create_directory_symlink(fs::canonical(m_dir / "class/block" / b), dir / "slaves" / b);
        link(name, dir);
    }
    QString root() const { return kx::toQString(m_dir.path()); }

private:
    void link(const std::string& name, const fs::path& target)
    {
        fs::create_directories(m_dir / "class/block");
        fs::create_directory_symlink(target, m_dir / "class/block" / name);
    }
    TempDir m_dir;
};

} // namespace

TEST(RemovableDrive, BlockDeviceRules)
{
    FakeSysfs sys;
    sys.addDisk("pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "sda", false, { "sda1", "sda2" });
    sys.addDisk("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", "sdb", false, { "sdb1" });
    sys.addDisk("pci0000:00/0000:00:14.0/mmc_host/mmc0/mmc0:0001", "mmcblk0", true, { "mmcblk0p1" });
    sys.addDisk("pci0000:00/0000:00:1d.0/nvme/nvme0", "nvme0n1", false, { "nvme0n1p1" });
    sys.addMapper("dm-0", { "sdb1" });
    sys.addMapper("dm-1", { "nvme0n1p1" });

    struct Case {
        const char* device;
        bool removable;
    };
    const Case cases[] = {
        { "sda", false },
        { "sda2", false },
        { "sdb", true }, // USB disk that calls itself fixed
        { "sdb1", true },
        { "mmcblk0p1", true }, // removable flag on the disk
        { "nvme0n1p1", false },
        { "dm-0", true }, // encrypted volume on the USB disk
        { "dm-1", false },
        { "sdz9", false }, // unknown device
        { "", false },
        { "../sda", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::platform::isRemovableBlockDevice(c.device, sys.root()), c.removable) << c.device;
}

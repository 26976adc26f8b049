#pragma once

#include <QString>

namespace kx::platform {

// True when `path` lies on removable storage: a block device the kernel marks removable, or one
// attached through USB (external disks that report themselves as fixed). Device-mapper devices
// (LUKS, LVM) are judged by the devices below them. False for paths on network, memory or
// virtual file systems, and whenever the answer cannot be determined. The path need not exist;
// its nearest existing ancestor decides.
bool isPathOnRemovableDrive(const QString& path);

// The same decision for a kernel block device name ("sdb1", "nvme0n1p2", "dm-0"), reading the
// sysfs tree under `sysRoot` ("/sys" on a live system).
bool isRemovableBlockDevice(const QString& deviceName, const QString& sysRoot = QStringLiteral("/sys"));

} // namespace kx::platform

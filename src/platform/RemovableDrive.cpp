#include "platform/RemovableDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace kx::platform {

namespace {

QString readFirstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readLine(64)).trimmed();
}

bool isRemovableDevice(const QString& deviceName, const QString& sysRoot, int depth)
{
    if (deviceName.isEmpty() || deviceName.contains(QLatin1Char('/')) || deviceName.startsWith(QLatin1Char('.'))
        || depth > 8)
        return false;
    // /sys/class/block/<name> links into the device tree; a partition's folder sits inside its disk's.
    const QFileInfo link(sysRoot + QStringLiteral("/class/block/") + deviceName);
    const QString devicePath = link.canonicalFilePath();
    if (devicePath.isEmpty())
        return false;
    QString diskPath = devicePath;
    if (QFileInfo::exists(devicePath + QStringLiteral("/partition")))
        diskPath = QFileInfo(devicePath).absolutePath();

    if (readFirstLine(diskPath + QStringLiteral("/removable")) == QLatin1String("1"))
        return true;
    if (diskPath.contains(QStringLiteral("/usb")))
        return true;

    // Device mapper and similar stacked devices: removable when a device below them is.
    const QDir slaves(diskPath + QStringLiteral("/slaves"));
    const QStringList below = slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : below) {
        if (isRemovableDevice(name, sysRoot, depth + 1))
            return true;
    }
    return false;
}

} // namespace

bool isRemovableBlockDevice(const QString& deviceName, const QString& sysRoot)
{
    return isRemovableDevice(deviceName, sysRoot, 0);
}

bool isPathOnRemovableDrive(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFileInfo info(QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path)));
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return false;
        info = QFileInfo(parent);
    }
    const QStorageInfo storage(info.absoluteFilePath());
    if (!storage.isValid())
        return false;
    const QString device = QString::fromLocal8Bit(storage.device());
    if (!device.startsWith(QStringLiteral("/dev/")))
        return false;
    // Resolve /dev/disk/by-*/ and /dev/mapper/ links to the kernel name.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    const QString kernelName = QFileInfo(canonical.isEmpty() ? device : canonical).fileName();
    return isRemovableBlockDevice(kernelName);
}

} // namespace kx::platform

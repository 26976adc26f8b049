#pragma once
// Volume arrival on Linux: the kernel marks /proc/self/mountinfo with POLLPRI whenever the mount
// table changes; a mount id that was not there before is a newly arrived volume.
#include <QString>

#include <set>
#include <vector>

namespace kx::platform {

struct MountEntry {
    int mountId = 0;
    QString mountPoint;
};

// Parses mountinfo text (one mount per line: id, parent id, major:minor, root, mount point, ...).
// Lines that cannot be read are skipped. Octal escapes in the mount point ("\040") are decoded.
std::vector<MountEntry> parseMountInfo(const QByteArray& text);

class MountTableWatcher {
public:
    // Opens `path` (normally "/proc/self/mountinfo") and takes the first snapshot.
    explicit MountTableWatcher(const QString& path = QStringLiteral("/proc/self/mountinfo"));
    ~MountTableWatcher();
    MountTableWatcher(const MountTableWatcher&) = delete;
    MountTableWatcher& operator=(const MountTableWatcher&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The descriptor to poll for POLLPRI (or a Qt exception notifier); -1 when not open.
    int fd() const { return m_fd; }

    // Re-reads the table and returns the mounts that appeared since the last snapshot (removed
    // mounts are forgotten, never reported).
    std::vector<MountEntry> takeArrivals();

    // Waits up to `timeoutMs` for the kernel's change mark; true when one came.
    bool waitForChange(int timeoutMs) const;

private:
    QByteArray readAll() const;

    int m_fd = -1;
    std::set<int> m_known;
};

} // namespace kx::platform

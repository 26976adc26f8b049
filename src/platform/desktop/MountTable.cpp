#include "platform/desktop/MountTable.h"

#include <QFile>
#include <QList>

#if defined(__linux__)
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace kx::platform {

namespace {

QString decodeOctalEscapes(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (const char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(static_cast<char>(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

} // namespace

std::vector<MountEntry> parseMountInfo(const QByteArray& text)
{
    std::vector<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        bool ok = false;
        const int id = fields[0].toInt(&ok);
        if (!ok)
            continue;
        entries.push_back({ id, decodeOctalEscapes(fields[4]) });
    }
    return entries;
}

MountTableWatcher::MountTableWatcher(const QString& path)
{
#if defined(__linux__)
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
#else
    (void)path;
#endif
    for (const MountEntry& e : parseMountInfo(readAll()))
        m_known.insert(e.mountId);
}

MountTableWatcher::~MountTableWatcher()
{
#if defined(__linux__)
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

QByteArray MountTableWatcher::readAll() const
{
    QByteArray all;
#if defined(__linux__)
    if (m_fd < 0)
        return all;
    // Reading from offset 0 also clears the kernel's change mark.
    if (::lseek(m_fd, 0, SEEK_SET) < 0)
        return all;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(buf, n);
    }
#endif
    return all;
}

std::vector<MountEntry> MountTableWatcher::takeArrivals()
{
    std::vector<MountEntry> arrivals;
    std::set<int> now;
    for (const MountEntry& e : parseMountInfo(readAll())) {
        now.insert(e.mountId);
        if (!m_known.count(e.mountId))
            arrivals.push_back(e);
    }
    m_known = std::move(now);
    return arrivals;
}

bool MountTableWatcher::waitForChange(int timeoutMs) const
{
#if defined(__linux__)
    if (m_fd < 0)
        return false;
    pollfd p { m_fd, POLLPRI, 0 };
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
#else
    (void)timeoutMs;
    return false;
#endif
}

} // namespace kx::platform

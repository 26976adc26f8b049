#include "platform/instance/SingleInstance.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#if defined(__linux__)
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#endif

namespace kx::platform {

namespace {

QString uidText()
{
#if defined(__linux__)
    return QString::number(::getuid());
#else
    return QStringLiteral("0");
#endif
}

std::uint32_t fnv1a(const QByteArray& bytes)
{
    std::uint32_t h = 2166136261u;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

} // namespace

QString instanceFolder()
{
#if defined(__linux__)
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat st { };
        if (::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return QString::fromLocal8Bit(runtime);
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/kx-") + uidText();
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st { };
    // A folder someone else made, or one open to others, could be used to take over the instance.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return {};
    return folder;
#else
    return QDir::tempPath();
#endif
}

InstanceLockAttempt tryAcquireInstanceLock(const QString& folder)
{
#if defined(__linux__)
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/KxEditor_SingleInstance.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return { InstanceLockResult::Failed, errno };
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return { InstanceLockResult::Acquired, 0 }; // fd stays open for the life of the process
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
        return { InstanceLockResult::Held, 0 };
    return { InstanceLockResult::Failed, err };
#else
    (void)folder;
    return { InstanceLockResult::Acquired, 0 };
#endif
}

ProcessWaitResult waitForProcessExit(int pid, int timeoutMs)
{
#if defined(__linux__)
    if (pid <= 0)
        return ProcessWaitResult::NotFound;
#if defined(SYS_pidfd_open)
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd p { pidfd, POLLIN, 0 };
        int rc;
        do {
            rc = ::poll(&p, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        ::close(pidfd);
        return rc > 0 ? ProcessWaitResult::Ended : ProcessWaitResult::TimedOut;
    }
    if (errno == ESRCH)
        return ProcessWaitResult::NotFound;
#endif
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return ProcessWaitResult::NotFound;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return ProcessWaitResult::Ended;
    }
    return ProcessWaitResult::TimedOut;
#else
    (void)pid;
    (void)timeoutMs;
    return ProcessWaitResult::NotFound;
#endif
}

QString instanceSocketPath(const QString& folder)
{
    return folder + QStringLiteral("/KxEditor_IPC-") + uidText();
}

std::string windowHandleShmName(const QString& folder)
{
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", fnv1a(QFile::encodeName(folder)));
    return "/KxEditor_MainHwnd-" + uidText().toStdString() + "-" + hash;
}

bool publishWindowHandle(const QString& folder, std::uint64_t windowId)
{
#if defined(__linux__)
    const std::string name = windowHandleShmName(folder);
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(windowId >> (8 * i));
    if (::ftruncate(fd, 8) != 0 || ::pwrite(fd, bytes, 8, 0) != 8) {
        ::close(fd);
        return false;
    }
    return true; // the descriptor stays open for the life of the process
#else
    (void)folder;
    (void)windowId;
    return false;
#endif
}

std::optional<std::uint64_t> readWindowHandle(const QString& folder)
{
#if defined(__linux__)
    const std::string name = windowHandleShmName(folder);
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    unsigned char bytes[8];
    const ssize_t n = ::pread(fd, bytes, 8, 0);
    ::close(fd);
    if (n != 8)
        return std::nullopt;
    std::uint64_t id = 0;
    for (int i = 0; i < 8; ++i)
        id |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return id;
#else
    (void)folder;
    return std::nullopt;
#endif
}

void unpublishWindowHandle(const QString& folder)
{
#if defined(__linux__)
    ::shm_unlink(windowHandleShmName(folder).c_str());
#else
    (void)folder;
#endif
}

} // namespace kx::platform

#include "core/atlas/AtomicFileWriter.h"

#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target)
    : m_target(std::move(target))
{
    m_temp = m_target;
    m_temp += ".tmp";
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_open) {
        discardTemp();
    }
}

void AtomicFileWriter::discardTemp()
{
    // Unlink while still holding the lock, so no other writer can adopt the half-written file.
    if (m_fd >= 0) {
        ::unlink(m_temp.c_str());
        ::close(m_fd);
    }
    m_fd = -1;
    m_open = false;
}

bool AtomicFileWriter::open()
{
    if (m_open) {
        return true;
    }
    const std::filesystem::path parent = m_target.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            SPDLOG_ERROR("AtomicFileWriter: create_directories failed for '{}': {}", pathToUtf8(parent), ec.message());
            return false;
        }
    }
    const std::string tempUtf8 = pathToUtf8(m_temp);
    // Not O_TRUNC: the file may belong to a writer that is still busy; truncate only once it is ours.
    const int fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        SPDLOG_ERROR("AtomicFileWriter: CreateFileW failed for '{}' err={}", tempUtf8, errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        SPDLOG_ERROR("AtomicFileWriter: CreateFileW failed for '{}' err={}", tempUtf8, err);
        return false;
    }
    // The name may have been renamed away between open and lock: then this inode is someone's target.
    struct stat opened { };
    struct stat named { };
    if (::fstat(fd, &opened) != 0 || ::stat(m_temp.c_str(), &named) != 0 || opened.st_ino != named.st_ino
        || opened.st_dev != named.st_dev) {
        ::close(fd);
        SPDLOG_ERROR("AtomicFileWriter: CreateFileW failed for '{}' err={}", tempUtf8, EBUSY);
        return false;
    }
    if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        SPDLOG_ERROR("AtomicFileWriter: CreateFileW failed for '{}' err={}", tempUtf8, err);
        return false;
    }
    m_fd = fd;
    m_open = true;
    return true;
}

bool AtomicFileWriter::write(const void* bytes, std::size_t length)
{
    if (!m_open) {
        return false;
    }
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    while (done < length) {
        const std::size_t chunk = std::min(length - done, kMaxWriteChunk);
        const ssize_t n = ::write(m_fd, p + done, chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || static_cast<std::size_t>(n) != chunk) {
            SPDLOG_ERROR("AtomicFileWriter: WriteFile failed for '{}' err={}", pathToUtf8(m_temp), n < 0 ? errno : EIO);
            return false;
        }
        done += chunk;
    }
    return true;
}

bool AtomicFileWriter::commit()
{
    if (!m_open) {
        return false;
    }
    const std::string tempUtf8 = pathToUtf8(m_temp);
    if (::fsync(m_fd) != 0) {
        SPDLOG_ERROR("AtomicFileWriter: FlushFileBuffers failed for '{}' err={}", tempUtf8, errno);
        discardTemp();
        return false;
    }
    // A plain replace. Unlike on systems with mandatory share modes, this also succeeds while a
    // reader still maps the old target: that reader keeps the old file's contents until it unmaps.
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        SPDLOG_ERROR(
            "AtomicFileWriter: MoveFileExW failed for '{}' -> '{}' err={}", tempUtf8, pathToUtf8(m_target), errno);
        discardTemp();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    m_open = false;
    if (::close(fd) != 0) {
        // The data was flushed before the rename, so the target is complete; only report it.
        SPDLOG_WARN("AtomicFileWriter: CloseHandle failed for '{}' err={}", pathToUtf8(m_target), errno);
    }
    // Make the rename itself durable.
    const std::filesystem::path parent = m_target.parent_path().empty() ? "." : m_target.parent_path();
    const int dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace kx

#include "utils/files/AvatarFile.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace kx {

bool writeAvatarAtomically(const std::filesystem::path& target, ByteView bytes)
{
    std::filesystem::path temp = target;
    temp += ".tmp";
    // O_NOFOLLOW: a link planted at the predictable temporary name must not redirect the write.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        SPDLOG_WARN("writeAvatarAtomically: cannot open '{}': {}", temp.string(), std::strerror(errno));
        return false;
    }
    auto failAndClean = [&](const char* what, int err) {
        SPDLOG_WARN("writeAvatarAtomically: {} '{}' failed: {}", what, temp.string(), std::strerror(err));
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return false;
    };
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return failAndClean("writing", err);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename makes it the target, or a crash could leave an
    // empty target behind a completed rename.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return failAndClean("flushing", err);
    }
    if (::close(fd) != 0)
        return failAndClean("closing", errno);
    if (std::rename(temp.c_str(), target.c_str()) != 0)
        return failAndClean("renaming", errno);
    return true;
}

} // namespace kx

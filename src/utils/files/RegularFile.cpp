#include "utils/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kx {

namespace {

std::optional<std::string> fail(RegularFileError* error, RegularFileError why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> regularFileSize(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::is_regular_file(st))
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

std::optional<std::string> readRegularFile(const fs::path& path, std::uint64_t maxBytes, RegularFileError* error)
{
    if (error)
        *error = RegularFileError::None;
#ifdef _WIN32
    // Named pipes do not live in the file namespace here; the status check is enough.
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec)
        return fail(error, RegularFileError::CannotOpen);
    if (!fs::is_regular_file(st))
        return fail(error, RegularFileError::NotRegular);
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return fail(error, RegularFileError::CannotOpen);
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return fail(error, RegularFileError::ReadFailed);
    if (size > maxBytes)
        return fail(error, RegularFileError::TooLarge);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
        return fail(error, RegularFileError::ReadFailed);
    return bytes;
#else
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(error, RegularFileError::CannotOpen);
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail(error, RegularFileError::ReadFailed);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, RegularFileError::NotRegular);
    }
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail(error, RegularFileError::TooLarge);
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (true) {
        if (done == bytes.size()) {
            // The file may have grown since fstat: read on, within the limit.
            if (bytes.size() >= maxBytes) {
                char probe = 0;
                ssize_t n = 0;
                do {
                    n = ::read(fd, &probe, 1);
                } while (n < 0 && errno == EINTR);
                ::close(fd);
                if (n > 0)
                    return fail(error, RegularFileError::TooLarge);
                if (n < 0)
                    return fail(error, RegularFileError::ReadFailed);
                return bytes;
            }
            bytes.resize(std::min<std::uint64_t>(maxBytes, bytes.size() + 65536));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return fail(error, RegularFileError::ReadFailed);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
#endif
}

} // namespace kx

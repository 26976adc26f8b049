#include "utils/zip/ZipHeaderStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace kx {
namespace {

constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
constexpr std::uint32_t kEndOfCentralDirSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(le16(p)) | (static_cast<std::uint32_t>(le16(p + 2)) << 16);
}

std::uint64_t le64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

void putLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

bool readAt(int fd, std::uint64_t offset, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAt(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

struct CentralDirectory {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// Finds the end-of-central-directory record (and its zip64 form when the plain one is saturated).
std::optional<CentralDirectory> locateCentralDirectory(int fd, std::uint64_t fileSize)
{
    if (fileSize < kEndRecordSize)
        return std::nullopt;
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndRecordSize + 0xFFFF));
    std::vector<std::uint8_t> tail(tailSize);
    const std::uint64_t tailStart = fileSize - tailSize;
    if (!readAt(fd, tailStart, tail.data(), tail.size()))
        return std::nullopt;
    for (std::size_t at = tailSize - kEndRecordSize + 1; at-- > 0;) {
        const std::uint8_t* record = tail.data() + at;
        if (le32(record) != kEndOfCentralDirSig || at + kEndRecordSize + le16(record + 20) != tailSize)
            continue;
        CentralDirectory cd { le16(record + 10), le32(record + 12), le32(record + 16) };
        if (cd.entries == 0xFFFF || cd.size == 0xFFFFFFFF || cd.offset == 0xFFFFFFFF) {
            const std::uint64_t endAt = tailStart + at;
            std::uint8_t locator[kZip64LocatorSize];
            std::uint8_t end64[kZip64EndSize];
            if (endAt < kZip64LocatorSize || !readAt(fd, endAt - kZip64LocatorSize, locator, sizeof locator)
                || le32(locator) != kZip64LocatorSig)
                return std::nullopt;
            const std::uint64_t end64At = le64(locator + 8);
            if (end64At > fileSize || fileSize - end64At < kZip64EndSize || !readAt(fd, end64At, end64, sizeof end64)
                || le32(end64) != kZip64EndSig)
                return std::nullopt;
            cd = CentralDirectory { le64(end64 + 32), le64(end64 + 40), le64(end64 + 48) };
        }
        if (cd.offset > fileSize || cd.size > fileSize - cd.offset)
            return std::nullopt;
        return cd;
    }
    return std::nullopt;
}

// The local header offset of a central record, following its zip64 extra field when saturated.
std::optional<std::uint64_t> localHeaderOffset(
    const std::uint8_t* record, const std::uint8_t* extra, std::size_t extraSize)
{
    const std::uint32_t offset32 = le32(record + 42);
    if (offset32 != 0xFFFFFFFF)
        return offset32;
    // The zip64 field holds, in this order, only the values saturated in the record.
    std::size_t skip = (le32(record + 24) == 0xFFFFFFFF ? 8 : 0) + (le32(record + 20) == 0xFFFFFFFF ? 8 : 0);
    for (std::size_t at = 0; at + 4 <= extraSize;) {
        const std::uint16_t id = le16(extra + at);
        const std::uint16_t size = le16(extra + at + 2);
        if (at + 4 + size > extraSize)
            break;
        if (id == kZip64ExtraId && skip + 8 <= size)
            return le64(extra + at + 4 + skip);
        at += 4 + static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

} // namespace

bool stampZipHeaderFields(const std::filesystem::path& archive, std::uint16_t versionMadeBy, std::uint16_t flagBits)
{
    const int fd = ::open(archive.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto fail = [fd](int err) {
        ::close(fd);
        errno = err;
        return false;
    };
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    errno = 0;
    const auto cd = locateCentralDirectory(fd, fileSize);
    if (!cd)
        return fail(errno ? errno : EINVAL);

    std::vector<std::uint8_t> directory(static_cast<std::size_t>(cd->size));
    if (!readAt(fd, cd->offset, directory.data(), directory.size()))
        return fail(errno);

    std::size_t at = 0;
    for (std::uint64_t entry = 0; entry < cd->entries; ++entry) {
        if (directory.size() - at < kCentralHeaderSize)
            return fail(EINVAL);
        std::uint8_t* record = directory.data() + at;
        if (le32(record) != kCentralHeaderSig)
            return fail(EINVAL);
        const std::size_t nameSize = le16(record + 28);
        const std::size_t extraSize = le16(record + 30);
        const std::size_t commentSize = le16(record + 32);
        const std::size_t recordSize = kCentralHeaderSize + nameSize + extraSize + commentSize;
        if (directory.size() - at < recordSize)
            return fail(EINVAL);
        const auto local = localHeaderOffset(record, record + kCentralHeaderSize + nameSize, extraSize);
        if (!local || *local > fileSize || fileSize - *local < kLocalHeaderSize)
            return fail(EINVAL);

        std::uint8_t header[kLocalHeaderSize];
        if (!readAt(fd, *local, header, sizeof header))
            return fail(errno);
        if (le32(header) != kLocalHeaderSig)
            return fail(EINVAL);
        std::uint8_t localFlags[2];
        putLe16(localFlags, static_cast<std::uint16_t>(le16(header + 6) | flagBits));
        if (!writeAt(fd, *local + 6, localFlags, sizeof localFlags))
            return fail(errno);

        putLe16(record + 4, versionMadeBy);
        putLe16(record + 8, static_cast<std::uint16_t>(le16(record + 8) | flagBits));
        at += recordSize;
    }
    if (!writeAt(fd, cd->offset, directory.data(), directory.size()))
        return fail(errno);
    if (::close(fd) != 0)
        return false;
    return true;
}

} // namespace kx

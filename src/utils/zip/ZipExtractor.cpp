#include "utils/zip/ZipExtractor.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;

struct ZipDiscarder {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};

// Maps an error of the zip reader to the extractor's result.
int classify(int zipError)
{
    switch (zipError) {
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        return zipextract::kBadPassword;
    case ZIP_ER_CRC:
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_INTERNAL:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
    case ZIP_ER_MULTIDISK:
        return zipextract::kDamaged;
    default:
        return zipextract::kFailed;
    }
}

std::string describe(int zipError, int sysError)
{
    zip_error_t error;
    zip_error_init_with_code(&error, zipError);
    if (sysError != 0 && zip_error_system_type(&error) == ZIP_ET_SYS)
        zip_error_set(&error, zipError, sysError);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct PlannedEntry {
    std::string name;
    fs::path relative;
    bool directory = false;
    bool selected = false;
};

// Unix file type of an entry made on a Unix host (0 when the archive does not record one).
unsigned unixFileType(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0 || opsys != ZIP_OPSYS_UNIX)
        return 0;
    return (attributes >> 16) & S_IFMT;
}

// Creates the folders of rel below dest one by one. An existing symbolic link on the way would
// redirect the write outside dest, so it refuses the entry; an existing non-folder fails it.
int ensureFolders(
    const fs::path& dest, const fs::path& rel, const std::string& entryName, std::vector<fs::path>* created = nullptr)
{
    fs::path current = dest;
    for (const auto& part : rel) {
        current /= part;
        std::error_code ec;
        const auto status = fs::symlink_status(current, ec);
        if (fs::is_symlink(status)) {
            SPDLOG_ERROR("ZipCryptoExtractor: entry '{}' would pass through the symbolic link '{}'", entryName,
                current.string());
            return zipextract::kDamaged;
        }
        if (fs::is_directory(status))
            continue;
        if (fs::exists(status)) {
            SPDLOG_ERROR("ZipCryptoExtractor: cannot create folder '{}': a file of that name exists", current.string());
            return zipextract::kFailed;
        }
        if (!fs::create_directory(current, ec) && ec) {
            SPDLOG_ERROR("ZipCryptoExtractor: cannot create folder '{}': {}", current.string(), ec.message());
            return ec == std::errc::no_space_on_device ? zipextract::kNoSpace : zipextract::kFailed;
        }
        if (created)
            created->push_back(current);
    }
    return zipextract::kOk;
}

fs::path temporarySibling(const fs::path& target)
{
    static thread_local std::mt19937_64 rng { std::random_device {}() };
    return target.parent_path() / fmt::format(".{}.kxpart{:016x}", target.filename().string(), rng());
}

class Extraction {
public:
    Extraction(zip_t* za, const fs::path& dest, std::string_view password, const std::atomic<bool>* cancel,
        std::uint64_t maxBytes)
        : m_za(za)
        , m_dest(dest)
        , m_password(password)
        , m_cancel(cancel)
        , m_maxBytes(maxBytes)
    {
    }

    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_acquire); }

    int ensureFolder(const PlannedEntry& entry)
    {
        return ensureFolders(m_dest, entry.relative, entry.name, &m_created);
    }

    // Removes the files and folders this extraction created (newest first); folders only when
    // empty, so nothing that was there before is touched.
    void removeCreated()
    {
        std::error_code ec;
        for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
            fs::remove(*it, ec);
        m_created.clear();
    }

    int extractFile(zip_uint64_t index, const PlannedEntry& entry)
    {
        if (const int rc = ensureFolders(m_dest, entry.relative.parent_path(), entry.name, &m_created);
            rc != zipextract::kOk)
            return rc;
        const fs::path target = m_dest / entry.relative;
        std::error_code ec;
        const bool targetExisted = fs::exists(fs::symlink_status(target, ec));
        if (fs::is_symlink(fs::symlink_status(target, ec))) {
            SPDLOG_ERROR(
                "ZipCryptoExtractor: entry '{}' would replace the symbolic link '{}'", entry.name, target.string());
            return zipextract::kDamaged;
        }

        // Methods the reader cannot handle are refused up front: opening such an entry fails
        // anyway, and the library does not release everything on that path.
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_za, index, 0, &st) != 0) {
            const int err = zip_error_code_zip(zip_get_error(m_za));
            SPDLOG_ERROR("ZipCryptoExtractor: cannot read entry '{}': {}", entry.name, describe(err, 0));
            return classify(err);
        }
        if (((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE
                && !zip_encryption_method_supported(st.encryption_method, 0))
            || ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))) {
            SPDLOG_ERROR("ZipCryptoExtractor: entry '{}' uses an unsupported method (compression {}, encryption {})",
                entry.name, st.comp_method, st.encryption_method);
            return zipextract::kFailed;
        }

        std::unique_ptr<zip_file_t, ZipFileCloser> zf(
            zip_fopen_index_encrypted(m_za, index, 0, m_password.empty() ? nullptr : m_password.c_str()));
        if (!zf) {
            const int err = zip_error_code_zip(zip_get_error(m_za));
            SPDLOG_ERROR("ZipCryptoExtractor: cannot open entry '{}': {}", entry.name, describe(err, 0));
            return classify(err);
        }

        const fs::path temp = temporarySibling(target);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int error = errno;
            SPDLOG_ERROR("ZipCryptoExtractor: cannot create '{}': {}", temp.string(), std::strerror(error));
            return zipextract::resultForWriteError(error);
        }
        const int rc = copyEntry(zf.get(), fd, entry);
        const bool closed = ::close(fd) == 0;
        if (rc == zipextract::kOk && !closed) {
            const int error = errno;
            SPDLOG_ERROR("ZipCryptoExtractor: cannot write '{}': {}", target.string(), std::strerror(error));
            fs::remove(temp, ec);
            return zipextract::resultForWriteError(error);
        }
        if (rc != zipextract::kOk) {
            fs::remove(temp, ec);
            return rc;
        }
        fs::rename(temp, target, ec);
        if (ec) {
            SPDLOG_ERROR("ZipCryptoExtractor: cannot write '{}': {}", target.string(), ec.message());
            fs::remove(temp, ec);
            return zipextract::kFailed;
        }
        if (!targetExisted)
            m_created.push_back(target);
        return zipextract::kOk;
    }

private:
    int copyEntry(zip_file_t* zf, int fd, const PlannedEntry& entry)
    {
        std::array<char, 64 * 1024> buffer;
        for (;;) {
            if (cancelled())
                return zipextract::kCancelled;
            const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
            if (n < 0) {
                zip_error_t* error = zip_file_get_error(zf);
                const int err = zip_error_code_zip(error);
                SPDLOG_ERROR("ZipCryptoExtractor: cannot read entry '{}': {}", entry.name,
                    describe(err, zip_error_code_system(error)));
                return classify(err);
            }
            if (n == 0)
                return zipextract::kOk;
            m_written += static_cast<std::uint64_t>(n);
            if (m_written > m_maxBytes) {
                SPDLOG_ERROR("ZipCryptoExtractor: archive expands beyond {} bytes at entry '{}'; refused", m_maxBytes,
                    entry.name);
                return zipextract::kDamaged;
            }
            const char* p = buffer.data();
            auto left = static_cast<std::size_t>(n);
            while (left > 0) {
                const ssize_t w = ::write(fd, p, left);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    const int error = w < 0 ? errno : ENOSPC;
                    SPDLOG_ERROR("ZipCryptoExtractor: cannot write entry '{}': {}", entry.name, std::strerror(error));
                    return zipextract::resultForWriteError(error);
                }
                p += w;
                left -= static_cast<std::size_t>(w);
            }
        }
    }

    zip_t* m_za;
    fs::path m_dest;
    std::string m_password;
    const std::atomic<bool>* m_cancel;
    std::uint64_t m_maxBytes;
    std::uint64_t m_written = 0;
    std::vector<fs::path> m_created;
};

} // namespace

int zipextract::resultForWriteError(int error)
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return kNoSpace;
#endif
    return error == ENOSPC ? kNoSpace : kFailed;
}

std::optional<fs::path> zipEntryRelativePath(std::string_view entryName)
{
    std::string name(entryName);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    fs::path rel;
    for (const auto& part : parts)
        rel /= part;
    return rel;
}

int extractMatchingTo(const fs::path& archive, const fs::path& dest, std::string_view password,
    const ZipEntryFilter& filter, const ZipProgress& progress, const std::atomic<bool>* cancel)
{
    int openError = 0;
    std::unique_ptr<zip_t, ZipDiscarder> za(zip_open(archive.c_str(), ZIP_RDONLY, &openError));
    if (!za) {
        SPDLOG_ERROR("ZipCryptoExtractor: cannot open '{}': {}", archive.string(), describe(openError, errno));
        return classify(openError);
    }
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count <= 0) {
        SPDLOG_ERROR("ZipCryptoExtractor: '{}' holds no entry", archive.string());
        return zipextract::kDamaged;
    }
    const int total = static_cast<int>(std::min<zip_int64_t>(count, INT32_MAX));

    std::error_code sizeError;
    const std::uint64_t maxBytes = zipextract::maxExtractedBytes(fs::file_size(archive, sizeError));
    std::uint64_t declaredBytes = 0;

    // Every entry is checked before anything is written, so a hostile name leaves no trace.
    std::vector<PlannedEntry> plan(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(za.get(), index, ZIP_FL_ENC_GUESS);
        if (!rawName) {
            SPDLOG_ERROR("ZipCryptoExtractor: entry {} of '{}' has no readable name", i, archive.string());
            return zipextract::kDamaged;
        }
        PlannedEntry& entry = plan[index];
        entry.name = rawName;
        entry.directory = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
        entry.selected = !filter || filter(entry.name);
        if (!entry.selected)
            continue;
        const auto rel = zipEntryRelativePath(entry.name);
        if (!rel) {
            SPDLOG_ERROR("ZipCryptoExtractor: entry '{}' would land outside '{}'", entry.name, dest.string());
            return zipextract::kDamaged;
        }
        const unsigned type = unixFileType(za.get(), index);
        if (type != 0 && type != S_IFREG && type != S_IFDIR) {
            SPDLOG_ERROR("ZipCryptoExtractor: entry '{}' is a {} and is refused", entry.name,
                type == S_IFLNK ? "symbolic link" : "special file");
            return zipextract::kDamaged;
        }
        if (type == S_IFDIR)
            entry.directory = true;
        if (rel->empty() && !entry.directory) {
            SPDLOG_ERROR("ZipCryptoExtractor: entry '{}' names no file", entry.name);
            return zipextract::kDamaged;
        }
        entry.relative = *rel;
        zip_stat_t st;
        zip_stat_init(&st);
        if (!entry.directory && zip_stat_index(za.get(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            // The sizes an archive declares may lie; the bytes really written are counted too.
            declaredBytes += std::min<std::uint64_t>(st.size, maxBytes + 1);
            if (declaredBytes > maxBytes) {
                SPDLOG_ERROR("ZipCryptoExtractor: '{}' declares more than {} bytes of content; refused",
                    archive.string(), maxBytes);
                return zipextract::kDamaged;
            }
        }
    }

    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec || !fs::is_directory(dest, ec)) {
        SPDLOG_ERROR("ZipCryptoExtractor: cannot create '{}': {}", dest.string(), ec ? ec.message() : "not a folder");
        return zipextract::kFailed;
    }

    Extraction extraction(za.get(), dest, password, cancel, maxBytes);
    for (int i = 0; i < total; ++i) {
        if (extraction.cancelled()) {
            SPDLOG_INFO("ZipCryptoExtractor: cancelled after {} of {} entries", i, total);
            return zipextract::kCancelled;
        }
        const PlannedEntry& entry = plan[static_cast<std::size_t>(i)];
        if (entry.selected) {
            const int rc = entry.directory ? extraction.ensureFolder(entry)
                                           : extraction.extractFile(static_cast<zip_uint64_t>(i), entry);
            if (rc == zipextract::kCancelled) {
                SPDLOG_INFO("ZipCryptoExtractor: cancelled while extracting '{}'", entry.name);
                return rc;
            }
            if (rc == zipextract::kDamaged || rc == zipextract::kNoSpace) {
                // An archive too large for its limits or for the disk leaves nothing half-done.
                extraction.removeCreated();
                return rc;
            }
            if (rc != zipextract::kOk)
                return rc;
        }
        if (progress)
            progress(i + 1, total);
    }
    return zipextract::kOk;
}

} // namespace kx

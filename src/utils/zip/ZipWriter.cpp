#include "utils/zip/ZipWriter.h"

#include "utils/zip/ZipHeaderStamp.h"

#include <spdlog/spdlog.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

namespace kx {
namespace {

// Windows file attributes written as external attributes (the archives are read by tools that
// expect archives made on Windows; there is no archive bit on this platform, so every file is
// marked as a normal file that is ready for archiving, read-only when its owner cannot write it).
constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
constexpr std::uint32_t kFileAttributeArchive = 0x20;
// NTFS extra field: 100-ns intervals since 1601-01-01.
constexpr std::uint16_t kNtfsExtraFieldId = 0x000a;
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL;

struct FileTimes {
    struct timespec modified { };
    struct timespec accessed { };
    struct timespec created { };
};

struct SourceInfo {
    std::uint64_t size = 0;
    FileTimes times;
    std::uint32_t attributes = 0;
};

std::optional<SourceInfo> inspectSource(const std::filesystem::path& path, int& err)
{
    struct statx stx { };
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        err = errno;
        return std::nullopt;
    }
    if (!S_ISREG(stx.stx_mode)) {
        err = S_ISDIR(stx.stx_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    auto toTimespec = [](const struct statx_timestamp& t) {
        struct timespec ts { };
        ts.tv_sec = t.tv_sec;
        ts.tv_nsec = t.tv_nsec;
        return ts;
    };
    SourceInfo info;
    info.size = stx.stx_size;
    info.times.modified = toTimespec(stx.stx_mtime);
    info.times.accessed = toTimespec(stx.stx_atime);
    // Not every file system records a birth time; the modification time is the closest stand-in.
    info.times.created = (stx.stx_mask & STATX_BTIME) ? toTimespec(stx.stx_btime) : info.times.modified;
    info.attributes = kFileAttributeArchive | ((stx.stx_mode & S_IWUSR) ? 0 : kFileAttributeReadOnly);
    return info;
}

std::uint64_t toFileTime(const struct timespec& ts)
{
    const std::int64_t value
        = static_cast<std::int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kFileTimeUnixEpoch;
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

void putLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reserved (4), attribute tag 1 (2), its size 24 (2), then modification, access and creation time.
std::array<std::uint8_t, 32> ntfsTimesField(const FileTimes& times)
{
    std::array<std::uint8_t, 32> field {};
    putLe16(field.data() + 4, 0x0001);
    putLe16(field.data() + 6, 24);
    putLe64(field.data() + 8, toFileTime(times.modified));
    putLe64(field.data() + 16, toFileTime(times.accessed));
    putLe64(field.data() + 24, toFileTime(times.created));
    return field;
}

// State shared by the entry streams of one archive.
struct WriterState {
    const std::atomic<bool>* cancel = nullptr;
    const ZipProgress* progress = nullptr;
    int total = 0;
    int done = 0;
    bool cancelled = false;
    int failedEntry = -1;
    int failedErrno = 0;

    bool cancelRequested()
    {
        if (cancel && cancel->load(std::memory_order_acquire))
            cancelled = true;
        return cancelled;
    }
};

// Streams one source file into the archive. The library reads the entries only when the archive
// is closed, one after the other in manifest order; this stream checks the cancel flag on every
// read and reports progress when its file has been read to the end.
class EntryStream {
public:
    EntryStream(WriterState& state, int index, std::filesystem::path path, const SourceInfo& info)
        : m_state(state)
        , m_index(index)
        , m_path(std::move(path))
        , m_info(info)
    {
        zip_error_init(&m_error);
    }
    ~EntryStream()
    {
        closeFile();
        zip_error_fini(&m_error);
    }
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    static zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        return static_cast<EntryStream*>(userdata)->handle(data, len, cmd);
    }

private:
    zip_int64_t fail(int zipError, int sysError)
    {
        zip_error_set(&m_error, zipError, sysError);
        if (zipError != ZIP_ER_CANCELLED && m_state.failedEntry < 0) {
            m_state.failedEntry = m_index;
            m_state.failedErrno = sysError;
        }
        return -1;
    }

    void closeFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_OPEN:
            if (m_state.cancelRequested())
                return fail(ZIP_ER_CANCELLED, 0);
            m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0)
                return fail(ZIP_ER_OPEN, errno);
            m_atEnd = false;
            return 0;
        case ZIP_SOURCE_READ: {
            if (m_state.cancelRequested())
                return fail(ZIP_ER_CANCELLED, 0);
            ssize_t n;
            do {
                n = ::read(m_fd, data, len);
            } while (n < 0 && errno == EINTR);
            if (n < 0)
                return fail(ZIP_ER_READ, errno);
            if (n == 0)
                m_atEnd = true;
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            closeFile();
            if (m_atEnd && !m_reported) {
                m_reported = true;
                ++m_state.done;
                if (m_state.progress && *m_state.progress)
                    (*m_state.progress)(m_state.done, m_state.total);
            }
            return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &m_error);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = m_info.size;
            st->mtime = m_info.times.modified.tv_sec;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, len);
        case ZIP_SOURCE_FREE:
            return 0; // owned by the writer's list of streams
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    WriterState& m_state;
    int m_index;
    std::filesystem::path m_path;
    SourceInfo m_info;
    zip_error_t m_error;
    int m_fd = -1;
    bool m_atEnd = false;
    bool m_reported = false;
};

std::string archiveNameOf(const ZipEntry& entry)
{
    std::string name = entry.archiveName;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

void removeOutput(const std::filesystem::path& outPath)
{
    std::error_code ec;
    std::filesystem::remove(outPath, ec);
}

// The library does not write archives without entries, so the empty archive (a lone end of
// central directory record) is written directly.
int writeEmptyArchive(const std::filesystem::path& outPath)
{
    static constexpr std::uint8_t kEmptyZip[22] = { 'P', 'K', 5, 6 };
    std::FILE* f = std::fopen(outPath.c_str(), "wb");
    if (!f) {
        SPDLOG_ERROR("ZipCryptoWriter: open '{}' failed err={}", outPath.string(), errno);
        return zipwrite::kCannotOpen;
    }
    const bool ok = std::fwrite(kEmptyZip, 1, sizeof kEmptyZip, f) == sizeof kEmptyZip;
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        SPDLOG_ERROR("ZipCryptoWriter: open '{}' failed err={}", outPath.string(), errno);
        removeOutput(outPath);
        return zipwrite::kCannotOpen;
    }
    return zipwrite::kOk;
}

struct ZipDiscarder {
    void operator()(zip_t* za) const { zip_discard(za); }
};

} // namespace

int createZipFromManifest(const std::vector<ZipEntry>& manifest, const std::filesystem::path& outPath,
    std::string_view password, const ZipProgress& progress, const std::atomic<bool>* cancel)
{
    WriterState state;
    state.cancel = cancel;
    state.progress = &progress;
    state.total = static_cast<int>(manifest.size());

    if (manifest.empty()) {
        SPDLOG_WARN("ZipCryptoWriter: manifest is empty");
        return writeEmptyArchive(outPath);
    }

    // The library writes into a temporary file and renames it over the output at the end; opening
    // the output here first reports an unwritable location before any work is done.
    {
        const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            SPDLOG_ERROR("ZipCryptoWriter: open '{}' failed err={}", outPath.string(), errno);
            return zipwrite::kCannotOpen;
        }
        ::close(fd);
    }

    // Declared before the archive: discarding the archive calls back into its streams.
    std::vector<std::unique_ptr<EntryStream>> streams;
    streams.reserve(manifest.size());
    int openError = 0;
    std::unique_ptr<zip_t, ZipDiscarder> za(zip_open(outPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
    if (!za || (!password.empty() && !zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1))) {
        SPDLOG_ERROR("ZipCryptoWriter: failed to allocate writer");
        removeOutput(outPath);
        return zipwrite::kCannotOpen;
    }
    const std::string passwordText(password);

    for (std::size_t i = 0; i < manifest.size(); ++i) {
        const ZipEntry& entry = manifest[i];
        const std::string name = archiveNameOf(entry);
        if (state.cancelRequested()) {
            za.reset();
            removeOutput(outPath);
            return zipwrite::kCancelled;
        }
        auto addFailed = [&](int err) {
            SPDLOG_ERROR("ZipCryptoWriter: add '{}' as '{}' failed err={}", entry.sourcePath.string(), name, err);
            za.reset();
            removeOutput(outPath);
            return zipwrite::kAddFailed;
        };
        int statError = 0;
        const auto info = inspectSource(entry.sourcePath, statError);
        if (!info)
            return addFailed(statError);
        if (name.empty() || name.back() == '/')
            return addFailed(EINVAL);

        streams.push_back(std::make_unique<EntryStream>(state, static_cast<int>(i), entry.sourcePath, *info));
        zip_source_t* source = zip_source_function(za.get(), &EntryStream::callback, streams.back().get());
        if (!source) {
            SPDLOG_ERROR("ZipCryptoWriter: failed to allocate source stream for '{}'", entry.sourcePath.string());
            za.reset();
            removeOutput(outPath);
            return zipwrite::kCannotOpen;
        }
        const zip_int64_t index = zip_file_add(za.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            const int err = zip_error_code_zip(zip_get_error(za.get()));
            zip_source_free(source);
            return addFailed(err);
        }
        const auto idx = static_cast<zip_uint64_t>(index);
        const auto times = ntfsTimesField(info->times);
        // Host NTFS (the high byte of version-made-by) as Windows peers expect. The library
        // writes its own format version (6.3) into the low byte and sets the UTF-8 name flag
        // only for names that are not plain ASCII; both are stamped after the archive is closed.
        const bool configured = zip_set_file_compression(za.get(), idx, ZIP_CM_DEFLATE, 0) == 0
            && (password.empty()
                || zip_file_set_encryption(za.get(), idx, ZIP_EM_TRAD_PKWARE, passwordText.c_str()) == 0)
            && zip_file_set_mtime(za.get(), idx, info->times.modified.tv_sec, 0) == 0
            && zip_file_set_external_attributes(za.get(), idx, 0, ZIP_OPSYS_WINDOWS_NTFS, info->attributes) == 0
            && zip_file_extra_field_set(za.get(), idx, kNtfsExtraFieldId, ZIP_EXTRA_FIELD_NEW, times.data(),
                   static_cast<zip_uint16_t>(times.size()), ZIP_FL_LOCAL | ZIP_FL_CENTRAL)
                >= 0;
        if (!configured)
            return addFailed(zip_error_code_zip(zip_get_error(za.get())));
    }

    if (zip_close(za.get()) != 0) {
        const int err = zip_error_code_zip(zip_get_error(za.get()));
        za.reset();
        removeOutput(outPath);
        if (state.cancelled)
            return zipwrite::kCancelled;
        if (state.failedEntry >= 0) {
            const ZipEntry& entry = manifest[static_cast<std::size_t>(state.failedEntry)];
            SPDLOG_ERROR("ZipCryptoWriter: add '{}' as '{}' failed err={}", entry.sourcePath.string(),
                archiveNameOf(entry), state.failedErrno ? state.failedErrno : err);
            return zipwrite::kAddFailed;
        }
        SPDLOG_ERROR("ZipCryptoWriter: open '{}' failed err={}", outPath.string(), err);
        return zipwrite::kCannotOpen;
    }
    za.release(); // zip_close freed it
    if (!stampZipHeaderFields(outPath, kZipVersionMadeBy, kZipUtf8NameFlag)) {
        SPDLOG_ERROR("ZipCryptoWriter: finishing the headers of '{}' failed err={}", outPath.string(), errno);
        removeOutput(outPath);
        return zipwrite::kCannotOpen;
    }
    return zipwrite::kOk;
}

} // namespace kx

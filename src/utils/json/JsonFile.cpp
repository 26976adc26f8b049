#include "utils/json/JsonFile.h"

#include "utils/Paths.h"
#include "utils/files/RegularFile.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kx {

namespace {

std::atomic<std::uint64_t> g_tempSequence { 0 };

std::uint32_t currentThreadNumericId()
{
#if defined(__linux__)
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
#else
    return static_cast<std::uint32_t>(std::hash<std::thread::id> {}(std::this_thread::get_id()));
#endif
}

// 64-bit FNV-1a over the four bytes of the thread id, least significant byte first.
std::uint64_t threadIdHash()
{
    const std::uint32_t id = currentThreadNumericId();
    std::uint64_t hash = 14695981039346656037ULL;
    for (int i = 0; i < 4; ++i) {
        hash ^= static_cast<std::uint8_t>((id >> (8 * i)) & 0xFF);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string utf8(const fs::path& p)
{
    return pathToUtf8(p);
}

// Asks the OS to put the temporary file's data on the disk before it replaces the target.
bool flushFileToDisk(const fs::path& path)
{
#ifdef _WIN32
    (void)path;
    return true;
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

// Best effort: makes the renames inside a folder durable.
void flushDirectory(const fs::path& dir)
{
#ifndef _WIN32
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)dir;
#endif
}

// Puts `tmp` under the name `target` and keeps the replaced file as `backup`, like the
// platform's file-replace operation. Fails when the target does not exist yet. The target name
// never disappears: the backup is made as a second link to the old file, then the rename swaps
// the new file in atomically.
bool replaceKeepingBackup(const fs::path& tmp, const fs::path& target, const fs::path& backup)
{
#ifdef _WIN32
    (void)tmp;
    (void)target;
    (void)backup;
    return false;
#else
    struct stat st { };
    if (::lstat(target.c_str(), &st) != 0)
        return false;
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT)
        return false;
    if (::link(target.c_str(), backup.c_str()) != 0)
        return false;
    return ::rename(tmp.c_str(), target.c_str()) == 0;
#endif
}

// "<hex>.<hex>.<hex>": the tail of a temporary name made by temporaryPathFor.
bool isTemporaryTail(std::string_view tail)
{
    int fields = 1;
    bool fieldHasDigit = false;
    for (const char c : tail) {
        if (c == '.') {
            if (!fieldHasDigit)
                return false;
            ++fields;
            fieldHasDigit = false;
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
            fieldHasDigit = true;
        } else {
            return false;
        }
    }
    return fields == 3 && fieldHasDigit;
}

// A save killed between writing its temporary file and the replace leaves the temporary file
// behind. Such leftovers of this target (and of its backup copy) are removed once they are old
// enough that no write can still be using them.
void removeStaleTemporaries(const fs::path& target)
{
    const std::string name = pathToUtf8(target.filename());
    const std::string prefixes[] = { name + ".tmp.", name + std::string(kBackupSuffix) + ".tmp." };
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = pathToUtf8(it->path().filename());
        bool ours = false;
        for (const std::string& prefix : prefixes) {
            if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0
                && isTemporaryTail(std::string_view(entry).substr(prefix.size())))
                ours = true;
        }
        std::error_code entryError;
        if (!ours || !it->is_regular_file(entryError) || it->is_symlink(entryError))
            continue;
        const auto written = it->last_write_time(entryError);
        if (entryError || now - written < kStaleTemporaryAge)
            continue;
        if (fs::remove(it->path(), entryError))
            SPDLOG_INFO("Removed stale temporary file '{}'", utf8(it->path()));
    }
}

} // namespace

fs::path backupPathFor(const fs::path& target)
{
    fs::path backup = target;
    backup += std::string(kBackupSuffix);
    return backup;
}

fs::path temporaryPathFor(const fs::path& target)
{
    const std::uint64_t sequence = g_tempSequence.fetch_add(1, std::memory_order_relaxed);
    const auto ns
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
    char suffix[80];
    std::snprintf(suffix, sizeof suffix, ".tmp.%" PRIx64 ".%" PRIx64 ".%" PRIx32, threadIdHash(), sequence,
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(ns) & 0xFFFFFFFFu));
    fs::path tmp = target;
    tmp += suffix;
    return tmp;
}

bool writeTextToFile(const fs::path& target, std::string_view text)
{
    const fs::path tmp = temporaryPathFor(target);
    const fs::path backup = backupPathFor(target);
    std::error_code ec;

    {
        std::ofstream out(tmp, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!out.is_open()) {
            SPDLOG_ERROR("writeJsonToFile: failed to open tmp '{}' for '{}'", utf8(tmp), utf8(target));
            return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out.good()) {
            SPDLOG_ERROR("writeJsonToFile: stream went bad while writing '{}'", utf8(tmp));
            out.close();
            fs::remove(tmp, ec);
            return false;
        }
    }

    if (!flushFileToDisk(tmp))
        SPDLOG_WARN("writeTextToFile: could not flush '{}' to disk (continuing with save)", utf8(tmp));

    if (replaceKeepingBackup(tmp, target, backup)) {
        flushDirectory(target.parent_path());
        removeStaleTemporaries(target);
        return true;
    }

    // First write of this file (no target yet) or the replace failed.
    if (fs::exists(tmp, ec)) {
        if (fs::exists(target, ec)) {
            // The backup may be a second link to the target's own data (made by an interrupted
            // or concurrent replace): copying over it in place would truncate the target too, so
            // the copy goes to a fresh file that is renamed over the backup.
            std::error_code copyError;
            const fs::path backupTmp = temporaryPathFor(backup);
            fs::copy_file(target, backupTmp, fs::copy_options::overwrite_existing, copyError);
            if (!copyError)
                fs::rename(backupTmp, backup, copyError);
            if (copyError)
                fs::remove(backupTmp, ec);
            if (copyError) {
                SPDLOG_WARN("writeJsonToFile: backup copy '{}' -> '{}' failed: {} (continuing with save)", utf8(target),
                    utf8(backup), copyError.message());
            }
        }
        std::error_code renameError;
        fs::rename(tmp, target, renameError);
        if (renameError) {
            SPDLOG_ERROR(
                "writeJsonToFile: rename '{}' -> '{}' failed: {}", utf8(tmp), utf8(target), renameError.message());
            fs::remove(tmp, ec);
            return false;
        }
        flushDirectory(target.parent_path());
        removeStaleTemporaries(target);
        return true;
    }

    if (!fs::exists(target, ec) && fs::exists(backup, ec)) {
        std::error_code restoreError;
        fs::copy_file(backup, target, fs::copy_options::skip_existing, restoreError);
    }
    SPDLOG_ERROR("writeTextToFile: replace failed and tmp is gone for '{}'", utf8(target));
    return false;
}

bool writeJsonToFile(const fs::path& target, const nlohmann::json& value)
{
    // Strict error handler: invalid UTF-8 throws nlohmann::json::type_error to the caller.
    const std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    return writeTextToFile(target, text);
}

bool jsonNestingExceeds(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

nlohmann::json parseJsonOrDiscarded(std::string_view text)
{
    if (jsonNestingExceeds(text))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    try {
        return nlohmann::json::parse(text, nullptr, false, false);
    } catch (const nlohmann::json::exception&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

std::optional<nlohmann::json> parseJsonFile(const fs::path& path)
{
    RegularFileError error = RegularFileError::None;
    const std::optional<std::string> text = readRegularFile(path, kMaxJsonFileBytes, &error);
    if (!text) {
        switch (error) {
        case RegularFileError::NotRegular:
            SPDLOG_ERROR("Not a regular file, not read: '{}'", utf8(path));
            break;
        case RegularFileError::TooLarge:
            SPDLOG_ERROR("JSON file larger than {} bytes, not read: '{}'", kMaxJsonFileBytes, utf8(path));
            break;
        default:
            SPDLOG_ERROR("Failed to open file for reading: '{}'", utf8(path));
            break;
        }
        return std::nullopt;
    }
    if (jsonNestingExceeds(*text)) {
        SPDLOG_ERROR("JSON parse error in '{}': nested deeper than {} levels", utf8(path), kMaxJsonDepth);
        return std::nullopt;
    }
    try {
        return nlohmann::json::parse(*text, nullptr, true, false);
    } catch (const nlohmann::json::exception& e) {
        // parse_error, but also out_of_range for a number such as 1e400: the file is damaged.
        SPDLOG_ERROR("JSON parse error in '{}': {}", utf8(path), e.what());
        return std::nullopt;
    }
}

std::optional<nlohmann::json> readJsonFromFile(const fs::path& path)
{
    if (auto document = parseJsonFile(path))
        return document;
    const fs::path backup = backupPathFor(path);
    std::error_code ec;
    if (!fs::exists(backup, ec))
        return std::nullopt;
    if (auto document = parseJsonFile(backup)) {
        SPDLOG_WARN("readJsonFromFile: '{}' unreadable, recovered from backup '{}'", utf8(path), utf8(backup));
        return document;
    }
    return std::nullopt;
}

} // namespace kx

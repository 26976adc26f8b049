#include "utils/files/RemoveFileWithRetry.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kx {
namespace {

constexpr int kMaxAttempts = 8;
constexpr std::chrono::milliseconds kFirstWait { 75 };
constexpr std::chrono::milliseconds kMaxWait { 1000 };

std::atomic<std::uint64_t> g_asideCounter { 0 };

std::int64_t unixMsNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string reason(const std::error_code& ec)
{
    return ec ? ec.message() : std::string("still present");
}

} // namespace

FileRemovalOps systemFileRemovalOps()
{
    FileRemovalOps ops;
    ops.exists = [](const std::filesystem::path& p, std::error_code& ec) {
        // A link counts as the file itself (it is what gets removed), and "not found" is an
        // answer, not an error.
        const auto status = std::filesystem::symlink_status(p, ec);
        if (status.type() == std::filesystem::file_type::not_found)
            ec.clear();
        return std::filesystem::exists(status);
    };
    ops.remove = [](const std::filesystem::path& p, std::error_code& ec) { std::filesystem::remove(p, ec); };
    ops.rename = [](const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
        std::filesystem::rename(from, to, ec);
    };
    ops.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return ops;
}

bool removeFileWithRetry(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
        SPDLOG_WARN("removeFileWithRetry: '{}' is a folder; not removed", path.string());
        return false;
    }
    static const FileRemovalOps ops = systemFileRemovalOps();
    return removeFileWithRetry(path, ops);
}

bool removeFileWithRetry(const std::filesystem::path& path, const FileRemovalOps& ops)
{
    try {
        std::error_code ec;
        auto gone = [&](const std::filesystem::path& p) {
            std::error_code existsError;
            const bool present = ops.exists(p, existsError);
            return !present && !existsError;
        };
        if (gone(path))
            return true;
        ops.remove(path, ec);
        if (gone(path))
            return true;

        const std::filesystem::path aside = path.parent_path()
            / fmt::format(".deleting_{}_{}{}", unixMsNow(), g_asideCounter.fetch_add(1), path.extension().string());
        std::error_code renameError;
        ops.rename(path, aside, renameError);
        if (!renameError) {
            std::error_code asideError;
            ops.remove(aside, asideError);
            if (!gone(aside))
                SPDLOG_INFO("removeFileWithRetry: renamed '{}' aside to '{}' (in-use); residue left for manual cleanup",
                    path.string(), aside.string());
            return true;
        }
        SPDLOG_WARN("removeFileWithRetry: rename-aside of '{}' failed ({}); falling back to retry loop", path.string(),
            renameError.message());

        std::chrono::milliseconds wait = kFirstWait;
        for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
            ec.clear();
            ops.remove(path, ec);
            if (gone(path))
                return true;
            if (attempt == kMaxAttempts) {
                SPDLOG_ERROR("removeFileWithRetry: gave up on '{}' after {} attempts ({})", path.string(), kMaxAttempts,
                    reason(ec));
                break;
            }
            SPDLOG_WARN("removeFileWithRetry: attempt {}/{} for '{}' failed ({}); retrying in {}ms", attempt,
                kMaxAttempts, path.string(), reason(ec), wait.count());
            ops.sleep(wait);
            wait = std::min(wait * 2, kMaxWait);
        }
        return false;
    } catch (const std::exception& e) {
        SPDLOG_ERROR("removeFileWithRetry: '{}' failed: {}", path.string(), e.what());
        return false;
    }
}

} // namespace kx

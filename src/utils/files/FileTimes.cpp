#include "utils/files/FileTimes.h"

#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <cerrno>

namespace kx {

std::int64_t fileModifiedTimeMs(const std::filesystem::path& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0) {
        SPDLOG_WARN("cannot read modified time of '{}': errno {}", path.string(), errno);
        return 0;
    }
    // Whole milliseconds, rounded toward the past (tv_nsec is never negative).
    const std::int64_t ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    if (ms <= 0) {
        SPDLOG_WARN("modified time of '{}' is at or before the Unix epoch", path.string());
        return 0;
    }
    return ms;
}

} // namespace kx

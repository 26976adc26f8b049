#include "ui/editor/resource/media/data/LibraryFiles.h"

#include "core/cache/MediaSourceCache.h"
#include "utils/Paths.h"
#include "utils/files/RemoveFileWithRetry.h"
#include "utils/json/JsonFile.h"

#include <QDateTime>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kx::media {

namespace {

// True when the file holds one JSON document (read quietly: the store's reader already logged).
bool parsesQuietly(const fs::path& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxJsonFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !parseJsonOrDiscarded(text).is_discarded();
}

} // namespace

bool writeStoreJsonFile(const fs::path& target, const nlohmann::json& value)
{
    try {
        return writeJsonToFile(target, value);
    } catch (const std::exception& e) {
        spdlog::warn("writeStoreJsonFile: cannot serialise '{}': {}", pathToUtf8(target), e.what());
        return false;
    }
}

bool flushFileData(const fs::path& path)
{
#ifdef _WIN32
    (void)path;
    return true;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

void keepUnreadableStoreFile(const fs::path& path, bool interpreted)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return;
    if (interpreted && parsesQuietly(path))
        return;
    const std::string stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")).toStdString();
    fs::path kept = path;
    kept += ".unreadable-" + stamp;
    fs::copy_file(path, kept, fs::copy_options::skip_existing, ec);
    if (ec) {
        spdlog::warn(
            "keepUnreadableStoreFile: cannot keep '{}' as '{}': {}", pathToUtf8(path), pathToUtf8(kept), ec.message());
        return;
    }
    spdlog::warn("keepUnreadableStoreFile: kept unreadable '{}' as '{}'", pathToUtf8(path), pathToUtf8(kept));
}

BackgroundFileDeleter::BackgroundFileDeleter()
    : m_remover([](const fs::path& p) { removeFileWithRetry(p); })
{
}

void BackgroundFileDeleter::setRemover(Remover remover)
{
    m_remover = remover ? std::move(remover) : Remover([](const fs::path& p) { removeFileWithRetry(p); });
}

void BackgroundFileDeleter::deleteLater(const fs::path& path) const
{
    if (m_cache) {
        std::string slashPath = pathToUtf8(path);
        std::replace(slashPath.begin(), slashPath.end(), '\\', '/');
        m_cache->evictPath(slashPath);
    }
    try {
        std::thread([remover = m_remover, path] { remover(path); }).detach();
    } catch (const std::system_error& e) {
        spdlog::warn(
            "BackgroundFileDeleter: no thread for deleting '{}' ({}); deleting now", pathToUtf8(path), e.what());
        m_remover(path);
    }
}

} // namespace kx::media

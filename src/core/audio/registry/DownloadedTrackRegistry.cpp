#include "core/audio/registry/DownloadedTrackRegistry.h"

#include "utils/Paths.h"

#include <QHash>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace kx {

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, DownloadedTrackSource> entries;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

QString normalizedPathKey(const std::string& path)
{
    // A backslash is no separator on every platform: fold it first so both spellings normalise
    // the same way.
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::filesystem::path normal = utf8ToPath(slashed).lexically_normal();
    normal.make_preferred();
    return toQString(normal).toLower();
}

void registerDownloadedTrackSource(const std::string& path, const DownloadedTrackSource& value)
{
    if (path.empty() || value.trackId.empty())
        return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.insert(normalizedPathKey(path), value);
}

std::optional<DownloadedTrackSource> findDownloadedTrackSource(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.entries.isEmpty())
        return std::nullopt;
    const auto it = r.entries.constFind(normalizedPathKey(path));
    if (it == r.entries.cend())
        return std::nullopt;
    return *it;
}

} // namespace kx

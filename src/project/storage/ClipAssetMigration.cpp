#include "project/storage/ClipAssetMigration.h"
#include "project/storage/ProjectContainment.h"

#include "project/model/MusicItem.h"
#include "project/model/SubtitleItem.h"
#include "project/model/VideoSlice.h"
#include "project/storage/MusicItemJson.h"
#include "project/storage/ProjectFolders.h"
#include "project/storage/SubtitleItemJson.h"
#include "project/storage/VideoSliceJson.h"
#include "utils/Paths.h"
#include "utils/json/ProjectPaths.h"

#include <QCryptographicHash>
#include <QFile>

#include <spdlog/spdlog.h>

#include <exception>
#include <system_error>
#include <vector>

namespace kx {

namespace fs = std::filesystem;

namespace {

void collectProjectPaths(const nlohmann::json& v, std::vector<std::string>& out)
{
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s.size() >= kProjectPathPrefix.size() && s.compare(0, kProjectPathPrefix.size(), kProjectPathPrefix) == 0)
            out.push_back(s);
    } else if (v.is_object() || v.is_array()) {
        for (const nlohmann::json& child : v)
            collectProjectPaths(child, out);
    }
}

// True when a component of the relative path is "..".
bool climbsOutOfFolder(std::string_view rest)
{
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = rest.size();
        if (rest.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

bool ensureCopied(
    const fs::path& source, const fs::path& dest, const fs::path& sourceProject, const fs::path& destProject)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dest, ec)))
        return true;
    if (!fs::is_regular_file(source, ec)) {
        SPDLOG_WARN("copyClipAssets: source asset missing: {}", pathToUtf8(source));
        return false;
    }
    // A link in the source project may lead to any file on the machine, and one in the
    // destination may lead the copy out of it: only real files inside the source project are
    // copied, only to places inside the destination project.
    if (!resolvesInsideFolder(source, sourceProject) || !resolvesInsideFolder(dest, destProject)) {
        SPDLOG_WARN("copyClipAssets: refusing asset that leads outside its project: {}", pathToUtf8(source));
        return false;
    }
    std::error_code ignored;
    fs::create_directories(dest.parent_path(), ignored);
    std::error_code copyError;
    if (!fs::copy_file(source, dest, fs::copy_options::none, copyError) || copyError) {
        SPDLOG_ERROR(
            "copyClipAssets: copy '{}' -> '{}' failed: {}", pathToUtf8(source), pathToUtf8(dest), copyError.message());
        return false;
    }
    return true;
}

} // namespace

int copyClipAssets(const nlohmann::json& doc, const fs::path& sourceProject, const fs::path& destProject)
{
    std::vector<std::string> paths;
    collectProjectPaths(doc, paths);
    const std::string sourceBase = genericUtf8(sourceProject);
    const std::string destBase = genericUtf8(destProject);
    int failures = 0;
    for (const std::string& stored : paths) {
        // A path that climbs out of the project (a damaged or hostile document) must neither read
        // nor write files outside the two project folders.
        if (climbsOutOfFolder(std::string_view(stored).substr(kProjectPathPrefix.size()))) {
            SPDLOG_WARN("copyClipAssets: refusing asset path outside the project: {}", stored);
            ++failures;
            continue;
        }
        const fs::path source = utf8ToPath(resolveProjectPath(stored, sourceBase));
        const fs::path dest = utf8ToPath(resolveProjectPath(stored, destBase));
        if (!ensureCopied(source, dest, sourceProject, destProject))
            ++failures;
    }
    return failures;
}

template <typename Clip>
std::optional<Clip> migrateClipToProject(const Clip& clip, const fs::path& sourceProject, const fs::path& destProject)
{
    nlohmann::json doc;
    {
        ScopedPathBaseDir base(genericUtf8(sourceProject));
        to_json(doc, clip);
    }
    const int failures = copyClipAssets(doc, sourceProject, destProject);
    if (failures > 0)
        SPDLOG_WARN("migrateClipToProject: {} asset(s) could not be copied", failures);

    ScopedPathBaseDir base(genericUtf8(destProject));
    try {
        Clip migrated;
        from_json(doc, migrated);
        return migrated;
    } catch (const std::exception& e) {
        SPDLOG_ERROR("migrateClipToProject: deserialize failed: {}", e.what());
        return std::nullopt;
    }
}

template std::optional<VideoSlice> migrateClipToProject(const VideoSlice&, const fs::path&, const fs::path&);
template std::optional<MusicItem> migrateClipToProject(const MusicItem&, const fs::path&, const fs::path&);
template std::optional<SubtitleItem> migrateClipToProject(const SubtitleItem&, const fs::path&, const fs::path&);

std::string fileSha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex().toStdString();
}

} // namespace kx

#include "project/storage/ProjectMetaIndex.h"

#include "utils/Paths.h"
#include "utils/json/JsonFile.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <chrono>
#include <system_error>

namespace kx {

namespace {

constexpr const char* kIndexFileName = "project_meta_info.json";

bool existsNoThrow(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::exists(p, ec) && !ec;
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

ProjectMetaIndex::ProjectMetaIndex()
    : m_dataDir(appDataDirectory())
{
}

ProjectMetaIndex::ProjectMetaIndex(std::filesystem::path dataDir)
    : m_dataDir(std::move(dataDir))
{
}

std::filesystem::path ProjectMetaIndex::indexFilePath() const
{
    return m_dataDir / kIndexFileName;
}

void ProjectMetaIndex::migrateLegacyIndexFileIfPresent() const
{
    const std::filesystem::path legacy = m_dataDir / "Projects" / kIndexFileName;
    const std::filesystem::path current = indexFilePath();
    std::error_code ec;
    const bool legacyExists = std::filesystem::exists(std::filesystem::symlink_status(legacy, ec));
    if (!legacyExists || existsNoThrow(current))
        return;
    std::error_code renameError;
    std::filesystem::rename(legacy, current, renameError);
    if (!renameError) {
        SPDLOG_INFO("ProjectMetaIndex: migrated legacy index '{}' -> '{}'", pathToUtf8(legacy), pathToUtf8(current));
    } else {
        SPDLOG_WARN("ProjectMetaIndex: legacy index migration '{}' -> '{}' failed: {}", pathToUtf8(legacy),
            pathToUtf8(current), renameError.message());
    }
}

bool ProjectMetaIndex::load()
{
    migrateLegacyIndexFileIfPresent();
    const std::filesystem::path file = indexFilePath();
    if (!existsNoThrow(file))
        return false;

    const std::optional<nlohmann::json> doc = readJsonFromFile(file);
    if (!doc) {
        // Keep the damaged file for inspection; the owner rebuilds the list from the folders.
        std::filesystem::path aside = file;
        aside += ".corrupt." + std::to_string(nowMs());
        std::error_code ec;
        std::filesystem::rename(file, aside, ec);
        if (ec)
            SPDLOG_WARN("ProjectMetaIndex::load: backup of corrupt '{}' failed: {}", pathToUtf8(file), ec.message());
        return false;
    }

    m_entries.clear();
    if (!doc->is_object())
        return false;
    const auto projects = doc->find("projects");
    if (projects == doc->end() || !projects->is_array())
        return false;

    for (const nlohmann::json& element : *projects) {
        // An element of another shape is skipped like an empty one; a damaged entry must not
        // cost the user the rest of the list.
        if (!element.is_object())
            continue;
        const auto id = element.find("id");
        const auto dir = element.find("dir");
        if (id == element.end() || dir == element.end() || !id->is_string() || !dir->is_string())
            continue;
        const std::string& idText = id->get_ref<const std::string&>();
        const std::string& dirText = dir->get_ref<const std::string&>();
        if (idText.empty() || dirText.empty())
            continue;
        m_entries.push_back(Entry { idText, utf8ToPath(dirText) });
    }
    SPDLOG_INFO("ProjectMetaIndex::load: {} entries from '{}'", m_entries.size(), pathToUtf8(file));
    return true;
}

void ProjectMetaIndex::rebuildFromDisk(const std::vector<std::filesystem::path>& roots)
{
    m_entries.clear();
    for (const std::filesystem::path& root : roots) {
        std::error_code ec;
        if (!std::filesystem::is_directory(root, ec) || ec)
            continue;
        std::filesystem::directory_iterator it(root, ec);
        if (ec)
            continue;
        for (; it != std::filesystem::directory_iterator(); ++it) {
            std::error_code entryError;
            if (!it->is_directory(entryError) || entryError)
                continue;
            std::error_code briefError;
            const auto briefStatus = std::filesystem::symlink_status(it->path() / "brief.json", briefError);
            if (!std::filesystem::exists(briefStatus))
                continue;
            const std::filesystem::path name = it->path().filename();
            Entry entry { pathToUtf8(name), root / name };
            upsert(entry);
        }
    }
    SPDLOG_INFO(
        "ProjectMetaIndex::rebuildFromDisk: found {} entries across {} root(s)", m_entries.size(), roots.size());
}

bool ProjectMetaIndex::save() const
{
    const std::filesystem::path file = indexFilePath();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        SPDLOG_WARN("ProjectMetaIndex::save: create_directories failed: {}", ec.message());
        return false;
    }
    nlohmann::json projects = nlohmann::json::array();
    for (const Entry& e : m_entries) {
        nlohmann::json item = nlohmann::json::object();
        item["id"] = e.id;
        item["dir"] = pathToUtf8(e.dir);
        projects.push_back(std::move(item));
    }
    nlohmann::json doc = nlohmann::json::object();
    doc["schemaVersion"] = 1;
    doc["projects"] = std::move(projects);
    bool written = false;
    try {
        written = writeJsonToFile(file, doc);
    } catch (const nlohmann::json::exception& e) {
        // A folder name that is not valid UTF-8 cannot go into the document; the index on disk
        // stays as it was and the caller learns that the save failed.
        SPDLOG_WARN("ProjectMetaIndex::save: {}", e.what());
    }
    if (!written) {
        SPDLOG_WARN("ProjectMetaIndex::save: writeJsonToFile failed for '{}'", pathToUtf8(file));
        return false;
    }
    return true;
}

void ProjectMetaIndex::upsert(const Entry& entry)
{
    for (Entry& e : m_entries) {
        if (e.id == entry.id) {
            e.dir = entry.dir;
            return;
        }
    }
    m_entries.push_back(entry);
}

void ProjectMetaIndex::remove(const std::string& id)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.id == id; });
}

} // namespace kx

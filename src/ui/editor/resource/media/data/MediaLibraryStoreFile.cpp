// Reading and writing "media_library.json".
#include "ui/editor/resource/media/data/MediaLibraryStore.h"

#include "utils/Paths.h"
#include "utils/json/JsonFile.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;

namespace kx::media {

namespace {

// Each reader throws (a type error of the JSON library) when the key holds another type.
std::string stringAt(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::string() : it->get<std::string>();
}

bool boolAt(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? false : it->get<bool>();
}

// Integers, and also floating-point and boolean values (converted); a float out of range saturates.
std::int64_t int64At(const json& object, const char* key, std::int64_t fallback)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (it->is_boolean())
        return it->get<bool>() ? 1 : 0;
    if (it->is_number_float()) {
        const double d = it->get<double>();
        constexpr double kLimit = 9.2e18;
        return static_cast<std::int64_t>(std::clamp(std::isnan(d) ? 0.0 : d, -kLimit, kLimit));
    }
    return it->get<std::int64_t>();
}

const json& requireObject(const json& element, const char* what)
{
    if (!element.is_object())
        throw std::invalid_argument(std::string(what) + " is not an object");
    return element;
}

} // namespace

void MediaLibraryStore::load(const DurationProbe& probe)
{
    m_folders.clear();
    const fs::path file = storeFilePath();
    const std::optional<json> doc = readJsonFromFile(file);
    bool interpreted = doc.has_value() && doc->is_object();
    if (interpreted) {
        const auto folders = doc->find("folders");
        if (folders != doc->end() && !folders->is_array())
            interpreted = false;
        if (folders != doc->end() && folders->is_array()) {
            try {
                for (const json& element : *folders) {
                    const json& f = requireObject(element, "folder");
                    MediaFolder folder;
                    folder.folderId = stringAt(f, "folderId");
                    folder.displayName = stringAt(f, "displayName");
                    folder.builtin = boolAt(f, "builtin");
                    folder.readOnly = boolAt(f, "readOnly");
                    const auto assets = f.find("assets");
                    if (assets != f.end() && assets->is_array()) {
                        for (const json& assetElement : *assets) {
                            const json& a = requireObject(assetElement, "asset");
                            MediaAsset asset;
                            asset.uniqueId = stringAt(a, "uniqueId");
                            asset.folderId = stringAt(a, "folderId");
                            asset.displayName = stringAt(a, "displayName");
                            asset.filePath = m_mediaRoot / utf8ToPath(stringAt(a, "filePath"));
                            asset.type = int64At(a, "type", 1) == 0 ? MediaType::Photo : MediaType::Video;
                            asset.durationUs = int64At(a, "durationUs", 0);
                            asset.favorite = boolAt(a, "favorite");
                            asset.addedAtMs = int64At(a, "addedAtMs", 0);
                            // A stored "thumbPath" is read past: thumbnails are made again.
                            if (asset.durationUs == 0 && asset.type == MediaType::Video && probe)
                                asset.durationUs = probe(asset.filePath);
                            folder.assets.push_back(std::move(asset));
                        }
                    }
                    m_folders.push_back(std::move(folder));
                }
            } catch (const std::exception& e) {
                spdlog::warn("MediaLibraryStore: failed to parse media_library.json: {}", e.what());
                m_folders.clear();
                interpreted = false;
            }
        }
    }
    keepUnreadableStoreFile(file, interpreted);
    if (ensureDefaultFolders())
        save();
}

bool MediaLibraryStore::ensureDefaultFolders()
{
    bool appended = false;
    if (MediaFolder* favorite = folderById(kFavoriteFolderId)) {
        favorite->builtin = true;
        favorite->readOnly = false;
    } else {
        m_folders.push_back({ kFavoriteFolderId, "Favorite", true, false, {} });
        appended = true;
    }
    if (MediaFolder* def = folderById(kDefaultFolderId)) {
        def->builtin = true;
        def->readOnly = true;
    } else {
        m_folders.push_back({ kDefaultFolderId, "Default", true, true, {} });
        appended = true;
    }
    const auto rank = [](const MediaFolder& f) { return f.readOnly ? 0 : (f.builtin ? 1 : 2); };
    std::stable_sort(m_folders.begin(), m_folders.end(),
        [&](const MediaFolder& a, const MediaFolder& b) { return rank(a) < rank(b); });
    return appended;
}

bool MediaLibraryStore::save()
{
    std::error_code ec;
    fs::create_directories(m_storeDir, ec);
    if (ec) {
        spdlog::error("MediaLibraryStore::save: cannot create store dir {}: {}", pathToUtf8(m_storeDir), ec.message());
        return false;
    }
    json folders = json::array();
    for (const MediaFolder& folder : m_folders) {
        json assets = json::array();
        for (const MediaAsset& a : folder.assets) {
            fs::path relative = a.filePath.lexically_relative(m_mediaRoot);
            if (relative.empty())
                relative = a.filePath;
            assets.push_back(json {
                { "uniqueId", a.uniqueId },
                { "folderId", a.folderId },
                { "displayName", a.displayName },
                { "filePath", pathToUtf8(relative) },
                { "type", a.type == MediaType::Photo ? 0 : 1 },
                { "durationUs", a.durationUs },
                { "favorite", a.favorite },
                { "addedAtMs", a.addedAtMs },
            });
        }
        folders.push_back(json {
            { "folderId", folder.folderId },
            { "displayName", folder.displayName },
            { "builtin", folder.builtin },
            { "readOnly", folder.readOnly },
            { "assets", std::move(assets) },
        });
    }
    if (!writeStoreJsonFile(storeFilePath(), json { { "folders", std::move(folders) } })) {
        spdlog::warn("MediaLibraryStore::save: failed to write media_library.json");
        return false;
    }
    return true;
}

} // namespace kx::media

#include "ui/editor/resource/audio/data/FavoritesStore.h"

#include "ui/editor/resource/media/data/LibraryFiles.h"
#include "utils/Paths.h"
#include "utils/json/JsonFile.h"

#include <spdlog/spdlog.h>

#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;

namespace kx::audio {

FavoritesStore::FavoritesStore(fs::path storeDir)
    : m_storeDir(std::move(storeDir))
{
}

void FavoritesStore::load()
{
    const fs::path file = storeFilePath();
    std::error_code ec;
    if (!fs::exists(file, ec) || ec)
        return;
    const std::optional<json> doc = readJsonFromFile(file);
    if (!doc) {
        media::keepUnreadableStoreFile(file, false);
        return;
    }
    if (!doc->is_array()) {
        spdlog::warn("FavoritesStore: favorites.json is not an array, ignoring");
        media::keepUnreadableStoreFile(file, false);
        return;
    }
    m_ids.clear();
    for (const json& element : *doc) {
        if (element.is_string())
            m_ids.insert(element.get<std::string>());
    }
    media::keepUnreadableStoreFile(file, true);
}

bool FavoritesStore::save()
{
    std::error_code ec;
    fs::create_directories(m_storeDir, ec);
    if (ec) {
        spdlog::error("FavoritesStore::save: cannot create store dir {}: {}", pathToUtf8(m_storeDir), ec.message());
        return false;
    }
    json array = json::array();
    for (const std::string& id : m_ids)
        array.push_back(id);
    if (!media::writeStoreJsonFile(storeFilePath(), array)) {
        spdlog::warn("FavoritesStore: failed to write favorites.json");
        return false;
    }
    return true;
}

void FavoritesStore::setFavorite(const std::string& uniqueId, bool favorite)
{
    if (favorite)
        m_ids.insert(uniqueId);
    else
        m_ids.erase(uniqueId);
    save();
}

std::vector<AudioAsset> FavoritesStore::favoriteAssets(
    const std::vector<const std::vector<AudioFolder>*>& folderLists, std::optional<AudioKind> kind) const
{
    std::vector<AudioAsset> out;
    for (const std::vector<AudioFolder>* list : folderLists) {
        if (!list)
            continue;
        for (const AudioFolder& folder : *list) {
            for (const AudioAsset& asset : folder.assets) {
                if (contains(asset.uniqueId) && (!kind || asset.kind == *kind))
                    out.push_back(asset);
            }
        }
    }
    return out;
}

} // namespace kx::audio

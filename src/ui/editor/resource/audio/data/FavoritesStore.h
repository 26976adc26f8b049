#pragma once
// The set of audio entry ids the user marked as favourites, kept in "favorites.json" (a JSON
// array of strings) in the store folder. One set serves every branch of the audio panel; an id
// whose entry is gone stays and simply matches nothing. GUI thread only; every change saves.
#include "ui/editor/resource/audio/data/AudioLibraryTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kx::audio {

class FavoritesStore {
public:
    static constexpr const char* kFileName = "favorites.json";

    explicit FavoritesStore(std::filesystem::path storeDir);

    std::filesystem::path storeFilePath() const { return m_storeDir / kFileName; }

    // Replaces the set from the file; a missing file leaves it as it is.
    void load();
    // False (logged) when the file could not be written.
    bool save();

    bool contains(const std::string& uniqueId) const { return m_ids.count(uniqueId) != 0; }
    // Adds or removes the id, then saves (also when nothing changed).
    void setFavorite(const std::string& uniqueId, bool favorite);
    const std::unordered_set<std::string>& ids() const { return m_ids; }

    // Copies of the favourite entries, walking the lists, their folders and entries in order; with
    // a kind, only entries of that kind. An id found in several places gives every match.
    std::vector<AudioAsset> favoriteAssets(const std::vector<const std::vector<AudioFolder>*>& folderLists,
        std::optional<AudioKind> kind = std::nullopt) const;

private:
    std::filesystem::path m_storeDir;
    std::unordered_set<std::string> m_ids;
};

} // namespace kx::audio

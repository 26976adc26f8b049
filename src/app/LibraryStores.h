#pragma once
// The resource libraries' stores, opened by the composition root at start-up: the user's audio
// library, the audio favourites and the built-in sound-effect catalogue. They live here until the
// audio panel's view model takes them over (the media panel's view model owns the media library).
#include "ui/editor/resource/audio/data/AudioLibraryStore.h"
#include "ui/editor/resource/audio/data/FavoritesStore.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace kx {

class MediaSourceCache;

// "<per-user data folder>/custom/library/media" and ".../audio".
std::filesystem::path mediaLibraryDirectory();
std::filesystem::path audioLibraryDirectory();

struct LibraryStores {
    audio::AudioLibraryStore audio;
    audio::FavoritesStore audioFavorites;
    std::vector<audio::AudioFolder> soundEffects;

    explicit LibraryStores(const std::filesystem::path& audioDir);
};

// Builds the stores in their per-user folders, hands them the session's media source cache (may be
// null) and loads them in the audio panel's order (favourites, catalogue, audio library), with a
// reader-based duration probe. Call on the GUI thread once the application
// names are set. `soundEffectsDir` is the catalogue folder ("" when it cannot be found).
std::unique_ptr<LibraryStores> openLibraryStores(MediaSourceCache* cache, const std::filesystem::path& soundEffectsDir);

} // namespace kx

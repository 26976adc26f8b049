#include "app/LibraryStores.h"

#include "ui/editor/resource/audio/data/SoundEffectLibrary.h"
#include "ui/editor/resource/media/data/DurationProbe.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace kx {

fs::path mediaLibraryDirectory()
{
    return media::customLibraryRoot();
}

fs::path audioLibraryDirectory()
{
    return appDataDirectory() / "custom" / "library" / "audio";
}

LibraryStores::LibraryStores(const fs::path& audioDir)
    : audio(audioDir, audioDir)
    , audioFavorites(audioDir)
{
}

std::unique_ptr<LibraryStores> openLibraryStores(MediaSourceCache* cache, const fs::path& soundEffectsDir)
{
    auto stores = std::make_unique<LibraryStores>(audioLibraryDirectory());
    const media::DurationProbe probe = media::readerDurationProbe();
    stores->audio.setMediaSourceCache(cache);
    stores->audioFavorites.load();
    stores->soundEffects = audio::SoundEffectLibrary::load(soundEffectsDir, probe);
    stores->audio.load(probe);
    spdlog::info("LibraryStores: music folders {}, sound-effect folders {} (+{} built in), "
                 "audio favourites {}",
        stores->audio.yourMusic().size(), stores->audio.yourSoundFx().size(),
        stores->soundEffects.size(), stores->audioFavorites.ids().size());
    return stores;
}

} // namespace kx

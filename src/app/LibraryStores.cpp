#include "app/LibraryStores.h"

#include "ui/editor/resource/audio/data/SoundEffectLibrary.h"
#include "ui/editor/resource/media/data/DurationProbe.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace kx {

fs::path mediaLibraryDirectory()
{
    return appDataDirectory() / "custom" / "library" / "media";
}

fs::path audioLibraryDirectory()
{
    return appDataDirectory() / "custom" / "library" / "audio";
}

LibraryStores::LibraryStores(const fs::path& mediaDir, const fs::path& audioDir)
    : media(mediaDir, mediaDir)
    , audio(audioDir, audioDir)
    , audioFavorites(audioDir)
{
}

std::unique_ptr<LibraryStores> openLibraryStores(MediaSourceCache* cache, const fs::path& soundEffectsDir)
{
    auto stores = std::make_unique<LibraryStores>(mediaLibraryDirectory(), audioLibraryDirectory());
    const media::DurationProbe probe = media::readerDurationProbe();
    stores->media.setMediaSourceCache(cache);
    stores->audio.setMediaSourceCache(cache);
    stores->audioFavorites.load();
    stores->soundEffects = audio::SoundEffectLibrary::load(soundEffectsDir, probe);
    stores->audio.load(probe);
    stores->media.load(probe);
    spdlog::info("LibraryStores: media folders {}, music folders {}, sound-effect folders {} (+{} built in), "
                 "audio favourites {}",
        stores->media.folders().size(), stores->audio.yourMusic().size(), stores->audio.yourSoundFx().size(),
        stores->soundEffects.size(), stores->audioFavorites.ids().size());
    return stores;
}

} // namespace kx

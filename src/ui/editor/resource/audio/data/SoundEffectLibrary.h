#pragma once
// The built-in sound-effect catalogue: "config.json" in the catalogue folder lists folders of
// sounds whose files lie in "<catalogue>/<folder name>/<identifier>". Read-only; nothing in it is
// ever written or removed.
#include "ui/editor/resource/audio/data/AudioLibraryTypes.h"

#include <filesystem>
#include <vector>

namespace kx::audio {

class SoundEffectLibrary {
public:
    // The catalogue's folders (branch SoundFx) sorted stably by folder type. Durations come from
    // "durationFloat" (seconds) when positive, else from the probe. Empty (logged) when the file
    // cannot be opened or is not a JSON array; a folder or sound of the wrong JSON shape is
    // skipped (logged). The audio files are not looked at.
    static std::vector<AudioFolder> load(const std::filesystem::path& catalogueDir, const media::DurationProbe& probe);
};

} // namespace kx::audio

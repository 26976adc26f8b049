#pragma once

#include <string>

namespace kx {

// The folder holding voice_effects.json, as UTF-8, or empty when none is found: "voice_effects" in the
// program's folder, else "resources/voice_effects" in the program's folder or one of its three nearest
// ancestors (build trees keep the resources beside the sources).
std::string findVoiceEffectsDir();

// The name the editing session's callers use for the same lookup.
inline std::string voiceEffectsBundleDir()
{
    return findVoiceEffectsDir();
}

// The same search from a given program folder (UTF-8).
std::string findVoiceEffectsDirFrom(const std::string& appDirUtf8);

} // namespace kx

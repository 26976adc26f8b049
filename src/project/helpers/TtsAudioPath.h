#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kx {

// The file a text item's stored speech path names inside the project folder. A leading
// "kxTargetDirectory:///" is removed first; an empty path, a path with a drive letter, a root name
// or a leading separator gives none, and so does a path that leaves the project folder once both
// are made canonical (weakly; a failure gives none). The file need not exist.
std::optional<std::filesystem::path> resolveTtsAudioPath(
    const std::filesystem::path& projectFolder, std::string_view storedPath);

} // namespace kx

#include "project/helpers/TtsAudioPath.h"

#include "utils/Paths.h"
#include "utils/json/ProjectPaths.h"

namespace kx {

std::optional<std::filesystem::path> resolveTtsAudioPath(
    const std::filesystem::path& projectFolder, std::string_view storedPath)
{
    namespace fs = std::filesystem;
    if (storedPath.starts_with(kProjectPathPrefix))
        storedPath.remove_prefix(kProjectPathPrefix.size());
    if (storedPath.empty() || projectFolder.empty())
        return std::nullopt;
    if (storedPath.front() == '/' || storedPath.front() == '\\')
        return std::nullopt;
    if (storedPath.size() >= 2 && storedPath[1] == ':')
        return std::nullopt; // drive letter
    const fs::path relative = utf8ToPath(storedPath);
    if (relative.has_root_name() || relative.has_root_directory())
        return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(projectFolder, ec);
    if (ec)
        return std::nullopt;
    const fs::path full = fs::weakly_canonical(projectFolder / relative, ec);
    if (ec)
        return std::nullopt;
    const fs::path inside = full.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..")
        return std::nullopt;
    return full;
}

} // namespace kx

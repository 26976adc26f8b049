#include "project/storage/ProjectFolders.h"

#include "project/assets/ImportAsset.h"
#include "project/storage/Utf8.h"

#include <system_error>

namespace kx {

namespace fs = std::filesystem;

fs::path projectAssetDir(const fs::path& projectDir)
{
    return projectDir / "Asset";
}

fs::path musicCustomDir(const fs::path& projectDir)
{
    return projectDir / "Music" / "Custom";
}

fs::path projectThumbDir(const fs::path& projectDir)
{
    fs::path dir = projectDir / "Thumb";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        throw fs::filesystem_error("create_directories", dir, ec);
    return dir;
}

fs::path projectProxyDir(const fs::path& projectDir)
{
    fs::path dir = projectDir / "Proxy";
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    return dir;
}

fs::path projectReversedDir(const fs::path& projectDir)
{
    fs::path dir = projectDir / "Reversed";
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    return dir;
}

std::string importAssetIntoProject(const fs::path& projectDir, const fs::path& source)
{
    return importAssetTo(source, projectAssetDir(projectDir));
}

std::uint64_t directorySize(const fs::path& folder)
{
    std::uint64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec);
    if (ec)
        throw fs::filesystem_error("recursive_directory_iterator::operator++", folder, ec);
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            throw fs::filesystem_error("recursive_directory_iterator::operator++", folder, ec);
        std::error_code entryError;
        if (!it->is_regular_file(entryError))
            continue;
        const std::uintmax_t size = it->file_size(entryError);
        if (!entryError)
            total += size;
    }
    if (ec)
        throw fs::filesystem_error("recursive_directory_iterator::operator++", folder, ec);
    return total;
}

std::string genericUtf8(const fs::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

bool isSafeRelativeDocumentPath(std::string_view path)
{
    if (path.empty() || !isValidUtf8(path) || path.find('\0') != std::string_view::npos)
        return false;
    // Either separator counts, whatever the platform, so a document written on one system cannot
    // escape on another.
    if (path.front() == '/' || path.front() == '\\' || path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace kx

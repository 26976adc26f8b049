#pragma once

#include <filesystem>
#include <string>

namespace kx {

// File name for a file's content: the 64-bit XXH3 hash of its bytes as 16 lower-case hex digits
// followed by the file's extension. A file that cannot be read keeps its own file name. UTF-8.
// Safe on any thread.
std::string contentHashFileName(const std::filesystem::path& source);

// Copies `source` into `destDir` (created with its parents) under contentHashFileName(source),
// reusing a file of that name that is already there. Returns the copy's path as UTF-8 with "/"
// separators, or "" when the folder cannot be created or the copy fails (both logged).
std::string importAssetTo(const std::filesystem::path& source, const std::filesystem::path& destDir);

} // namespace kx

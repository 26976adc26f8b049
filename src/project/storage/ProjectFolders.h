#pragma once

// Names of a project folder's media sub-folders, the import of an asset into a project and the
// folder size count.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kx {

std::filesystem::path projectAssetDir(const std::filesystem::path& projectDir); // project/Asset
std::filesystem::path musicCustomDir(const std::filesystem::path& projectDir); // project/Music/Custom
// project/Thumb, created; a creation error is thrown as std::filesystem::filesystem_error.
std::filesystem::path projectThumbDir(const std::filesystem::path& projectDir);
// project/Proxy and project/Reversed, created when possible (errors ignored).
std::filesystem::path projectProxyDir(const std::filesystem::path& projectDir);
std::filesystem::path projectReversedDir(const std::filesystem::path& projectDir);

// Copies the source into the project's Asset folder (named by its content hash, an existing copy
// reused); the copy's UTF-8 path, or "" on failure.
std::string importAssetIntoProject(const std::filesystem::path& projectDir, const std::filesystem::path& source);

// Bytes of the regular files below the folder (links to folders are not followed; a link to a file
// counts with its target's size; a file whose size cannot be read counts 0). An error while
// walking is thrown as std::filesystem::filesystem_error.
std::uint64_t directorySize(const std::filesystem::path& folder);

// The path as UTF-8 with forward slashes: the form of the thread's path base directory.
std::string genericUtf8(const std::filesystem::path& path);

// True for a path relative to the folder that holds it and staying inside it: not empty, valid
// UTF-8, no root or drive, no "." or ".." component. Names of step, brief-step and page folders
// come from documents and must never lead a read or a write out of the project folder.
bool isSafeRelativeDocumentPath(std::string_view path);

} // namespace kx

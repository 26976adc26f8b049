#pragma once

// Where the beat file of an audio file lives.

#include <filesystem>
#include <string_view>

namespace kx {

// Beat file of an audio file: beside it (its full file name + ".kxbeat2") when the audio lies
// inside the project folder, else <project>/Music/Beats/<md5 of the UTF-8 audio path>.kxbeat2.
// Empty when either argument is empty.
std::filesystem::path beatFilePathFor(const std::filesystem::path& projectFolder, std::string_view audioPathUtf8);

// The older beat file name: the same path with the extension ".kxbeat".
std::filesystem::path legacyBeatFilePath(const std::filesystem::path& path);

// True when `path` lies below `folder`, compared lexically after normalising both; false for an
// empty folder.
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace kx

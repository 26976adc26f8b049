#pragma once
// Names for files being written ("<final>.partial"). Two writers of the same final file in this process
// (a replaced job still finishing, or a job and a package export) get different partial names
// ("<final>.1.partial", ...), so they never write into one file; the last rename wins.
// Thread-safe.

#include <filesystem>

namespace kx::core::audio::denoise {

// Claims a partial name for finalPath; give it back with releasePartialPath once the file is closed.
std::filesystem::path claimPartialPath(const std::filesystem::path& finalPath);
void releasePartialPath(const std::filesystem::path& partialPath);

} // namespace kx::core::audio::denoise

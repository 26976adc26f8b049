#pragma once
#include <cstdint>
#include <filesystem>

namespace kx {

// The file's last-write time in milliseconds since the Unix epoch. 0 with a warning when the
// time cannot be read or is not after the epoch.
std::int64_t fileModifiedTimeMs(const std::filesystem::path& path);

} // namespace kx

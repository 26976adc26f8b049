#pragma once

#include <filesystem>

namespace kx {

// True when `path`, with every symbolic link among its existing components resolved, lies inside
// the real folder `root` (or is `root` itself). A project folder handed to us may contain links
// to folders elsewhere; writes into the project check their targets with this so they never land
// outside it. False when `root` cannot be resolved.
bool resolvesInsideFolder(const std::filesystem::path& path, const std::filesystem::path& root);

} // namespace kx

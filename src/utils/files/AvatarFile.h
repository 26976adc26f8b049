#pragma once
// Atomic replacement of a small file (the author avatar images).
#include "utils/crypto/ByteView.h"

#include <filesystem>

namespace kx {

// Writes bytes to "<target>.tmp" in the target's folder, then renames it over the target, so the
// target is either the old file or the complete new one, never a mix. Creates no folders.
// False (with a warning) when the temporary file cannot be opened, written or renamed; the
// temporary file is then removed.
bool writeAvatarAtomically(const std::filesystem::path& target, ByteView bytes);

} // namespace kx

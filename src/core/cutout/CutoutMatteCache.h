#pragma once

// The on-disk store of finished cutout mattes: grey-scale MP4 files named
// "<key>_<start>_<end>.mp4", the window being the source time in microseconds the matte covers.
// For now only the name parser is here; the store's lookups arrive with the cutout jobs.

#include <cstdint>
#include <filesystem>

namespace kx {

class CutoutMatteCache {
public:
    // Reads the window out of a matte path: the last two "_"-separated fields of the file stem,
    // each a whole signed 64-bit decimal. The outputs are written only on success.
    static bool parseMatteWindow(const std::filesystem::path& path, std::int64_t* startUs, std::int64_t* endUs);
};

} // namespace kx

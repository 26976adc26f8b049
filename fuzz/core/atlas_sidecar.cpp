// Thumbnail atlas sidecars on arbitrary file contents: loading must refuse what is damaged and
// never read past the end of the mapped file.
#include "core/atlas/ThumbnailAtlas.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file = [] {
        auto d = std::filesystem::temp_directory_path() / ("kx-fuzz-atlas-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d / "0123456789abcdef.atlas";
    }();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto atlas = kx::ThumbnailAtlas::loadFromFile(file);
    if (atlas && atlas->isValid() && atlas->pixels() && atlas->pixelBytes() > 0) {
        // Touch both ends of what the atlas claims to hold: a size beyond the file would fault here.
        volatile std::uint8_t first = atlas->pixels()[0];
        volatile std::uint8_t last = atlas->pixels()[atlas->pixelBytes() - 1];
        (void)first;
        (void)last;
    }
    if (atlas)
        atlas->reset();
    return 0;
}

// Parses arbitrary bytes as a font file or collection: the reader must never crash or read out
// of bounds, and every face it returns must carry the names it promises.
#include "utils/fonts/FontFaces.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto faces = kx::parseFontFaces({ data, size });
    for (const auto& face : faces) {
        if (face.family.empty() || face.postScriptName.empty() || face.style.empty() || face.lineHeightFactor < 0)
            std::abort();
    }
    kx::isFontFile(std::string(reinterpret_cast<const char*>(data), size < 256 ? size : 256));
    return 0;
}

// Feeds arbitrary bytes to the HEIF box readers of the HEIC decoder: the whole-file 'meta'
// parse, the 'iloc' payload parse and the property association walk over a window of the input.
#include "core/heic/HeicBoxParser.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;

    kx::heic::HeicMeta meta;
    kx::heic::parseHeicMeta(data, size, meta);
    kx::heic::parseIloc(data, size);
    if (size > 4) {
        // The first two bytes pick an 'iprp' window inside the rest of the input.
        const std::size_t start = 2 + data[0] % (size - 2);
        const std::size_t end = start + data[1] * 4;
        std::int32_t w = 0, h = 0, rotation = 0;
        bool mirror = false;
        kx::heic::applyItemTransforms(
            data, size, start, end, meta.dimgOrder.empty() ? 1 : meta.dimgOrder.front(), w, h, rotation, mirror);
    }
    if (meta.ispeWidth > 0 && meta.ispeHeight > 0 && meta.ispeWidth <= 64 && meta.ispeHeight <= 64) {
        kx::DecodedPhoto photo;
        photo.width = meta.ispeWidth;
        photo.height = meta.ispeHeight;
        photo.pixels.assign(std::size_t(photo.width) * std::size_t(photo.height) * 4, 0x7F);
        kx::heic::rotateMirrorRgba(photo, meta.rotation, meta.mirrorHorizontal);
    }
    return 0;
}

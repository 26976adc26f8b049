// voice_effects.json with arbitrary contents: loading either fails cleanly or yields entries whose
// flat parameter vectors the processor accepts.
#include "core/audio/voicefx/VoiceEffectCatalog.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("kx-fuzz-voicefx-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    {
        std::ofstream out(dir / "voice_effects.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    kx::VoiceEffectCatalog catalog;
    const bool loaded = catalog.load(dir.string());
    if (loaded != !catalog.entries().empty())
        __builtin_trap();
    for (const auto& entry : catalog.entries()) {
        const auto flat = kx::VoiceEffectCatalog::paramsFor(entry);
        if (!flat.empty() && flat[0] != static_cast<float>(entry.params.size()))
            __builtin_trap();
        if (catalog.findById(entry.itemId) == nullptr)
            __builtin_trap();
    }
    return 0;
}

// Language packs come from the program folder and can be damaged or replaced by hand: the loader
// must reject anything that is not a JSON object of texts without crashing or hanging.
#include "utils/i18n/LanguagePack.h"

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
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kx::LanguagePackParse parsed = kx::parseLanguagePack(bytes);
    if (parsed.table) {
        // Every accepted entry is a usable text.
        for (auto it = parsed.table->cbegin(); it != parsed.table->cend(); ++it) {
            if (it.key().startsWith(QLatin1Char('@')))
                __builtin_trap();
        }
    } else if (parsed.error.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}

// Any bytes through the SRT parser: never a crash, every item a positive time range.
#include "project/srt/SrtImporter.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    std::vector<std::string> warnings;
    const std::vector<kx::SubtitleItem> items
        = kx::parseSrt(std::string_view(reinterpret_cast<const char*>(data), size), &warnings);
    for (const kx::SubtitleItem& item : items) {
        if (item.endTimeUs <= item.startTimeUs || item.content.empty())
            std::abort();
    }
    return 0;
}

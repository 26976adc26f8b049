// LUT text parsers on arbitrary bytes: the first byte picks ".cube" or ".3dl"; the rest is the
// file. Neither may crash, hang, or allocate more than the size limit allows.
#include "render/filter/FilterLut.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    const auto table = (data[0] & 1) ? kx::FilterLut::parse3dl(in, "fuzz") : kx::FilterLut::parseCube(in, "fuzz");
    if (table) {
        const std::size_t n = static_cast<std::size_t>(table->size);
        if (n < 2 || n > kx::FilterLut::kMaxTableSize || table->values.size() != 3 * n * n * n)
            std::abort();
        if (n <= 8)
            (void)kx::FilterLut::buildHaldImage(*table);
    }
    return 0;
}

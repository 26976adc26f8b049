#include "core/cutout/CutoutMatteCache.h"

#include <charconv>
#include <string>

namespace kx {

namespace {

bool parseWhole(const std::string& text, std::int64_t& out)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    std::int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc {} || ptr != last)
        return false;
    out = v;
    return true;
}

} // namespace

bool CutoutMatteCache::parseMatteWindow(const std::filesystem::path& path, std::int64_t* startUs, std::int64_t* endUs)
{
    const std::string stem = path.stem().string();
    const std::size_t last = stem.rfind('_');
    if (last == std::string::npos || last == 0)
        return false;
    const std::size_t before = stem.rfind('_', last - 1);
    if (before == std::string::npos)
        return false;
    std::int64_t start = 0;
    std::int64_t end = 0;
    if (!parseWhole(stem.substr(before + 1, last - before - 1), start) || !parseWhole(stem.substr(last + 1), end))
        return false;
    if (startUs)
        *startUs = start;
    if (endUs)
        *endUs = end;
    return true;
}

} // namespace kx

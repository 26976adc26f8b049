#include "project/storage/MaskShapeSize.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kx {

namespace {

constexpr std::pair<std::int32_t, std::int32_t> kFallbackSize { 1000, 1000 };

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

struct Attribute {
    std::size_t begin = 0; // position of the attribute name
    std::size_t end = 0; // just after the closing quote
    std::string number;
};

// Occurrences of  \b<name>="<digits>[.<digits>]"  that lie inside [from, to).
std::vector<Attribute> findAttributes(std::string_view text, std::size_t from, std::size_t to, std::string_view name)
{
    std::vector<Attribute> found;
    const std::string prefix = std::string(name) + "=\"";
    for (std::size_t k = text.find(prefix, from); k != std::string_view::npos && k < to; k = text.find(prefix, k + 1)) {
        if (k > 0 && isWordChar(text[k - 1]))
            continue;
        std::size_t p = k + prefix.size();
        const std::size_t digits = p;
        while (p < to && isDigit(text[p]))
            ++p;
        if (p == digits)
            continue;
        if (p < to && text[p] == '.' && p + 1 < to && isDigit(text[p + 1])) {
            p += 1;
            while (p < to && isDigit(text[p]))
                ++p;
        }
        if (p >= to || text[p] != '"')
            continue;
        found.push_back(Attribute { k, p + 1, std::string(text.substr(digits, p - digits)) });
    }
    return found;
}

// Rounded half away from zero; false when it does not fit an int.
bool roundToInt(const std::string& text, std::int32_t& out)
{
    const double r = std::round(std::strtod(text.c_str(), nullptr));
    if (!std::isfinite(r) || r > 2147483647.0 || r < -2147483648.0)
        return false;
    out = static_cast<std::int32_t>(r);
    return true;
}

} // namespace

// Finds what the ECMAScript expression
//   <svg[^>]*\bwidth="(\d+(?:\.\d+)?)"[^>]*\bheight="(\d+(?:\.\d+)?)"
// finds with a leftmost search and greedy repetition: inside the first opening svg tag that has
// one, the last width attribute that still has a height attribute after it, and the last such
// height. It is written out by hand because the standard library's regex engine recurses once per
// character and overflows the stack on the long SVG texts that masks can hold.
std::pair<std::int32_t, std::int32_t> svgNaturalSize(std::string_view svg)
{
    if (svg.empty())
        return { 0, 0 };
    std::size_t pos = svg.find("<svg");
    while (pos != std::string_view::npos) {
        const std::size_t tagBegin = pos + 4;
        std::size_t tagEnd = svg.find('>', tagBegin);
        if (tagEnd == std::string_view::npos)
            tagEnd = svg.size();
        const std::vector<Attribute> widths = findAttributes(svg, tagBegin, tagEnd, "width");
        const std::vector<Attribute> heights = findAttributes(svg, tagBegin, tagEnd, "height");
        for (auto w = widths.rbegin(); w != widths.rend(); ++w) {
            const Attribute* height = nullptr;
            for (auto h = heights.rbegin(); h != heights.rend(); ++h) {
                if (h->begin >= w->end) {
                    height = &*h;
                    break;
                }
            }
            if (!height)
                continue;
            std::int32_t width = 0, heightValue = 0;
            if (!roundToInt(w->number, width) || !roundToInt(height->number, heightValue))
                return { 0, 0 };
            if (width > 0 && heightValue > 0)
                return { width, heightValue };
            return { 0, 0 };
        }
        // A later "<svg" inside the same tag sees a subset of these attributes, so it cannot match.
        pos = svg.find("<svg", tagEnd);
    }
    return { 0, 0 };
}

std::pair<std::int32_t, std::int32_t> mosaicMaskNaturalSize(const MosaicModel& mosaic)
{
    const auto size = svgNaturalSize(mosaic.maskSvgContent);
    if (size.first > 0 && size.second > 0)
        return size;
    if (mosaic.width > 0 && mosaic.height > 0)
        return { mosaic.width, mosaic.height };
    return kFallbackSize;
}

std::pair<std::int32_t, std::int32_t> magnifierMaskNaturalSize(const MagnifierModel& magnifier)
{
    const auto size = svgNaturalSize(magnifier.maskSVGContent);
    if (size.first > 0 && size.second > 0)
        return size;
    return kFallbackSize;
}

} // namespace kx

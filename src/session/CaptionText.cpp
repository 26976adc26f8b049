#include "session/CaptionText.h"

namespace kx {
namespace {

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length in bytes of the UTF-8 sequence at `i` and its size in UTF-16 code units; a malformed or
// cut-off sequence is one byte, one unit.
void sequenceAt(std::string_view s, std::size_t i, std::size_t& bytes, std::size_t& units)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t need = 1;
    if (lead >= 0xF0 && lead <= 0xF4)
        need = 4;
    else if (lead >= 0xE0)
        need = lead <= 0xEF ? 3 : 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        need = 2;
    if (need > 1) {
        if (i + need > s.size())
            need = 1;
        for (std::size_t k = 1; k < need; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                need = 1;
                break;
            }
    }
    bytes = need;
    units = need == 4 ? 2 : 1;
}

} // namespace

std::string joinCaptionText(std::string_view a, std::string_view b)
{
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    std::string out(a);
    if (!isSpaceByte(a.back()) && !isSpaceByte(b.front()))
        out += ' ';
    out += b;
    return out;
}

std::size_t utf8OffsetOfUtf16Cursor(std::string_view utf8, std::size_t utf16Cursor)
{
    std::size_t i = 0;
    std::size_t units = 0;
    while (i < utf8.size()) {
        std::size_t bytes = 0;
        std::size_t u = 0;
        sequenceAt(utf8, i, bytes, u);
        if (units + u > utf16Cursor)
            return i; // the cursor lies at or inside this code point
        units += u;
        i += bytes;
    }
    return utf8.size();
}

std::size_t utf16LengthOfUtf8(std::string_view utf8)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t bytes = 0;
        std::size_t u = 0;
        sequenceAt(utf8, i, bytes, u);
        units += u;
        i += bytes;
    }
    return units;
}

} // namespace kx

#include "render/fx/MagnifierMosaicParams.h"

#include <algorithm>

namespace kx {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::array<float, 4> parseMagnifierBorderColor(std::string_view text)
{
    constexpr std::array<float, 4> kWhite { 1.f, 1.f, 1.f, 1.f };
    if (text.size() != 6 && text.size() != 8)
        return kWhite;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            break;
        value = (value << 4) | static_cast<std::uint32_t>(d); // at most 8 digits: always fits
        ++digits;
    }
    if (digits == 0)
        return kWhite;
    const auto channel = [&](int shift) { return static_cast<float>((value >> shift) & 0xffu) / 255.f; };
    if (text.size() == 6)
        return { channel(16), channel(8), channel(0), 1.f };
    return { channel(24), channel(16), channel(8), channel(0) };
}

double magnifierSdfBorderWidth(double borderWidth)
{
    return borderWidth * 0.83 * 0.5;
}

double magnifierCoverBorderScale(double borderWidth)
{
    if (borderWidth <= 0.0)
        return 1.0;
    return (borderWidth * 0.83 + 800.0) / 800.0;
}

std::int32_t normalizeMosaicStyle(std::int32_t style)
{
    return style == 5 ? 1 : style;
}

double mosaicCellSize(std::int32_t normalizedStyle, double size, std::int32_t canvasWidth)
{
    const double s = std::clamp(size, 0.0, 100.0);
    const double c = normalizedStyle == 4 ? s * 30.0 / 100.0 : s * 25.0 / 100.0 + 5.0;
    const double d = normalizedStyle == 1 ? 0.75 : normalizedStyle == 3 ? 0.5 : 1.0;
    const double width = canvasWidth < 2 ? 1.0 : static_cast<double>(canvasWidth);
    return width / 375.0 * d * c;
}

double mosaicBlurRadius(double cellSize)
{
    return cellSize * 0.7;
}

} // namespace kx

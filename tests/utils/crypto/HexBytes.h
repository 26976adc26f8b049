#pragma once
// Hex text <-> bytes for known-answer vectors.
#include "utils/crypto/ByteView.h"

#include <string>
#include <string_view>

namespace kx::test {

inline Bytes hexBytes(std::string_view hex)
{
    Bytes out;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

inline std::string toHex(ByteView bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(kDigits[bytes.data()[i] >> 4]);
        out.push_back(kDigits[bytes.data()[i] & 15]);
    }
    return out;
}

} // namespace kx::test

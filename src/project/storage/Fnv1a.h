#pragma once

#include <cstdint>
#include <string_view>

namespace kx {

// 64-bit FNV-1a over the bytes (published offset basis and prime).
constexpr std::uint64_t fnv1a64(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace kx

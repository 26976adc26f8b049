#pragma once

#include <string>
#include <string_view>

namespace kx {

// Byte-wise comparison of two UTF-8 strings with only the ASCII letters A-Z folded to lower
// case; bytes 0x80 and above compare unchanged, so multi-byte characters must match exactly.
bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b);

// A copy with the ASCII letters A-Z mapped to lower case; every other byte unchanged.
std::string toLowerAscii(std::string_view s);

} // namespace kx

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kx::gpu {

// Paths are UTF-8 everywhere in the drawing layer: these convert without any code page.
inline std::string pathToUtf8(const std::filesystem::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

inline std::filesystem::path utf8ToPath(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace kx::gpu

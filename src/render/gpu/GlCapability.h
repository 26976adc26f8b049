#pragma once

#include <cstddef>
#include <cstdint>

namespace kx {

// Capability tier of the current context, after the owner loaded GL with GLAD through its
// context's procedure lookup (gladLoaded = what gladLoadGL returned, as a bool):
// 0 = unusable, 1 = OpenGL 3.3 up to 4.1, 2 = OpenGL 4.2 or later. Logs the GLAD and entry-point
// failures; a version below 3.3 or an unparsable version string gives 0 without a log line.
int tryInitGlCapability(bool gladLoaded);

// True when the program binary entry points are loaded: GLAD loads them only on 4.1+ contexts.
bool programBinariesAvailable();

// Creates and fills the shared quad (vertex array with attribute 0 = position, 1 = texture
// coordinate, both vec2 at a 16-byte stride) inside a guard that turns a fault into an error
// line and false. Names generated before a fault stay in the outputs for the caller to delete.
bool tryInitQuadGeometry(std::uint32_t& vao, std::uint32_t& vbo, std::uint32_t& ebo, const void* vertices,
    std::size_t vertexBytes, const void* indices, std::size_t indexBytes);

} // namespace kx

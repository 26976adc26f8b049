#include "render/gpu/GlCapability.h"

#include "av/GpuVendor.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

namespace kx {

int tryInitGlCapability(bool gladLoaded)
{
    if (!gladLoaded) {
        SPDLOG_ERROR("tryInitGlCapability: GLAD load failed -- GL entry points unavailable");
        return 0;
    }
    const bool getString = glGetString != nullptr;
    const bool createShader = glCreateShader != nullptr;
    const bool createProgram = glCreateProgram != nullptr;
    const bool genVertexArrays = glGenVertexArrays != nullptr;
    if (!getString || !createShader || !createProgram || !genVertexArrays) {
        SPDLOG_ERROR("tryInitGlCapability: core GL entry points unresolved (getString={}, createShader={}, "
                     "createProgram={}, genVertexArrays={})",
            getString, createShader, createProgram, genVertexArrays);
        return 0;
    }
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return static_cast<int>(classifyGlVersion(version));
}

bool programBinariesAvailable()
{
    return GLAD_GL_VERSION_4_1 != 0 && glProgramBinary != nullptr && glGetProgramBinary != nullptr;
}

bool tryInitQuadGeometry(std::uint32_t& vao, std::uint32_t& vbo, std::uint32_t& ebo, const void* vertices,
    std::size_t vertexBytes, const void* indices, std::size_t indexBytes)
{
    // A driver fault surfaces here as an exception where the platform turns faults into
    // exceptions; elsewhere the guard only catches what the calls throw.
    try {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ebo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes), vertices, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), indices, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        glEnableVertexAttribArray(1);
        glBindVertexArray(0);
        return true;
    } catch (...) {
        SPDLOG_ERROR(
            "GpuRasterPrimitive::init: quad geometry setup crashed (SEH exception) -- GPU driver bug detected");
        return false;
    }
}

} // namespace kx

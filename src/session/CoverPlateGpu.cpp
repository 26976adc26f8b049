#include "session/CoverPlateGpu.h"

#include <utility>

namespace kx {

CoverPlateGpu::CoverPlateGpu(std::string shaderDir)
    : m_shaderDir(std::move(shaderDir))
{
}

} // namespace kx

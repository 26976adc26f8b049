#pragma once
// How many program binary cache files a primitive's init should have written: one per distinct
// (vertex, fragment) pair among the loaded programs whose table row uses the cache.
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/ProgramTable.h"

#include <cstddef>
#include <set>
#include <string>
#include <utility>

namespace kx::test {

inline std::size_t cachedProgramCount(const GpuRasterPrimitive& primitive)
{
    std::set<std::pair<std::string, std::string>> pairs;
    for (const ProgramRow& row : programTable())
        if (row.cached && primitive.impl().program(row.id).isLoaded())
            pairs.emplace(row.vertexFile, row.fragmentFile);
    return pairs.size();
}

} // namespace kx::test

// The proxy index loader on arbitrary file contents: it must never crash, and whatever it keeps
// must survive a write and a second load.
#include "proxy/ProxyIndex.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& workDir()
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("kx-fuzz-proxy-index-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = workDir() / kx::proxy::ProxyIndex::kFileName;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    kx::proxy::ProxyIndex index;
    const auto kept = index.loadFromDisk(workDir());
    if (kept > 0 && index.flushToDisk()) {
        kx::proxy::ProxyIndex again;
        if (again.loadFromDisk(workDir()) != kept)
            __builtin_trap();
    }
    return 0;
}

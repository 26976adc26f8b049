#include "core/audio/denoise/PartialFiles.h"

#include "utils/Paths.h"

#include <mutex>
#include <set>
#include <string>

namespace kx::core::audio::denoise {
namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::string> open;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

std::filesystem::path claimPartialPath(const std::filesystem::path& finalPath)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const std::string base = kx::pathToUtf8(finalPath);
    std::string candidate = base + ".partial";
    for (unsigned n = 1; r.open.count(candidate) != 0; ++n)
        candidate = base + "." + std::to_string(n) + ".partial";
    r.open.insert(candidate);
    return kx::utf8ToPath(candidate);
}

void releasePartialPath(const std::filesystem::path& partialPath)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.open.erase(kx::pathToUtf8(partialPath));
}

} // namespace kx::core::audio::denoise

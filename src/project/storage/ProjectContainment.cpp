#include "project/storage/ProjectContainment.h"

#include <system_error>

namespace fs = std::filesystem;

namespace kx {

bool resolvesInsideFolder(const fs::path& path, const fs::path& root)
{
    std::error_code ec;
    const fs::path realRoot = fs::canonical(root, ec);
    if (ec)
        return false;
    const fs::path realPath = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec)
        return false;
    auto r = realRoot.begin();
    auto p = realPath.begin();
    for (; r != realRoot.end(); ++r, ++p) {
        if (p == realPath.end() || *p != *r)
            return false;
    }
    return true;
}

} // namespace kx

#include "project/storage/ProjectDocumentsJson.h"

#include "project/storage/Utf8.h"

#include <filesystem>

namespace kx {

bool isSafeCoverFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0')
            return false;
    }
    if (!isValidUtf8(name))
        return false;
    try {
        const std::filesystem::path p(std::u8string(name.begin(), name.end()));
        if (p.has_root_path() || p.has_parent_path())
            return false;
        return p == p.filename();
    } catch (...) {
        return false;
    }
}

} // namespace kx

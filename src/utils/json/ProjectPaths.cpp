#include "utils/json/ProjectPaths.h"

#include <utility>

namespace kx {

namespace {
thread_local std::string t_pathBaseDir;
}

std::string currentPathBaseDir()
{
    return t_pathBaseDir;
}

std::string exchangeCurrentPathBaseDir(std::string dir)
{
    return std::exchange(t_pathBaseDir, std::move(dir));
}

void setCurrentPathBaseDir(std::string dir)
{
    t_pathBaseDir = std::move(dir);
}

std::string resolveProjectPath(std::string_view stored, std::string_view baseDir)
{
    if (stored.substr(0, kProjectPathPrefix.size()) != kProjectPathPrefix)
        return std::string(stored);
    std::string rest(stored.substr(kProjectPathPrefix.size()));
    for (char& c : rest) {
        if (c == '\\')
            c = '/';
    }
    std::string out;
    out.reserve(baseDir.size() + 1 + rest.size());
    out.append(baseDir);
    out.push_back('/');
    out.append(rest);
    return out;
}

std::string relativizeProjectPath(std::string_view path, std::string_view baseDir)
{
    if (baseDir.empty() || path.substr(0, baseDir.size()) != baseDir)
        return std::string(path);
    std::string_view rest = path.substr(baseDir.size());
    if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
        rest.remove_prefix(1);
    std::string out(kProjectPathPrefix);
    out.append(rest);
    return out;
}

} // namespace kx

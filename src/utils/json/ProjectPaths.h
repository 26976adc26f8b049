#pragma once

#include <string>
#include <string_view>

namespace kx {

// Stored paths that begin with this 21-character prefix name a path below the project folder.
inline constexpr std::string_view kProjectPathPrefix = "kxTargetDirectory:///";

// The calling thread's path base directory (UTF-8, "/" separators), empty by default. While it is
// non-empty, project serializers on this thread store paths below it with kProjectPathPrefix.
std::string currentPathBaseDir();

// Sets the calling thread's base directory and returns the previous value.
std::string exchangeCurrentPathBaseDir(std::string dir);

void setCurrentPathBaseDir(std::string dir);

// Prefixed -> absolute: base + "/" + rest, with backslashes in the rest turned into "/".
// Any other string comes back unchanged.
std::string resolveProjectPath(std::string_view stored, std::string_view baseDir);

// Absolute -> prefixed when the path begins with baseDir (exact bytes); one leading "/" or "\"
// of the rest is dropped. Any other string comes back unchanged.
std::string relativizeProjectPath(std::string_view path, std::string_view baseDir);

// Sets the thread's base directory for the lifetime of the object and restores the previous one
// on destruction, also when an exception leaves the scope.
class ScopedPathBaseDir {
public:
    explicit ScopedPathBaseDir(std::string dir)
        : m_previous(exchangeCurrentPathBaseDir(std::move(dir)))
    {
    }
    ~ScopedPathBaseDir() { setCurrentPathBaseDir(std::move(m_previous)); }
    ScopedPathBaseDir(const ScopedPathBaseDir&) = delete;
    ScopedPathBaseDir& operator=(const ScopedPathBaseDir&) = delete;

private:
    std::string m_previous;
};

} // namespace kx

#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace kx {

// The per-user data folder: the platform's writable application-local data location
// (~/.local/share/KX/KX on Linux once the application names are set), or, when the platform
// reports none, "<system temp>/KX". Creates nothing. Throws std::filesystem::filesystem_error
// only when the temporary folder itself cannot be determined.
std::filesystem::path appDataDirectory();

// Other spellings of the same folder used by callers across the code base.
inline std::filesystem::path userDataDir()
{
    return appDataDirectory();
}
inline std::filesystem::path appLocalDataPath()
{
    return appDataDirectory();
}
inline std::filesystem::path appLocalDataDir()
{
    return appDataDirectory();
}
inline std::filesystem::path appDataDir()
{
    return appDataDirectory();
}

// Removes the per-user data folder (UTF-8, "/" separators, trailing "/", computed once per
// process) from the front of a UTF-8 path, so log lines stay short. A path that does not start
// with it, or is not longer than it, comes back unchanged.
std::string stripBaseDirPrefix(std::string_view utf8Path);

// Lossless conversions between filesystem paths and QString (no separator changes).
QString toQString(const std::filesystem::path& path);
std::filesystem::path toFsPath(const QString& path);
// Another spelling of toFsPath.
inline std::filesystem::path toStdPath(const QString& path)
{
    return toFsPath(path);
}
// UTF-8 text of a path (the generic form is not applied).
std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path utf8ToPath(std::string_view utf8);

// The absolute path of a built-in asset folder or file: "<appDir>/builtinassets/<name>" when it
// exists, else "resources/builtinassets/<name>" in the application folder or one of its three
// nearest ancestors; "" when none exists.
QString resolveBuiltinAssetPath(const QString& name);

// Same lookup from an explicit start folder instead of the program's folder.
QString resolveBuiltinAssetPathFrom(const QString& appDir, const QString& name);

namespace media {

// The built-in asset `file` of `folder` (for example "DefaultText/canvas"), found as
// resolveBuiltinAssetPath finds "<folder>/<file>"; "" when it does not exist.
QString builtinAssetPath(const QString& folder, const QString& file);

} // namespace media

} // namespace kx

#pragma once
// Normalisation of the folder that new projects are saved under.
#include <QString>

#include <optional>

namespace kx {

// Windows paths know drive names and take "\" as a separator too; POSIX paths only "/".
enum class PathSyntax { Windows, Posix };

#ifdef Q_OS_WIN
inline constexpr PathSyntax kNativePathSyntax = PathSyntax::Windows;
#else
inline constexpr PathSyntax kNativePathSyntax = PathSyntax::Posix;
#endif

// The sub-folder appended to a chosen folder that is not already a projects folder.
inline constexpr const char* kProjectsSubfolder = "KX Projects";

// Removes trailing separators while more than one character remains; a bare drive name ("E:")
// gets a slash ("E:/"). An empty path stays empty.
QString trimProjectsRoot(const QString& path, PathSyntax syntax);

// The last non-empty element of the path ("" for a root).
QString lastPathElement(const QString& path, PathSyntax syntax);

// Appends "KX Projects" unless `isKnownRoot` (the path is the default projects folder or the
// current root) or its last element already is "KX Projects", then writes the separators
// natively (backslashes for Windows paths).
QString withProjectsSubfolder(const QString& trimmed, bool isKnownRoot, PathSyntax syntax);

// True when both name the same folder: compared in canonical form when they exist, otherwise as
// cleaned absolute paths (without regard to case for Windows paths).
bool sameFolder(const QString& a, const QString& b, PathSyntax syntax);

// The whole rule for a new root: trim, decide on the sub-folder against the default folder and
// the current root, native separators. Creates nothing.
QString normalizeProjectsSaveRoot(
    const QString& path, const QString& defaultRoot, const QString& currentRoot, PathSyntax syntax = kNativePathSyntax);

} // namespace kx

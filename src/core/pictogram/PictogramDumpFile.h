#pragma once
// Pictogram dump files: a bare array of little-endian IEEE-754 floats, no header; the element
// count is the file size / 4. Written to "<path>.tmp" and renamed into place.
#include <QString>

#include <optional>
#include <vector>

namespace kx {

// Nothing for an empty path, a missing file, or a malformed or short file (the last two logged).
std::optional<std::vector<float>> readFloatDump(const QString& path);

// False (and a log line) when the file could not be written in full or renamed into place. The
// caller serialises writes to one path: they share the temporary name.
bool writeFloatDump(const QString& path, const std::vector<float>& values);

} // namespace kx

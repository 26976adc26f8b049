#pragma once
// The key of the proxy and reverse indexes and the name of their media files: a hash of a
// source's path, size and modification time, so a changed source gets a new key.
#include <cstdint>
#include <string>

namespace kx::proxy {

// Seconds between 1601-01-01 and 1970-01-01 (UTC): modification times are counted from 1601.
inline constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;

// 16 lower-case hex digits of FNV-1a 64 over "<path>:<size>:<mtime>", the path with backslashes
// turned into "/" and ASCII letters lower-cased.
std::string computeSourceHash(const std::string& utf8Path, std::int64_t sizeBytes, std::int64_t mtime);

// Size in bytes and last write time in whole seconds since 1601-01-01 UTC of a regular file
// (links followed). 0 on success, -1 (outputs 0, warning "<tag>: stat failed for ...") otherwise.
// Whether `text` is well-formed UTF-8 (the indexes store paths as JSON strings, which must be).
bool isValidUtf8(const std::string& text);

int statSourceFile(const std::string& utf8Path, std::int64_t* outSizeBytes, std::int64_t* outMtime, const char* tag);

} // namespace kx::proxy

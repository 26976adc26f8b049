#pragma once
// Rewrites two header fields of a finished zip archive in place, for the readers that expect
// archives made on Windows by the packaging tools of the mobile apps.
#include <cstdint>
#include <filesystem>

namespace kx {

// "Version made by" of every entry: host NTFS (0x0A) and format version 4.5 (0x2D).
inline constexpr std::uint16_t kZipVersionMadeBy = 0x0A2D;
// General-purpose flag bit 11: the entry name is UTF-8.
inline constexpr std::uint16_t kZipUtf8NameFlag = 0x0800;

// Sets the version-made-by field of every central directory record to `versionMadeBy` and ORs
// `flagBits` into the general-purpose flags of every central record and of its local header.
// The archive must have no trailing comment longer than the format allows; zip64 records are
// followed. Returns false (and changes nothing that was not yet written) when the archive's
// structure cannot be followed or a read or write fails; errno then holds the cause when there
// is one.
bool stampZipHeaderFields(const std::filesystem::path& archive, std::uint16_t versionMadeBy, std::uint16_t flagBits);

} // namespace kx

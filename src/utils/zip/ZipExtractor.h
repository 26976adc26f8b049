#pragma once
// Extracts zip archives (plain or password-protected) below a destination folder, refusing any
// entry that would land outside it.
#include "utils/zip/ZipTypes.h"

#include <optional>

namespace kx {

// Creates dest and every sub-folder an entry needs and extracts the entries that filter accepts
// (every entry when filter is empty) with their relative paths; folder entries become folders.
// Before anything is written every selected entry's name is checked: an absolute name, a drive
// letter, a ".." that climbs above dest, a symbolic-link entry, or a path through an existing
// symbolic link below dest refuses the whole archive. Each file is written to a temporary file
// beside its target and renamed into place only when complete and verified, so a failure never
// leaves a half-written file. progress is called after every entry (skipped and folder entries
// included) with (entries handled, entries in archive); cancel is read before each entry and
// while an entry is read.
// Results (zipextract::): 0 done; 1 cancelled; 2 password rejected; 3 damaged or empty archive, an
// entry escaping dest, or content beyond the extraction limits (zipextract::maxExtractedBytes;
// declared sizes are checked before anything is written, real bytes while writing); 4 not enough
// disk space; 5 any other failure (archive cannot be opened, folder cannot be created, file cannot
// be written). After 3 or 4 the files and folders this extraction created are removed again.
// Failures are logged with the prefix "ZipCryptoExtractor: ".
int extractMatchingTo(const std::filesystem::path& archive, const std::filesystem::path& dest,
    std::string_view password, const ZipEntryFilter& filter = {}, const ZipProgress& progress = {},
    const std::atomic<bool>* cancel = nullptr);

// The form without a progress callback.
inline int extractMatchingTo(const std::filesystem::path& archive, const std::filesystem::path& dest,
    std::string_view password, const ZipEntryFilter& filter, const std::atomic<bool>* cancel)
{
    return extractMatchingTo(archive, dest, password, filter, ZipProgress {}, cancel);
}

// The normalised relative path of an entry name below the destination ("\" counts as "/", "."
// components dropped, ".." resolved), or nothing when the name is absolute, has a drive letter or
// climbs above the destination. An empty path means the destination itself.
std::optional<std::filesystem::path> zipEntryRelativePath(std::string_view entryName);

} // namespace kx

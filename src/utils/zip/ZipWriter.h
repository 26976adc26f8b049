#pragma once
// Writes zip archives from a manifest of files, optionally protected with traditional PKWARE
// (ZipCrypto) encryption, the form that the packages and the feedback logs use.
#include "utils/zip/ZipTypes.h"

#include <vector>

namespace kx {

// Writes the entries in manifest order into a new archive at outPath (replacing it), each
// deflated at the default level and, when password is not empty, encrypted with ZipCrypto under
// it. Entries carry the source's modification, access and creation times (DOS time plus an NTFS
// time field), version-made-by 0x0A2D (NTFS host, format 4.5), the UTF-8 name flag (bit 11) and
// Windows-style attributes; no folder entries are written.
// progress is called after each entry's data is written; cancel is read before each entry and
// during each read of a source file.
// Results (zipwrite::): 0 done; 1 cancelled; 2 the writer, the output or a source stream could not
// be set up; 3 an entry could not be added. On any non-zero result the output file is removed.
// An empty manifest gives an archive without entries and 0.
int createZipFromManifest(const std::vector<ZipEntry>& manifest, const std::filesystem::path& outPath,
    std::string_view password, const ZipProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

} // namespace kx

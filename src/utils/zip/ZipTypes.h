#pragma once
// Shared types and result codes of the zip writer and extractor.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kx {

// One entry of a zip manifest: the file whose bytes are stored, and its name in the archive
// (UTF-8, "/" separators; a "\" is written as "/").
struct ZipEntry {
    std::filesystem::path sourcePath;
    std::string archiveName;
};

// Called after each entry with (entries handled so far, entries in total).
using ZipProgress = std::function<void(int done, int total)>;
// Decides whether an entry (its UTF-8 name as stored) is extracted.
using ZipEntryFilter = std::function<bool(std::string_view entryName)>;

// Results of createZipFromManifest.
namespace zipwrite {
inline constexpr int kOk = 0;
inline constexpr int kCancelled = 1;
inline constexpr int kCannotOpen = 2; // writer, output file or a source stream could not be set up
inline constexpr int kAddFailed = 3; // an entry could not be added (e.g. unreadable source)
} // namespace zipwrite

// Results of extractMatchingTo.
namespace zipextract {
inline constexpr int kOk = 0;
inline constexpr int kCancelled = 1;
inline constexpr int kBadPassword = 2;
inline constexpr int kDamaged = 3; // damaged or empty archive, or an entry escaping the destination
inline constexpr int kFailed = 5; // cannot open the archive, create a folder or write a file
} // namespace zipextract

} // namespace kx

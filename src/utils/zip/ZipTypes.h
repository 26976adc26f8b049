#pragma once
// Shared types and result codes of the zip writer and extractor.
#include <atomic>
#include <cstdint>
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
inline constexpr int kDamaged = 3; // damaged or empty archive, an entry escaping the destination, or
                                   // an archive expanding beyond the extraction limits
inline constexpr int kNoSpace = 4; // not enough disk space
inline constexpr int kFailed = 5; // cannot open the archive, create a folder or write a file

// Extraction limits against archives built to fill the disk ("zip bombs"). The bytes written may
// not exceed kMaxTotalBytes, nor kMaxRatio times the archive's own size once past
// kRatioFreeBytes (small archives of very repetitive data are legitimate).
inline constexpr std::uint64_t kMaxTotalBytes = 16ull << 30; // 16 GiB
inline constexpr std::uint64_t kMaxRatio = 100;
inline constexpr std::uint64_t kRatioFreeBytes = 64ull << 20; // 64 MiB

// The most bytes an archive of `archiveBytes` may expand to under the limits above.
inline std::uint64_t maxExtractedBytes(std::uint64_t archiveBytes)
{
    const std::uint64_t byRatio = archiveBytes > kMaxTotalBytes / kMaxRatio ? kMaxTotalBytes : archiveBytes * kMaxRatio;
    const std::uint64_t allowed = byRatio < kRatioFreeBytes ? kRatioFreeBytes : byRatio;
    return allowed < kMaxTotalBytes ? allowed : kMaxTotalBytes;
}

// The result for a failed write with this errno value: kNoSpace for a full disk or quota.
int resultForWriteError(int error);
} // namespace zipextract

} // namespace kx

#pragma once

// SubRip (.srt) subtitle files to text items. The parser is tolerant: every block it cannot use
// is dropped with a warning, and whatever parses is kept.

#include "project/model/SubtitleItem.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Bounds on what one import takes in. A subtitle file for a long film is well under a megabyte and
// a few thousand cues; anything beyond these is refused (size) or cut off (cues) with a warning.
inline constexpr std::size_t kMaxSrtBytes = 8u << 20; // 8 MiB, a leading BOM not counted
inline constexpr std::size_t kMaxSrtCues = 20000;
// Warnings kept per import; one "further warnings omitted" follows the last.
inline constexpr std::size_t kMaxSrtWarnings = 200;

// Items "srt-1", "srt-2", ... (numbered among the emitted items) with start, end and content set.
// Warnings, when a list is given, are appended in the order met. Never fails.
std::vector<SubtitleItem> parseSrt(std::string_view text, std::vector<std::string>* warnings);

// Reads the whole file (UTF-8 path) and parses it; "cannot open <path>" when it cannot be read
// (only regular files are opened, never blocking), "subtitle file too large: ..." above the limit.
std::vector<SubtitleItem> loadSrtFromFile(const std::string& pathUtf8, std::vector<std::string>* warnings);

// One SRT time code "H:MM:SS,mmm" (or with a full stop before the milliseconds) in microseconds;
// nothing when it does not scan or a field is out of range. Text after the time is ignored.
std::optional<std::int64_t> parseSrtTimecodeUs(std::string_view text);

} // namespace kx

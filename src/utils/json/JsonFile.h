#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// Every JSON document of the program is written and read through these functions.
//
// Writing goes through a temporary file in the target's folder ("<target>.tmp.<thread>.<seq>.<clock>",
// hexadecimal), flushed to disk and then moved over the target. The file being replaced is kept
// as "<target>.kxBackupLocal", so a crash or a failed write never leaves a half-written file under
// the target name and the previous version stays readable.

// A temporary file of ours older than this is a leftover of a write that was killed; the next
// successful write of the same target removes it.
inline constexpr std::chrono::seconds kStaleTemporaryAge { 60 };

// Suffix appended to the whole file name for the backup copy.
inline constexpr std::string_view kBackupSuffix = ".kxBackupLocal";

// "<target>.kxBackupLocal".
std::filesystem::path backupPathFor(const std::filesystem::path& target);

// "<target>.tmp.<hash of thread id>.<process-wide sequence>.<low 32 bits of steady ns>", lower-case hex.
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);

// Writes the bytes exactly (no newline translation, no BOM). True when the new content is under
// the target name. Never throws for file-system errors.
bool writeTextToFile(const std::filesystem::path& target, std::string_view text);

// Serialises with an indent of 2, non-ASCII as UTF-8, then writeTextToFile. Invalid UTF-8 in a
// string makes nlohmann::json throw (type_error 316); that exception reaches the caller.
bool writeJsonToFile(const std::filesystem::path& target, const nlohmann::json& value);

// The parsed document of the file, or, when the file cannot be opened or parsed, of its backup;
// std::nullopt when neither yields a document.
std::optional<nlohmann::json> readJsonFromFile(const std::filesystem::path& path);

// Parses one file as one JSON value (no comments, no trailing content). Logs and returns nullopt
// when the file cannot be opened or parsed; does not look at the backup. Only regular files are
// opened, never blocking (a FIFO under the name is refused); files above kMaxJsonFileBytes and
// documents nested deeper than kMaxJsonDepth count as damaged, as does any error of the JSON
// library (syntax, numbers out of range, ...).
std::optional<nlohmann::json> parseJsonFile(const std::filesystem::path& path);

// Deepest nesting of arrays and objects accepted in a document we read. Serialising a value is
// recursive, so an unbounded depth handed to us would overflow the stack later.
inline constexpr int kMaxJsonDepth = 512;

// Largest JSON file read (256 MiB); its parsed form takes several times as much memory.
inline constexpr std::uint64_t kMaxJsonFileBytes = 256ull << 20;

// True when the arrays and objects of `text` nest deeper than `limit` (brackets inside strings
// do not count). Linear and cheap; meant to run before parsing.
bool jsonNestingExceeds(std::string_view text, int limit = kMaxJsonDepth);

// Parses text handed to us from outside (a document or a JSON text kept in one of its fields):
// a discarded value when it does not parse, nests deeper than kMaxJsonDepth or the JSON library
// throws. Never throws.
nlohmann::json parseJsonOrDiscarded(std::string_view text);

} // namespace kx

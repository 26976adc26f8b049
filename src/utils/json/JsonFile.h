#pragma once

#include <nlohmann/json.hpp>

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
// when the file cannot be opened or parsed; does not look at the backup.
std::optional<nlohmann::json> parseJsonFile(const std::filesystem::path& path);

} // namespace kx

#pragma once

#include <spdlog/spdlog.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace kx {

// Name of the user-operation logger ("operation.log" beside "kx.log").
inline constexpr const char* kOperationLoggerName = "operation";

struct LogFileLimits {
    std::size_t maxFileSize = 5 * 1024 * 1024;
    std::size_t maxFiles = 3;
};

// Starts file logging in `logsDir` (which must exist):
//  - creates "Crashes" next to the logs folder and remembers it for the crash handlers;
//  - "kx.log" becomes the default logger: rotating 5 MiB x 3, pattern
//    "%Y-%m-%d %H:%M:%S.%e%z #%t [%l] [%s:%#] %v", level from KX_SPDLOG_LEVEL (info when unset);
//  - "operation.log" (same folder, same rotation) is registered as the "operation" logger;
//  - records are flushed on warnings and every 3 seconds;
//  - finally installs the crash handlers.
// Throws spdlog::spdlog_ex (a std::exception) when a log file cannot be opened; the crash
// handlers are then not installed and the previous default logger stays in place.
void initLogging(const std::filesystem::path& logsDir);

// Same, with other rotation limits (tests).
void initLogging(const std::filesystem::path& logsDir, const LogFileLimits& limits);

// The "operation" logger when registered, else the default logger. Never null.
std::shared_ptr<spdlog::logger> operationLogger();

// The "Crashes" folder remembered by the last initLogging (empty before).
std::filesystem::path crashesDirectory();

// KX_SPDLOG_LEVEL spellings: trace, debug, info, warn/warning, error/err, critical, off
// (case-insensitive, surrounding blanks ignored). std::nullopt for anything else.
std::optional<spdlog::level::level_enum> parseLogLevel(std::string_view text);

// The level KX_SPDLOG_LEVEL asks for; info when unset or not a level name.
spdlog::level::level_enum logLevelFromEnvironment();

} // namespace kx

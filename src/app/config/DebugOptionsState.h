#pragma once
// The process side of the debug options: start-up reading of ".env", the values in force and
// the bookkeeping needed to write the file back.
#include "app/config/DebugEnvFile.h"

#include <QList>
#include <QString>

#include <spdlog/spdlog.h>

#include <filesystem>

namespace kx {

// "<dataDir>/.env".
QString debugEnvFilePath(const std::filesystem::path& dataDir);

// The ".env" of the per-user data folder; empty when no folder can be determined.
QString defaultDebugEnvFilePath();

// The stored options as the process holds them now (log level: the one to save).
DebugOptionValues currentDebugOptionValues();

// Puts the values in force for the whole process; sinks hear the values that change. The log
// level is not touched here.
void storeDebugOptionValues(const DebugOptionValues& values);

// Keys of the file that this version does not know, written back unchanged.
QList<EnvEntry> preservedDebugEnvEntries();
void setPreservedDebugEnvEntries(const QList<EnvEntry>& entries);

// The log level written to the file. It follows the user's choice and, while KX_SPDLOG_LEVEL
// overrides the level at start, keeps the file's own value instead of the overriding one.
QString savedDebugLogLevel();
void setSavedDebugLogLevel(const QString& level);

// Rewrites the file from the current values. False (and logged) on failure.
bool saveDebugOptionsEnv(const QString& envFilePath);

// Start-up, before the debug options object exists: reads the per-user ".env" (creating it with
// the defaults when it is missing), puts every stored switch in force and applies the saved log
// level unless KX_SPDLOG_LEVEL names a level. Never throws; problems are logged.
void applyDebugOptionsFromEnv();
void applyDebugOptionsFromEnv(const QString& envFilePath);

// "trace", "debug", or "info" for every other level.
QString debugLogLevelName(spdlog::level::level_enum level);

// The logger level of "trace", "debug" or "info" (info for anything else).
spdlog::level::level_enum debugLogLevelValue(const QString& name);

// The process's start-up state: every switch at its default, no sinks, nothing remembered.
void resetDebugOptionsState();

} // namespace kx

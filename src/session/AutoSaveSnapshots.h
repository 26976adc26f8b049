#pragma once

// Recovery files of unfinished editing sessions: "<id>.autosave.kxproj" in the per-user cache
// folder "kx/sessions", one JSON object with "projectUuid", "originalPath", "projectName" and the
// page "state". This program lists, restores and deletes them; it writes none.

#include <QString>
#include <QVariantList>

#include <cstdint>

namespace kx {

inline constexpr std::int64_t kAutoSaveSnapshotMaxAgeMs = 1209600000; // 14 days

// The sessions folder, or empty when the system has no cache location.
QString autoSaveSessionsDir();
// "<folder>/<uuid>.autosave.kxproj"; empty when the folder or uuid is empty.
QString autoSaveSnapshotPath(const QString& uuid);
// Entries ("uuid", "snapshotPath", "originalPath", "projectName", "savedAt"), newest first. Files
// older than 14 days and unreadable files are skipped, and so is the open project's own snapshot
// (excludedId) unless its original folder still exists.
QVariantList scanAutoSaveSnapshots(const QString& folder, const QString& excludedId, std::int64_t nowMs);

} // namespace kx

#pragma once

// A clip copied from one project and pasted into another brings the media files it keeps inside
// its own project folder: the clip is written with paths relative to the source project, every
// project-relative path of that document is copied from the source folder to the destination
// folder, and the document is read back with paths resolved against the destination.

#include <QString>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace kx {

struct VideoSlice;
struct MusicItem;
struct SubtitleItem;

// Defined for VideoSlice, MusicItem and SubtitleItem. Nothing when the document cannot be read
// back (logged). Paths outside the source project keep pointing at the same files.
template <typename Clip>
std::optional<Clip> migrateClipToProject(
    const Clip& clip, const std::filesystem::path& sourceProject, const std::filesystem::path& destProject);

// Copies every file that a project-relative path of the document names from the source project
// to the destination project (an existing destination is never overwritten). Returns the number
// of files that could not be copied.
int copyClipAssets(
    const nlohmann::json& doc, const std::filesystem::path& sourceProject, const std::filesystem::path& destProject);

// SHA-256 of the file's bytes as 64 lower-case hex digits; "" when it cannot be opened.
std::string fileSha256Hex(const QString& path);

} // namespace kx

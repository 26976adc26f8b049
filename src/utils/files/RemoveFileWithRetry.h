#pragma once
// Deletion of files that another reader (a decoder, a thumbnailer) may still hold open.
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>

namespace kx {

// Deletes the file at path and returns true once it is gone (true at once when it does not
// exist). When the file survives the removal it is renamed, in its folder, to
// ".deleting_<unix ms>_<counter><extension>" so its name is free at once, and the renamed file is
// removed (a file that still refuses stays behind as residue, logged). When even the rename
// fails, removal is retried 8 times with waits of 75, 150, 300, 600, 1000, 1000 and 1000 ms;
// false after the last failure. A folder is never removed (false). Blocks the calling thread;
// never throws.
bool removeFileWithRetry(const std::filesystem::path& path);

// The file operations removeFileWithRetry is made of, replaceable to exercise its failure paths.
struct FileRemovalOps {
    std::function<bool(const std::filesystem::path&, std::error_code&)> exists;
    std::function<void(const std::filesystem::path&, std::error_code&)> remove;
    std::function<void(const std::filesystem::path&, const std::filesystem::path&, std::error_code&)> rename;
    std::function<void(std::chrono::milliseconds)> sleep;
};
FileRemovalOps systemFileRemovalOps();
bool removeFileWithRetry(const std::filesystem::path& path, const FileRemovalOps& ops);

} // namespace kx

#pragma once
// File handling shared by the library stores: writing a store file without letting the JSON
// library's exceptions escape, keeping a store file that could not be read, and deleting library
// files off the GUI thread.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>

namespace kx {
class MediaSourceCache;
}

namespace kx::media {

// writeJsonToFile that never throws: a value the JSON writer refuses (text that is not valid
// UTF-8) is logged and reported as a failed write.
bool writeStoreJsonFile(const std::filesystem::path& target, const nlohmann::json& value);

// Puts a freshly copied library file's data on the disk (POSIX fsync; nothing elsewhere). Run on
// the worker that copied it, so that the store file naming the copy is never durable before the
// copy's data, and so that the GUI thread's save does not wait for the copy's write-back.
// False when the file could not be flushed.
bool flushFileData(const std::filesystem::path& path);

// Called after a store read `path`: when the file exists and its own content was not used (it does
// not parse, or `interpreted` is false because its content did not fit the store), copies it to
// "<name>.unreadable-<yyyyMMdd-hhmmss>" beside it before the store writes the file again, so a
// damaged library stays available for repair. Logs the copy.
void keepUnreadableStoreFile(const std::filesystem::path& path, bool interpreted);

// Deletes library files without making the caller wait: the media source cache (when set) first
// closes its readers of the file, then a detached thread removes it with removeFileWithRetry.
// Use on the GUI thread.
class BackgroundFileDeleter {
public:
    // Runs on the deletion thread; replaceable (tests).
    using Remover = std::function<void(const std::filesystem::path&)>;

    BackgroundFileDeleter();

    void setMediaSourceCache(MediaSourceCache* cache) { m_cache = cache; }
    MediaSourceCache* mediaSourceCache() const { return m_cache; }
    void setRemover(Remover remover);

    // Evicts the path's cached readers ("\" turned into "/") and starts the deletion. When no thread
    // can be started the file is removed here instead.
    void deleteLater(const std::filesystem::path& path) const;

private:
    MediaSourceCache* m_cache = nullptr;
    Remover m_remover;
};

} // namespace kx::media

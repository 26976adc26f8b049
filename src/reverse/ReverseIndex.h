#pragma once
// The persistent table behind the reverse manager, in memory and in "<baseDir>/.index.json":
// the twin of the proxy index with its own record (which adds the source duration) and its own
// load rules (no encoder-version check; a bake left Running comes back Queued, uncharged). It
// never writes by itself: the owner flushes after each change, atomically.
//
// Thread-safe; callers may hold their own lock while calling it (their lock first).
#include "reverse/ReverseEntry.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx::reverse {

class ReverseIndex {
public:
    static constexpr const char* kFileName = ".index.json";
    static constexpr int kSchemaVersion = 1;
    static constexpr std::int32_t kFailureLimit = 3;

    std::int32_t loadFromDisk(const std::filesystem::path& baseDir);
    bool flushToDisk();

    void upsert(const std::string& sourceHash, const std::string& originalAbsPath, std::int64_t srcSizeBytes,
        std::int64_t srcMtimeUnix);
    void setStatus(const std::string& sourceHash, ReverseStatus status);
    void setReady(const std::string& sourceHash, const std::string& reversedRelPath, std::int64_t sourceDurationUs);
    ReverseStatus bumpFailure(const std::string& sourceHash);
    void erase(const std::string& sourceHash);

    std::optional<ReverseEntry> lookup(const std::string& sourceHash) const;
    std::optional<ReverseEntry> lookupByOriginalPath(const std::string& originalAbsPath) const;
    std::vector<ReverseEntry> allEntries() const;

    std::filesystem::path baseDir() const;

private:
    mutable std::mutex mutex_;
    std::filesystem::path baseDir_;
    std::unordered_map<std::string, ReverseEntry> entries_;
};

} // namespace kx::reverse

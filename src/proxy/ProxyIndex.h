#pragma once
// The persistent table behind the proxy manager: one entry per source that wants a proxy, kept
// in memory and in "<baseDir>/.index.json". It never writes by itself: the owner calls
// flushToDisk after each change, and each flush replaces the whole file atomically. Loading keeps
// the states truthful across runs (vanished or outdated proxies become Stale, an encode that a
// crash interrupted costs one failure).
//
// Thread-safe. While it holds its mutex the index calls only the JSON library, the file system
// (during loadFromDisk) and the logger, so callers may call it with their own lock held (their
// lock first, never the other way round).
#include "proxy/ProxyEntry.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx::proxy {

class ProxyIndex {
public:
    static constexpr const char* kFileName = ".index.json";
    static constexpr int kSchemaVersion = 1;
    static constexpr std::int32_t kFailureLimit = 3;

    // Binds the index to `baseDir` and replaces every entry with the file's; the number kept
    // (0 when the file is missing or unusable, which leaves the index bound and empty).
    std::int32_t loadFromDisk(const std::filesystem::path& baseDir);
    // Rewrites the whole file; false (previous file intact) when unbound or on any write error.
    bool flushToDisk();

    void upsert(const std::string& sourceHash, const std::string& originalAbsPath, std::int64_t srcSizeBytes,
        std::int64_t srcMtimeUnix);
    void setStatus(const std::string& sourceHash, ProxyStatus status);
    // Marks the entry Ready with its proxy file. False (and nothing changed) for an unknown key or
    // a proxy path that is not a plain file name in the proxy folder, the only form the index keeps.
    bool setReady(const std::string& sourceHash, const std::string& proxyRelPath);
    void markStale(const std::string& sourceHash);
    // Counts one failure; the new status (Queued below the limit, Failed from it; Failed for an
    // unknown key).
    ProxyStatus bumpFailure(const std::string& sourceHash);

    std::optional<ProxyEntry> lookup(const std::string& sourceHash) const;
    std::optional<ProxyEntry> lookupByOriginalPath(const std::string& originalAbsPath) const;
    std::vector<ProxyEntry> allEntries() const;

    std::filesystem::path baseDir() const;

private:
    mutable std::mutex mutex_;
    std::filesystem::path baseDir_;
    std::unordered_map<std::string, ProxyEntry> entries_;
};

} // namespace kx::proxy

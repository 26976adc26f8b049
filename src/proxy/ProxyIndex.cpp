#include "proxy/ProxyIndex.h"

#include "proxy/IndexFileIo.h"
#include "utils/Paths.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <system_error>

namespace fs = std::filesystem;

namespace kx::proxy {

namespace {

constexpr const char* kTag = "ProxyIndex";

bool existsNoThrow(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

// Reads one entry object; throws the JSON library's error for a value of the wrong type.
ProxyEntry readEntry(const std::string& key, const nlohmann::json& v)
{
    if (!v.is_object())
        throw nlohmann::json::type_error::create(302, "entry is " + std::string(v.type_name()) + ", not an object", &v);
    ProxyEntry e;
    e.sourceHash = key;
    e.encoderVersion = v.value("encoderVersion", std::string(kProxyEncoderVersion));
    e.failureCount = v.value("failureCount", std::int32_t { 0 });
    e.originalAbsPath = v.value("originalAbsPath", std::string());
    e.proxyRelPath = v.value("proxyRelPath", std::string());
    e.srcMtimeUnix = v.value("srcMtimeUnix", std::int64_t { 0 });
    e.srcSizeBytes = v.value("srcSizeBytes", std::int64_t { 0 });
    e.status = parseStatus(v.value("status", std::string("queued"))).value_or(ProxyStatus::Stale);
    return e;
}

nlohmann::json entryToJson(const ProxyEntry& e)
{
    nlohmann::json v = nlohmann::json::object();
    v["encoderVersion"] = e.encoderVersion;
    v["failureCount"] = e.failureCount;
    v["originalAbsPath"] = e.originalAbsPath;
    v["proxyRelPath"] = e.proxyRelPath;
    v["srcMtimeUnix"] = e.srcMtimeUnix;
    v["srcSizeBytes"] = e.srcSizeBytes;
    v["status"] = statusName(e.status);
    return v;
}

} // namespace

std::int32_t ProxyIndex::loadFromDisk(const fs::path& baseDir)
{
    std::lock_guard lock(mutex_);
    baseDir_ = baseDir;
    entries_.clear();
    const fs::path file = baseDir_ / kFileName;
    const std::string fileUtf8 = pathToUtf8(file);

    const auto doc = readIndexJson(file, kTag);
    if (!doc) {
        SPDLOG_DEBUG("ProxyIndex: no index at '{}' (fresh project)", fileUtf8);
        return 0;
    }
    if (!doc->is_object()) {
        SPDLOG_WARN("ProxyIndex: index at '{}' is {}, not an object; ignoring (proxies will be regenerated)", fileUtf8,
            doc->type_name());
        return 0;
    }
    const auto version = doc->find("schemaVersion");
    if (version != doc->end() && !version->is_number()) {
        SPDLOG_WARN("ProxyIndex: schemaVersion at '{}' is {}, not a number; ignoring (proxies will be regenerated)",
            fileUtf8, version->type_name());
        return 0;
    }
    const std::int64_t schema = version == doc->end() ? 0 : version->get<std::int64_t>();
    if (schema != kSchemaVersion) {
        SPDLOG_WARN("ProxyIndex: unsupported schemaVersion {} at '{}'; ignoring (proxies will be regenerated)", schema,
            fileUtf8);
        return 0;
    }
    const auto entries = doc->find("entries");
    if (entries == doc->end() || !entries->is_object()) {
        SPDLOG_WARN("ProxyIndex: missing or invalid 'entries' at '{}'", fileUtf8);
        return 0;
    }

    std::int32_t count = 0;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        ProxyEntry e;
        try {
            e = readEntry(it.key(), it.value());
        } catch (const nlohmann::json::exception& ex) {
            SPDLOG_WARN("ProxyIndex: skipping malformed entry '{}': {}", it.key(), ex.what());
            continue;
        }
        if (e.sourceHash.empty() || e.originalAbsPath.empty()) {
            SPDLOG_WARN("ProxyIndex: dropping entry with empty key/path (hash='{}', path='{}')", e.sourceHash,
                e.originalAbsPath);
            continue;
        }
        if (!isPlainFileName(e.sourceHash)) {
            SPDLOG_WARN("ProxyIndex: dropping entry with unsafe key '{}'", e.sourceHash);
            continue;
        }
        if (!e.proxyRelPath.empty() && !isPlainFileName(e.proxyRelPath)) {
            SPDLOG_WARN("ProxyIndex: entry '{}' has proxyRelPath '{}' outside the proxy folder; resetting it",
                e.sourceHash, e.proxyRelPath);
            e.proxyRelPath = e.sourceHash + ".mp4";
            if (e.status == ProxyStatus::Ready)
                e.status = ProxyStatus::Stale;
        }
        if (e.status == ProxyStatus::Ready) {
            if (!e.proxyRelPath.empty() && !existsNoThrow(baseDir_ / utf8ToPath(e.proxyRelPath))) {
                SPDLOG_INFO("ProxyIndex: '{}' missing on disk; marking Stale", e.proxyRelPath);
                e.status = ProxyStatus::Stale;
            } else if (e.encoderVersion != kProxyEncoderVersion) {
                SPDLOG_INFO("ProxyIndex: '{}' encoder version '{}' outdated; marking Stale for rebuild", e.proxyRelPath,
                    e.encoderVersion);
                e.status = ProxyStatus::Stale;
            }
        }
        if (e.status == ProxyStatus::Running) {
            e.failureCount += 1;
            e.status = e.failureCount >= kFailureLimit ? ProxyStatus::Failed : ProxyStatus::Queued;
            SPDLOG_WARN("ProxyIndex: '{}' was Running at load (crash mid-encode); failureCount={} -> {}", e.sourceHash,
                e.failureCount, statusName(e.status));
        }
        entries_[e.sourceHash] = std::move(e);
        ++count;
    }
    SPDLOG_INFO("ProxyIndex: loaded {} entries from '{}'", count, fileUtf8);
    return count;
}

bool ProxyIndex::flushToDisk()
{
    fs::path dir;
    nlohmann::json doc = nlohmann::json::object();
    {
        std::lock_guard lock(mutex_);
        if (baseDir_.empty()) {
            SPDLOG_ERROR("ProxyIndex::flushToDisk: baseDir not set (loadFromDisk never called)");
            return false;
        }
        dir = baseDir_;
        nlohmann::json entries = nlohmann::json::object();
        for (const auto& [key, e] : entries_)
            entries[key] = entryToJson(e);
        doc["entries"] = std::move(entries);
        doc["schemaVersion"] = kSchemaVersion;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        SPDLOG_ERROR("ProxyIndex::flushToDisk: create_directories('{}') failed: {}", pathToUtf8(dir), ec.message());
        return false;
    }
    return atomicWriteJson(dir / kFileName, doc, kTag);
}

void ProxyIndex::upsert(const std::string& sourceHash, const std::string& originalAbsPath, std::int64_t srcSizeBytes,
    std::int64_t srcMtimeUnix)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end()) {
        ProxyEntry e;
        e.sourceHash = sourceHash;
        e.originalAbsPath = originalAbsPath;
        e.proxyRelPath = sourceHash + ".mp4";
        e.status = ProxyStatus::Queued;
        e.srcSizeBytes = srcSizeBytes;
        e.srcMtimeUnix = srcMtimeUnix;
        e.failureCount = 0;
        e.encoderVersion = kProxyEncoderVersion;
        entries_.emplace(sourceHash, std::move(e));
        return;
    }
    ProxyEntry& e = it->second;
    e.originalAbsPath = originalAbsPath;
    if (e.srcSizeBytes == srcSizeBytes && e.srcMtimeUnix == srcMtimeUnix)
        return;
    const std::int64_t oldSize = e.srcSizeBytes;
    const std::int64_t oldMtime = e.srcMtimeUnix;
    e.srcSizeBytes = srcSizeBytes;
    e.srcMtimeUnix = srcMtimeUnix;
    if (e.status == ProxyStatus::Ready) {
        SPDLOG_INFO("ProxyIndex: source changed for '{}' (size {}/{} mtime {}/{}); marking Stale", sourceHash, oldSize,
            srcSizeBytes, oldMtime, srcMtimeUnix);
        e.status = ProxyStatus::Stale;
        e.failureCount = 0;
    }
}

void ProxyIndex::setStatus(const std::string& sourceHash, ProxyStatus status)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end()) {
        SPDLOG_WARN("ProxyIndex::setStatus: unknown sourceHash '{}'", sourceHash);
        return;
    }
    it->second.status = status;
}

bool ProxyIndex::setReady(const std::string& sourceHash, const std::string& proxyRelPath)
{
    // The index keeps plain file names inside the proxy folder only (loading resets anything else),
    // so any other name is refused here rather than written and lost on the next load.
    if (!isPlainFileName(proxyRelPath)) {
        SPDLOG_WARN("ProxyIndex::setReady: '{}' is not a file name in the proxy folder; refused for '{}'", proxyRelPath,
            sourceHash);
        return false;
    }
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end()) {
        SPDLOG_WARN("ProxyIndex::setReady: unknown sourceHash '{}'", sourceHash);
        return false;
    }
    it->second.status = ProxyStatus::Ready;
    it->second.proxyRelPath = proxyRelPath;
    it->second.failureCount = 0;
    it->second.encoderVersion = kProxyEncoderVersion;
    return true;
}

void ProxyIndex::markStale(const std::string& sourceHash)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end()) {
        SPDLOG_WARN("ProxyIndex::markStale: unknown sourceHash '{}'", sourceHash);
        return;
    }
    it->second.status = ProxyStatus::Stale;
    it->second.failureCount = 0;
}

ProxyStatus ProxyIndex::bumpFailure(const std::string& sourceHash)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end()) {
        SPDLOG_WARN("ProxyIndex::bumpFailure: unknown sourceHash '{}'", sourceHash);
        return ProxyStatus::Failed;
    }
    ProxyEntry& e = it->second;
    e.failureCount += 1;
    e.status = e.failureCount >= kFailureLimit ? ProxyStatus::Failed : ProxyStatus::Queued;
    return e.status;
}

std::optional<ProxyEntry> ProxyIndex::lookup(const std::string& sourceHash) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

std::optional<ProxyEntry> ProxyIndex::lookupByOriginalPath(const std::string& originalAbsPath) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [key, e] : entries_) {
        if (e.originalAbsPath == originalAbsPath)
            return e;
    }
    return std::nullopt;
}

std::vector<ProxyEntry> ProxyIndex::allEntries() const
{
    std::lock_guard lock(mutex_);
    std::vector<ProxyEntry> out;
    out.reserve(entries_.size());
    for (const auto& [key, e] : entries_)
        out.push_back(e);
    return out;
}

fs::path ProxyIndex::baseDir() const
{
    std::lock_guard lock(mutex_);
    return baseDir_;
}

} // namespace kx::proxy

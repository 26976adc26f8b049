#include "reverse/ReverseIndex.h"

#include "proxy/IndexFileIo.h"
#include "utils/Paths.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <optional>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace kx::reverse {

namespace {

constexpr const char* kTag = "ReverseIndex";

std::optional<ReverseStatus> parseStatus(std::string_view name)
{
    if (name == "queued")
        return ReverseStatus::Queued;
    if (name == "running")
        return ReverseStatus::Running;
    if (name == "ready")
        return ReverseStatus::Ready;
    if (name == "failed")
        return ReverseStatus::Failed;
    if (name == "stale")
        return ReverseStatus::Stale;
    return std::nullopt;
}

bool existsNoThrow(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

ReverseEntry readEntry(const std::string& key, const nlohmann::json& v)
{
    if (!v.is_object())
        throw nlohmann::json::type_error::create(302, "entry is " + std::string(v.type_name()) + ", not an object", &v);
    ReverseEntry e;
    e.sourceHash = key;
    e.encoderVersion = v.value("encoderVersion", std::string(kReverseEncoderVersion));
    e.failureCount = v.value("failureCount", std::int32_t { 0 });
    e.originalAbsPath = v.value("originalAbsPath", std::string());
    e.reversedRelPath = v.value("reversedRelPath", std::string());
    e.sourceDurationUs = v.value("sourceDurationUs", std::int64_t { 0 });
    e.srcMtimeUnix = v.value("srcMtimeUnix", std::int64_t { 0 });
    e.srcSizeBytes = v.value("srcSizeBytes", std::int64_t { 0 });
    e.status = parseStatus(v.value("status", std::string("queued"))).value_or(ReverseStatus::Stale);
    return e;
}

nlohmann::json entryToJson(const ReverseEntry& e)
{
    nlohmann::json v = nlohmann::json::object();
    v["encoderVersion"] = e.encoderVersion;
    v["failureCount"] = e.failureCount;
    v["originalAbsPath"] = e.originalAbsPath;
    v["reversedRelPath"] = e.reversedRelPath;
    v["sourceDurationUs"] = e.sourceDurationUs;
    v["srcMtimeUnix"] = e.srcMtimeUnix;
    v["srcSizeBytes"] = e.srcSizeBytes;
    v["status"] = statusName(e.status);
    return v;
}

} // namespace

const char* statusName(ReverseStatus status)
{
    switch (status) {
    case ReverseStatus::Queued:
        return "queued";
    case ReverseStatus::Running:
        return "running";
    case ReverseStatus::Ready:
        return "ready";
    case ReverseStatus::Failed:
        return "failed";
    case ReverseStatus::Stale:
        return "stale";
    }
    return "unknown";
}

std::int32_t ReverseIndex::loadFromDisk(const fs::path& baseDir)
{
    std::lock_guard lock(mutex_);
    baseDir_ = baseDir;
    entries_.clear();
    const fs::path file = baseDir_ / kFileName;
    const std::string fileUtf8 = pathToUtf8(file);

    const auto doc = proxy::readIndexJson(file, kTag);
    if (!doc) {
        SPDLOG_DEBUG("ReverseIndex: no index at '{}' (fresh project)", fileUtf8);
        return 0;
    }
    if (!doc->is_object()) {
        SPDLOG_WARN("ReverseIndex: index at '{}' is {}, not an object; ignoring (reversed assets will be regenerated)",
            fileUtf8, doc->type_name());
        return 0;
    }
    const auto version = doc->find("schemaVersion");
    if (version != doc->end() && !version->is_number()) {
        SPDLOG_WARN("ReverseIndex: schemaVersion at '{}' is {}, not a number; ignoring (reversed assets will be "
                    "regenerated)",
            fileUtf8, version->type_name());
        return 0;
    }
    const std::int64_t schema = version == doc->end() ? 0 : version->get<std::int64_t>();
    if (schema != kSchemaVersion) {
        SPDLOG_WARN(
            "ReverseIndex: unsupported schemaVersion {} at '{}'; ignoring (reversed assets will be regenerated)",
            schema, fileUtf8);
        return 0;
    }
    const auto entries = doc->find("entries");
    if (entries == doc->end() || !entries->is_object()) {
        SPDLOG_WARN("ReverseIndex: missing or invalid 'entries' at '{}'", fileUtf8);
        return 0;
    }

    std::int32_t count = 0;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        ReverseEntry e;
        try {
            e = readEntry(it.key(), it.value());
        } catch (const nlohmann::json::exception& ex) {
            SPDLOG_WARN("ReverseIndex: skipping malformed entry '{}': {}", it.key(), ex.what());
            continue;
        }
        if (e.sourceHash.empty() || e.originalAbsPath.empty()) {
            SPDLOG_WARN("ReverseIndex: dropping entry with empty key/path (hash='{}', path='{}')", e.sourceHash,
                e.originalAbsPath);
            continue;
        }
        if (!proxy::isPlainFileName(e.sourceHash)) {
            SPDLOG_WARN("ReverseIndex: dropping entry with unsafe key '{}'", e.sourceHash);
            continue;
        }
        if (!e.reversedRelPath.empty() && !proxy::isPlainFileName(e.reversedRelPath)) {
            SPDLOG_WARN("ReverseIndex: entry '{}' has reversedRelPath '{}' outside the reverse folder; resetting it",
                e.sourceHash, e.reversedRelPath);
            e.reversedRelPath = e.sourceHash + ".mp4";
            if (e.status == ReverseStatus::Ready)
                e.status = ReverseStatus::Stale;
        }
        if (e.status == ReverseStatus::Ready && !e.reversedRelPath.empty()
            && !existsNoThrow(baseDir_ / utf8ToPath(e.reversedRelPath))) {
            SPDLOG_INFO("ReverseIndex: '{}' missing on disk; marking Stale", e.reversedRelPath);
            e.status = ReverseStatus::Stale;
        }
        if (e.status == ReverseStatus::Running)
            e.status = ReverseStatus::Queued;
        entries_[e.sourceHash] = std::move(e);
        ++count;
    }
    SPDLOG_INFO("ReverseIndex: loaded {} entries from '{}'", count, fileUtf8);
    return count;
}

bool ReverseIndex::flushToDisk()
{
    fs::path dir;
    nlohmann::json doc = nlohmann::json::object();
    {
        std::lock_guard lock(mutex_);
        if (baseDir_.empty()) {
            SPDLOG_ERROR("ReverseIndex::flushToDisk: baseDir not set (loadFromDisk never called)");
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
        SPDLOG_ERROR("ReverseIndex::flushToDisk: create_directories('{}') failed: {}", pathToUtf8(dir), ec.message());
        return false;
    }
    return proxy::atomicWriteJson(dir / kFileName, doc, kTag);
}

void ReverseIndex::upsert(const std::string& sourceHash, const std::string& originalAbsPath, std::int64_t srcSizeBytes,
    std::int64_t srcMtimeUnix)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end()) {
        ReverseEntry e;
        e.sourceHash = sourceHash;
        e.originalAbsPath = originalAbsPath;
        e.reversedRelPath = sourceHash + ".mp4";
        e.status = ReverseStatus::Queued;
        e.srcSizeBytes = srcSizeBytes;
        e.srcMtimeUnix = srcMtimeUnix;
        e.sourceDurationUs = 0;
        e.failureCount = 0;
        e.encoderVersion = kReverseEncoderVersion;
        entries_.emplace(sourceHash, std::move(e));
        return;
    }
    ReverseEntry& e = it->second;
    e.originalAbsPath = originalAbsPath;
    if (e.srcSizeBytes == srcSizeBytes && e.srcMtimeUnix == srcMtimeUnix)
        return;
    e.srcSizeBytes = srcSizeBytes;
    e.srcMtimeUnix = srcMtimeUnix;
    if (e.status == ReverseStatus::Ready) {
        SPDLOG_INFO("ReverseIndex: source changed for '{}'; marking Stale", sourceHash);
        e.status = ReverseStatus::Stale;
        e.failureCount = 0;
    }
}

void ReverseIndex::setStatus(const std::string& sourceHash, ReverseStatus status)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end()) {
        SPDLOG_WARN("ReverseIndex::setStatus: unknown sourceHash '{}'", sourceHash);
        return;
    }
    it->second.status = status;
}

void ReverseIndex::setReady(
    const std::string& sourceHash, const std::string& reversedRelPath, std::int64_t sourceDurationUs)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end()) {
        SPDLOG_WARN("ReverseIndex::setReady: unknown sourceHash '{}'", sourceHash);
        return;
    }
    it->second.status = ReverseStatus::Ready;
    it->second.reversedRelPath = reversedRelPath;
    it->second.sourceDurationUs = sourceDurationUs;
    it->second.failureCount = 0;
}

ReverseStatus ReverseIndex::bumpFailure(const std::string& sourceHash)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end()) {
        SPDLOG_WARN("ReverseIndex::bumpFailure: unknown sourceHash '{}'", sourceHash);
        return ReverseStatus::Failed;
    }
    ReverseEntry& e = it->second;
    e.failureCount += 1;
    e.status = e.failureCount >= kFailureLimit ? ReverseStatus::Failed : ReverseStatus::Queued;
    return e.status;
}

void ReverseIndex::erase(const std::string& sourceHash)
{
    std::lock_guard lock(mutex_);
    entries_.erase(sourceHash);
}

std::optional<ReverseEntry> ReverseIndex::lookup(const std::string& sourceHash) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(sourceHash);
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

std::optional<ReverseEntry> ReverseIndex::lookupByOriginalPath(const std::string& originalAbsPath) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [key, e] : entries_) {
        if (e.originalAbsPath == originalAbsPath)
            return e;
    }
    return std::nullopt;
}

std::vector<ReverseEntry> ReverseIndex::allEntries() const
{
    std::lock_guard lock(mutex_);
    std::vector<ReverseEntry> out;
    out.reserve(entries_.size());
    for (const auto& [key, e] : entries_)
        out.push_back(e);
    return out;
}

fs::path ReverseIndex::baseDir() const
{
    std::lock_guard lock(mutex_);
    return baseDir_;
}

} // namespace kx::reverse

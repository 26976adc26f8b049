#include "core/pictogram/PictogramCache.h"

#include "core/pictogram/PictogramDumpFile.h"
#include "core/pictogram/PictogramLevels.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <limits>

namespace kx {
namespace {

QString defaultDumpFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/kx/pictogram");
}

} // namespace

PictogramCache::PictogramCache(std::int64_t softLimitBytes)
    : PictogramCache(softLimitBytes, defaultDumpFolder())
{
}

PictogramCache::PictogramCache(std::int64_t softLimitBytes, const QString& dumpFolder)
    : m_softLimitBytes(softLimitBytes)
    , m_dumpFolder(dumpFolder)
{
    if (!m_dumpFolder.isEmpty()) {
        QDir().mkpath(m_dumpFolder);
    }
}

QString PictogramCache::dumpFileNameFor(const std::string& key)
{
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray(key.data(), static_cast<qsizetype>(key.size())), QCryptographicHash::Md5)
              .toHex();
    return QString::fromLatin1(digest) + QStringLiteral("_") + QString::number(kPictogramLevelsPerSecond);
}

QString PictogramCache::dumpPathFor(const std::string& key) const
{
    QString folder;
    {
        std::lock_guard lock(m_memoryMutex);
        folder = m_dumpFolder;
    }
    if (folder.isEmpty() || key.empty()) {
        return {};
    }
    return folder + QStringLiteral("/") + dumpFileNameFor(key);
}

QString PictogramCache::dumpFolder() const
{
    std::lock_guard lock(m_memoryMutex);
    return m_dumpFolder;
}

std::int64_t PictogramCache::totalBytes() const
{
    std::lock_guard lock(m_memoryMutex);
    return m_totalBytes;
}

bool PictogramCache::writeDumpSerialised(const QString& path, const std::vector<float>& values)
{
    std::mutex& lock = m_writeLocks[std::hash<QString> {}(path) % m_writeLocks.size()];
    std::lock_guard guard(lock);
    return writeFloatDump(path, values);
}

void PictogramCache::putInMemory(const std::string& key, std::vector<float> levels)
{
    std::lock_guard lock(m_memoryMutex);
    const std::int64_t bytes = static_cast<std::int64_t>(levels.size()) * 4;
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        auto it = found->second;
        m_totalBytes -= it->bytes;
        it->levels = std::move(levels);
        it->bytes = bytes;
        m_totalBytes += bytes;
        m_recency.splice(m_recency.begin(), m_recency, it);
    } else {
        m_recency.push_front(Entry { key, std::move(levels), bytes });
        m_index.emplace(key, m_recency.begin());
        m_totalBytes += bytes;
    }
    evictOverLimit();
}

void PictogramCache::evictOverLimit()
{
    while (m_totalBytes > m_softLimitBytes && !m_recency.empty()) {
        const Entry& last = m_recency.back();
        m_totalBytes -= last.bytes;
        m_index.erase(last.key);
        m_recency.pop_back();
    }
}

std::optional<std::vector<float>> PictogramCache::find(const std::string& key)
{
    std::lock_guard lock(m_memoryMutex);
    const auto found = m_index.find(key);
    if (found == m_index.end()) {
        return std::nullopt;
    }
    m_recency.splice(m_recency.begin(), m_recency, found->second);
    return found->second->levels;
}

std::optional<std::vector<float>> PictogramCache::loadFromDisk(const std::string& key)
{
    std::optional<std::vector<float>> levels = readFloatDump(dumpPathFor(key));
    if (!levels) {
        return std::nullopt;
    }
    putInMemory(key, *levels);
    return levels;
}

void PictogramCache::store(const std::string& key, std::vector<float> levels)
{
    if (key.empty()) {
        return;
    }
    if (!levels.empty()) {
        writeDumpSerialised(dumpPathFor(key), levels);
    }
    putInMemory(key, std::move(levels));
}

bool PictogramCache::remove(const std::string& key)
{
    if (key.empty()) {
        return false;
    }
    std::lock_guard lock(m_memoryMutex);
    bool dropped = false;
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_totalBytes -= found->second->bytes;
        m_recency.erase(found->second);
        m_index.erase(found);
        dropped = true;
    }
    if (!m_dumpFolder.isEmpty()) {
        QFile::remove(m_dumpFolder + QStringLiteral("/") + dumpFileNameFor(key));
    }
    return dropped;
}

void PictogramCache::rekey(const std::string& oldKey, const std::string& newKey)
{
    if (oldKey.empty() || newKey.empty() || oldKey == newKey) {
        return;
    }
    std::optional<std::vector<float>> copy;
    {
        std::lock_guard lock(m_memoryMutex);
        const auto found = m_index.find(oldKey);
        if (found != m_index.end()) {
            copy = found->second->levels;
        }
    }
    if (copy) {
        store(newKey, std::move(*copy));
    }
}

void PictogramCache::writeRawDump(const std::string& key, const std::vector<float>& raw)
{
    const QString display = dumpPathFor(key);
    if (!display.isEmpty()) {
        writeDumpSerialised(display + QStringLiteral("_raw"), raw);
    }
}

void PictogramCache::storeRawLevels(const std::string& key, std::vector<float> raw)
{
    if (key.empty()) {
        return;
    }
    if (!raw.empty()) {
        writeRawDump(key, raw);
    }
    std::lock_guard lock(m_rawMutex);
    m_raw[key] = std::move(raw);
}

std::optional<std::vector<float>> PictogramCache::loadRawLevelsFromDisk(const std::string& key)
{
    const QString display = dumpPathFor(key);
    if (display.isEmpty()) {
        return std::nullopt;
    }
    return readFloatDump(display + QStringLiteral("_raw"));
}

std::optional<std::vector<float>> PictogramCache::levelsFor(const std::string& key)
{
    if (key.empty()) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(m_rawMutex);
        const auto found = m_raw.find(key);
        if (found != m_raw.end()) {
            return found->second;
        }
    }
    std::optional<std::vector<float>> loaded = loadRawLevelsFromDisk(key);
    if (!loaded) {
        return std::nullopt;
    }
    std::lock_guard lock(m_rawMutex);
    m_raw[key] = *loaded;
    return loaded;
}

void PictogramCache::setSoftLimitBytes(std::int64_t bytes)
{
    if (bytes < 0) {
        return;
    }
    std::lock_guard lock(m_memoryMutex);
    m_softLimitBytes = bytes;
    evictOverLimit();
}

std::span<const float> PictogramCache::sliceFor(
    const std::vector<float>& levels, std::int64_t beginUs, std::int64_t durationUs)
{
    if (levels.empty() || durationUs <= 0 || beginUs < 0) {
        return {};
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kScalable = kMax / kPictogramLevelsPerSecond;
    const auto count = static_cast<std::int64_t>(levels.size());
    // Times so large that the index arithmetic would overflow lie past any array's end.
    if (beginUs > kScalable) {
        return {};
    }
    const std::int64_t first = beginUs * kPictogramLevelsPerSecond / 1'000'000;
    if (first >= count) {
        return {};
    }
    const std::int64_t endUs = durationUs > kMax - beginUs ? kMax : beginUs + durationUs;
    const std::int64_t last = endUs > kScalable ? kMax : endUs * kPictogramLevelsPerSecond / 1'000'000;
    const std::int64_t end = std::min(count, last);
    if (end <= first) {
        return {};
    }
    return std::span<const float>(levels.data() + first, static_cast<std::size_t>(end - first));
}

} // namespace kx

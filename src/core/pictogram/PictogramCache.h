#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

// Waveform pictograms of media sources, keyed by the source's absolute path (UTF-8, exactly as
// given). Display levels of recently used sources stay in memory under a soft byte budget (least
// recently used dropped first); raw levels stay for the cache's lifetime. Both are persisted as
// float dump files so later runs load them instead of decoding again. Every operation may be
// called from any thread; an empty key is a no-op or a miss.
class PictogramCache {
public:
    struct Entry {
        std::string key;
        std::vector<float> levels;
        std::int64_t bytes = 0;
    };

    // Dump files go to the application's per-user cache location + "/kx/pictogram".
    explicit PictogramCache(std::int64_t softLimitBytes);
    // Dump files go to `dumpFolder`; an empty folder keeps everything in memory only.
    PictogramCache(std::int64_t softLimitBytes, const QString& dumpFolder);
    PictogramCache(const PictogramCache&) = delete;
    PictogramCache& operator=(const PictogramCache&) = delete;

    // Memory only; a hit becomes the most recently used entry.
    std::optional<std::vector<float>> find(const std::string& key);
    // The display dump; a valid one is also put into memory.
    std::optional<std::vector<float>> loadFromDisk(const std::string& key);
    // Writes the display dump (non-empty levels only), then keeps the levels in memory.
    void store(const std::string& key, std::vector<float> levels);
    // Drops the memory entry and deletes the display dump; true when a memory entry existed.
    bool remove(const std::string& key);
    // Stores the in-memory display levels of `oldKey` under `newKey` as well.
    void rekey(const std::string& oldKey, const std::string& newKey);
    // Writes the raw dump (non-empty levels only), then keeps the raw levels.
    void storeRawLevels(const std::string& key, std::vector<float> raw);
    // Raw levels from memory, else from the raw dump.
    std::optional<std::vector<float>> levelsFor(const std::string& key);
    // Negative values are ignored; otherwise evicts down to the new budget.
    void setSoftLimitBytes(std::int64_t bytes);

    // The part of a level array that covers [beginUs, beginUs + durationUs) at 480 levels per second.
    static std::span<const float> sliceFor(
        const std::vector<float>& levels, std::int64_t beginUs, std::int64_t durationUs);

    // Display dump path of a key (empty without a dump folder); the raw dump adds "_raw".
    QString dumpPathFor(const std::string& key) const;
    // Lower-case hex MD5 of the key's UTF-8 bytes, "_", and the level rate: 36 characters.
    static QString dumpFileNameFor(const std::string& key);

    std::int64_t totalBytes() const;
    QString dumpFolder() const;

private:
    void putInMemory(const std::string& key, std::vector<float> levels);
    void evictOverLimit();
    std::optional<std::vector<float>> loadRawLevelsFromDisk(const std::string& key);
    void writeRawDump(const std::string& key, const std::vector<float>& raw);
    bool writeDumpSerialised(const QString& path, const std::vector<float>& values);

    mutable std::mutex m_memoryMutex;
    std::list<Entry> m_recency; // front = most recently used
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    std::int64_t m_softLimitBytes = 0;
    std::int64_t m_totalBytes = 0;
    QString m_dumpFolder;

    std::mutex m_rawMutex;
    std::unordered_map<std::string, std::vector<float>> m_raw;

    // Writes of one dump path share its temporary name, so they are serialised per path (striped).
    std::array<std::mutex, 16> m_writeLocks;
};

} // namespace kx

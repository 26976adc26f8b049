#pragma once
// Favourite and recently used elements, kept with a full copy of each element's record so the
// Favorites and Recently sections work offline and for elements no longer in the catalogue.
// Persisted in "usage.json" of the folder given at construction; every change saves at once. A
// failed save keeps the change in memory. GUI thread only.
#include "service/elements/ElementsRecords.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kx::elements {

struct ElementsUsageEntry {
    ElementsMaterial material;
    bool favorite = false;
    std::int64_t favoriteAtMs = 0; // 0 when not a favourite
    std::int64_t usedAtMs = 0; // 0 or less when never used
};

class ElementsUsageStore {
public:
    static constexpr const char* kFileName = "usage.json";

    explicit ElementsUsageStore(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path filePath() const { return m_folder / kFileName; }

    void load();
    void save() const;

    void setFavorite(const ElementsMaterial& material, bool favorite, std::int64_t nowMs);
    void recordUse(const ElementsMaterial& material, std::int64_t nowMs);
    void forget(const QString& id);
    void prune();

    bool isFavorite(const QString& id) const;
    QSet<QString> favoriteIds(const std::vector<ElementsMaterial>& materials) const;
    // Newest favourite first.
    std::vector<ElementsMaterial> favorites() const;
    // Most recently used first, at most `limit` (a negative limit: all).
    std::vector<ElementsMaterial> recent(int limit) const;

    const ElementsUsageEntry* entry(const QString& id) const;
    int size() const { return static_cast<int>(m_entries.size()); }

private:
    ElementsUsageEntry& mergedEntry(const ElementsMaterial& material);

    std::filesystem::path m_folder;
    QHash<QString, ElementsUsageEntry> m_entries;
};

} // namespace kx::elements

#pragma once
// The last fetched elements catalogue on disk, so the Elements tab shows it at once and offline:
// "aggregation.json" (discover sections), "categories.json" and "category-<sha1 of id>.json" (first
// page of a category), each stamped with "fetchedAtSecs"; and the names of the artwork files under
// "files/". Files are replaced whole; a damaged file reads as none and is rewritten by the next save.
// No lock: the owner calls it on the GUI thread only.
#include "service/elements/ElementsRecords.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kx::elements {

class ElementsCache {
public:
    ElementsCache() = default;
    explicit ElementsCache(std::filesystem::path root)
        : m_root(std::move(root))
    {
    }

    void setRoot(std::filesystem::path root) { m_root = std::move(root); }
    const std::filesystem::path& root() const { return m_root; }

    // Fresh: a positive stamp that is in the future, or no older than maxAgeSecs.
    bool isAggregationFresh(std::int64_t maxAgeSecs, std::int64_t nowSecs) const;
    std::optional<std::vector<ElementsAggregationSection>> loadAggregation() const;
    void saveAggregation(const std::vector<ElementsAggregationSection>& rows, std::int64_t nowSecs) const;

    std::optional<std::vector<ElementsCategory>> loadCategories() const;
    void saveCategories(const std::vector<ElementsCategory>& categories, std::int64_t nowSecs) const;

    // None when missing, damaged or stale.
    std::optional<ElementsMaterialPage> loadCategoryPage(
        const QString& categoryId, std::int64_t maxAgeSecs, std::int64_t nowSecs) const;
    void saveCategoryPage(const QString& categoryId, const ElementsMaterialPage& page, std::int64_t nowSecs) const;

    // Names only; nothing is created or tested.
    std::filesystem::path categoryPagePath(const QString& categoryId) const;
    std::filesystem::path assetPath(const ElementsMaterial& material) const;
    std::filesystem::path mockupPath(const QString& elementId) const;
    std::filesystem::path overlayPath(const QString& elementId) const;
    std::filesystem::path underlayPath(const QString& elementId) const;
    std::filesystem::path embeddedImagePath(const QString& layerId, const QString& fallbackKey) const;

    // The id itself when it is made of ASCII letters, digits, "_" and "-"; otherwise (the empty id
    // included) the 40-digit lower-case SHA-1 of its UTF-8 bytes.
    static QString fileStem(const QString& id);
    // The suffix in lower case when it is a known artwork kind, otherwise "png".
    static QString assetExtension(const QString& suffix);

private:
    std::filesystem::path filesDir() const { return m_root / "files"; }

    std::filesystem::path m_root;
};

// Whole-file JSON object I/O of the cache: none for a missing file (silent) or one that holds no
// JSON object (warned); writing goes through a save file, so a failure keeps the previous file.
std::optional<QJsonObject> readJson(const std::filesystem::path& path);
bool writeJson(const std::filesystem::path& path, const QJsonObject& object);

} // namespace kx::elements

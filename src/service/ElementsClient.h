#pragma once
// The content service's elements catalogue: categories, the discover sections, category and search
// pages, element details and asset downloads. This build carries no service host: every request
// answers "offline" -- a fetch completes with ok = false, a download ends with ok = false -- queued
// on the caller's thread, never inside the call. Methods are virtual so that the service's own
// client and the tests' scripted client can take this place.
#include "service/elements/ElementsRecords.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace kx {

class ElementsClient : public QObject {
    Q_OBJECT
public:
    using CategoriesCallback = std::function<void(std::vector<ElementsCategory>, bool ok)>;
    using AggregationCallback = std::function<void(ElementsAggregationPage, bool ok)>;
    using PageCallback = std::function<void(ElementsMaterialPage, bool ok)>;
    using DetailCallback = std::function<void(std::optional<ElementsMaterial>, bool ok)>;

    explicit ElementsClient(QObject* parent = nullptr);
    ~ElementsClient() override;

    // Each completion runs later on `context`'s thread while `context` exists.
    virtual void fetchCategories(QObject* context, CategoriesCallback done);
    virtual void fetchAggregation(QObject* context, int page, AggregationCallback done);
    virtual void fetchCategoryMaterials(QObject* context, const QString& categoryId, int page, PageCallback done);
    virtual void fetchMaterialDetail(QObject* context, const QString& elementId, DetailCallback done);
    virtual void search(QObject* context, const QString& keyword, int page, PageCallback done);
    // Writes the usable file to `destination`; progress, then `fileDownloadFinished`.
    virtual void startDownload(const ElementsMaterial& material, const std::filesystem::path& destination);
    // One auxiliary file (an embedded image of a mockup); the end through `auxDownloadFinished`.
    virtual void startAuxDownload(const QString& jobKey, const QString& url, const std::filesystem::path& destination);
    virtual void reportApply(const QString& elementId);

signals:
    void fileDownloadProgress(const QString& uniqueId, int percent);
    void fileDownloadFinished(const QString& uniqueId, bool ok, const QString& error);
    void auxDownloadFinished(const QString& jobKey, bool ok, const QString& error);
};

} // namespace kx

#include "service/ElementsClient.h"

#include <QMetaObject>
#include <QPointer>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

const QString kOffline = QStringLiteral("offline");

template <typename Fn> void later(QObject* context, Fn fn)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

} // namespace

ElementsClient::ElementsClient(QObject* parent)
    : QObject(parent)
{
}

ElementsClient::~ElementsClient() = default;

void ElementsClient::fetchCategories(QObject* context, CategoriesCallback done)
{
    if (done)
        later(context, [done = std::move(done)] { done({}, false); });
}

void ElementsClient::fetchAggregation(QObject* context, int, AggregationCallback done)
{
    if (done)
        later(context, [done = std::move(done)] { done({}, false); });
}

void ElementsClient::fetchCategoryMaterials(QObject* context, const QString&, int, PageCallback done)
{
    if (done)
        later(context, [done = std::move(done)] { done({}, false); });
}

void ElementsClient::fetchMaterialDetail(QObject* context, const QString&, DetailCallback done)
{
    if (done)
        later(context, [done = std::move(done)] { done(std::nullopt, false); });
}

void ElementsClient::search(QObject* context, const QString&, int, PageCallback done)
{
    if (done)
        later(context, [done = std::move(done)] { done({}, false); });
}

void ElementsClient::startDownload(const ElementsMaterial& material, const std::filesystem::path&)
{
    if (material.unique_id.isEmpty())
        return;
    const QString id = material.unique_id;
    later(this, [this, id] { emit fileDownloadFinished(id, false, kOffline); });
}

void ElementsClient::startAuxDownload(const QString& jobKey, const QString& url, const std::filesystem::path&)
{
    if (jobKey.isEmpty() || url.isEmpty()) {
        spdlog::error("ElementsClient: aux download needs both a job key and a url");
        return;
    }
    later(this, [this, jobKey] { emit auxDownloadFinished(jobKey, false, kOffline); });
}

void ElementsClient::reportApply(const QString& elementId)
{
    spdlog::debug("ElementsClient: offline, use of '{}' not reported", elementId.toStdString());
}

} // namespace kx

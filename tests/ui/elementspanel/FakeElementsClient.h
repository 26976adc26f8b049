#pragma once
// A scripted elements client: every request is held until the test answers it (in any order), and
// counted; downloads are recorded and ended by the test, optionally writing the destination file.
#include "service/ElementsClient.h"

#include <QPointer>

#include <deque>
#include <fstream>
#include <stdexcept>

namespace kx::test {

class FakeElementsClient : public ElementsClient {
public:
    explicit FakeElementsClient(QObject* parent)
        : ElementsClient(parent)
    {
    }

    template <typename Cb> struct Held {
        QPointer<QObject> context;
        Cb done;
    };
    struct Download {
        ElementsMaterial material;
        std::filesystem::path destination;
    };

    std::deque<Held<CategoriesCallback>> categoryRequests;
    std::map<int, std::deque<Held<AggregationCallback>>> aggregationRequests; // by page
    std::map<std::pair<QString, int>, std::deque<Held<PageCallback>>> categoryPageRequests;
    std::map<std::pair<QString, int>, std::deque<Held<PageCallback>>> searchRequests; // (keyword, page)
    std::map<QString, std::deque<Held<DetailCallback>>> detailRequests;
    std::vector<Download> downloads;
    std::vector<std::pair<QString, QString>> auxDownloads; // key, url
    std::vector<QString> applied;
    int categoryFetches = 0;
    int aggregationFetches = 0;
    int categoryPageFetches = 0;
    int searchFetches = 0;
    int detailFetches = 0;

    int totalRequests() const
    {
        return categoryFetches + aggregationFetches + categoryPageFetches + searchFetches + detailFetches;
    }

    void fetchCategories(QObject* context, CategoriesCallback done) override
    {
        ++categoryFetches;
        categoryRequests.push_back({ context, std::move(done) });
    }
    void fetchAggregation(QObject* context, int page, AggregationCallback done) override
    {
        ++aggregationFetches;
        aggregationRequests[page].push_back({ context, std::move(done) });
    }
    void fetchCategoryMaterials(QObject* context, const QString& id, int page, PageCallback done) override
    {
        ++categoryPageFetches;
        categoryPageRequests[{ id, page }].push_back({ context, std::move(done) });
    }
    void fetchMaterialDetail(QObject* context, const QString& id, DetailCallback done) override
    {
        ++detailFetches;
        detailRequests[id].push_back({ context, std::move(done) });
    }
    void search(QObject* context, const QString& keyword, int page, PageCallback done) override
    {
        ++searchFetches;
        searchRequests[{ keyword, page }].push_back({ context, std::move(done) });
    }
    void startDownload(const ElementsMaterial& material, const std::filesystem::path& destination) override
    {
        downloads.push_back({ material, destination });
    }
    void startAuxDownload(const QString& key, const QString& url, const std::filesystem::path&) override
    {
        auxDownloads.push_back({ key, url });
    }
    void reportApply(const QString& id) override { applied.push_back(id); }

    // Answers: deliver the oldest held request of that kind (dropped when the context is gone).
    bool answerCategories(std::vector<ElementsCategory> list, bool ok = true)
    {
        return deliver(categoryRequests, std::move(list), ok);
    }
    bool answerAggregation(int page, ElementsAggregationPage result, bool ok = true)
    {
        return deliver(aggregationRequests[page], std::move(result), ok);
    }
    bool answerCategoryPage(const QString& id, int page, ElementsMaterialPage result, bool ok = true)
    {
        return deliver(categoryPageRequests[{ id, page }], std::move(result), ok);
    }
    bool answerSearch(const QString& keyword, int page, ElementsMaterialPage result, bool ok = true)
    {
        return deliver(searchRequests[{ keyword, page }], std::move(result), ok);
    }
    bool answerDetail(const QString& id, std::optional<ElementsMaterial> material, bool ok = true)
    {
        return deliver(detailRequests[id], std::move(material), ok);
    }
    int heldAggregation(int page) { return static_cast<int>(aggregationRequests[page].size()); }
    int heldCategoryPage(const QString& id, int page)
    {
        return static_cast<int>(categoryPageRequests[{ id, page }].size());
    }

    // Ends the download of `id`: with `bytes` written to its destination on success.
    void finishDownload(const QString& id, bool ok, const QByteArray& bytes = "x")
    {
        for (const auto& d : downloads) {
            if (d.material.unique_id == id && ok) {
                std::filesystem::create_directories(d.destination.parent_path());
                std::ofstream(d.destination, std::ios::binary).write(bytes.constData(), bytes.size());
                break;
            }
        }
        emit fileDownloadFinished(id, ok, ok ? QString() : QStringLiteral("scripted failure"));
    }

private:
    template <typename Q, typename V> static bool deliver(Q& queue, V value, bool ok)
    {
        if (queue.empty())
            return false;
        auto held = std::move(queue.front());
        queue.pop_front();
        if (!held.context)
            return false;
        held.done(std::move(value), ok);
        return true;
    }
};

} // namespace kx::test

#pragma once
// Fixtures of the Elements tab's tests: catalogue records, a view model over the scripted client
// in fresh per-user folders, and a recording insertion port.
#include "FakeElementsClient.h"
#include "support/LibraryTestEnv.h"
#include "ui/editor/resource/elements/viewmodel/ElementsPanelViewModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <memory>

namespace kx::test {

inline ElementsCategory makeCategory(const QString& id, const QString& group, int sortIndex,
    const QString& groupName = {}, bool hidden = false, bool display = true, int count = 0)
{
    ElementsCategory c;
    c.unique_id = id;
    c.name = QStringLiteral("Cat ") + id;
    c.type = QStringLiteral("Sticker");
    c.group_type = group;
    c.group_name = groupName;
    c.sort_index = sortIndex;
    c.isMarkHidden = hidden;
    c.display_in_kx = display;
    c.count = count;
    return c;
}

inline ElementsMaterial makeMaterial(const QString& id, const QString& suffix = QStringLiteral("png"),
    const QString& type = QStringLiteral("sticker"), const QString& name = {})
{
    ElementsMaterial m;
    m.unique_id = id;
    m.name = name.isNull() ? QStringLiteral("Name ") + id : name;
    m.type = type;
    m.suffix = suffix;
    m.download_url = QStringLiteral("https://cdn.invalid/") + id;
    m.thumbnail = QStringLiteral("https://cdn.invalid/thumb/") + id;
    m.created_at_ms = 1'700'000'000'000;
    return m;
}

inline std::vector<ElementsMaterial> makeMaterials(const QString& prefix, int n, const QString& suffix = "png")
{
    std::vector<ElementsMaterial> out;
    for (int i = 0; i < n; ++i)
        out.push_back(makeMaterial(prefix + QString::number(i), suffix));
    return out;
}

inline ElementsMaterialPage makePage(std::vector<ElementsMaterial> list, int page, int count)
{
    ElementsMaterialPage p;
    p.list = std::move(list);
    p.page_num = page;
    p.count = count;
    return p;
}

inline ElementsAggregationPage makeAggregation(std::vector<ElementsAggregationSection> rows, int page, int count)
{
    ElementsAggregationPage p;
    p.list = std::move(rows);
    p.page_num = page;
    p.count = count;
    return p;
}

inline ElementsAggregationSection makeRow(const QString& categoryId, std::vector<ElementsMaterial> materials)
{
    ElementsAggregationSection r;
    r.unique_id = categoryId;
    r.name = QStringLiteral("Row ") + categoryId;
    r.materials = std::move(materials);
    return r;
}

inline void processEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A view model over the scripted client in fresh user folders. `now` is the wall clock it reads.
class ElementsPanelFixture : public ::testing::Test {
protected:
    std::unique_ptr<IsolatedUserFolders> folders = std::make_unique<IsolatedUserFolders>();
    std::int64_t now = 1'800'000'000;
    FakeElementsClient* client = nullptr;
    std::unique_ptr<elements::ElementsPanelViewModel> vm;

    elements::ElementsPanelOptions options(std::shared_ptr<elements::ElementsInsertionPort> insertion = {})
    {
        elements::ElementsPanelOptions o;
        o.makeClient = [this](QObject* parent) {
            client = new FakeElementsClient(parent);
            return client;
        };
        o.nowSecs = [this] { return now; };
        o.searchDebounceMs = 20;
        o.retryBaseMs = 10;
        o.insertion = std::move(insertion);
        return o;
    }

    void make(std::shared_ptr<elements::ElementsInsertionPort> insertion = {})
    {
        vm.reset();
        vm = std::make_unique<elements::ElementsPanelViewModel>(nullptr, options(std::move(insertion)));
    }

    // Answers the start-up requests: categories and overview pages 1 and 2.
    void answerStartup(std::vector<ElementsCategory> cats, std::vector<ElementsAggregationSection> rows)
    {
        ASSERT_TRUE(client->answerCategories(std::move(cats)));
        const int total = static_cast<int>(rows.size());
        ASSERT_TRUE(client->answerAggregation(1, makeAggregation(std::move(rows), 1, total)));
        ASSERT_TRUE(client->answerAggregation(2, makeAggregation({}, 2, total)));
    }

    std::vector<std::string> gridIds() const
    {
        std::vector<std::string> ids;
        for (const auto& r : vm->gridModel()->items())
            ids.push_back(r.itemId);
        return ids;
    }
    std::vector<std::string> sectionIds() const
    {
        std::vector<std::string> ids;
        for (const auto& r : vm->sectionModel()->sections())
            ids.push_back(r.sectionId);
        return ids;
    }
};

} // namespace kx::test

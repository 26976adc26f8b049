// The Elements tab's list models under QAbstractItemModelTester: roles, single-row changes that
// carry only their role, removals in the right order, one item model per section and its deferred
// deletion.
#include "ui/editor/resource/elements/model/ElementsItemModel.h"
#include "ui/editor/resource/elements/model/ElementsNavModel.h"
#include "ui/editor/resource/elements/model/ElementsQmlTypes.h"
#include "ui/editor/resource/elements/model/ElementsSectionModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kx::elements {
namespace {

using Tester = QAbstractItemModelTester;

std::vector<ElementsItemRow> tiles(std::initializer_list<const char*> ids)
{
    std::vector<ElementsItemRow> out;
    for (const char* id : ids) {
        ElementsItemRow r;
        r.itemId = id;
        r.identityName = std::string(id) + " name";
        r.thumbnailUrl = std::string("https://x/") + id + ".png";
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> itemIds(const ElementsItemModel& model)
{
    std::vector<std::string> out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.push_back(model.data(model.index(i), ElementsItemModel::ItemIdRole).toString().toStdString());
    return out;
}

QList<int> rolesOf(const QList<QVariant>& signalArgs)
{
    return signalArgs.at(2).value<QList<int>>();
}

TEST(ElementsNavModel, RolesAndSelection)
{
    ElementsNavModel model;
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    ElementsNavRow search { "search", "elements.category.search", "Search", "", "search", NavItem, false, "", false };
    ElementsNavRow header { "", "", "", "Stickers", "", NavGroupHeader, false, "sticker", true };
    ElementsNavRow category { "cat-\xc3\xa9", "", "", "Caf\xc3\xa9", "", NavItem, false, "sticker", false };
    model.setRows({ search, header, category });
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.rowCount(model.index(0)), 0);

    const auto names = model.roleNames();
    const QList<QByteArray> expected { "navId", "titleKey", "identityName", "displayName", "iconName", "kind",
        "selected", "groupKey", "expanded" };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(names.value(Qt::UserRole + 1 + i), expected[i]);
    EXPECT_EQ(model.data(model.index(2), ElementsNavModel::DisplayNameRole).toString(), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(model.data(model.index(1), ElementsNavModel::KindRole).toInt(), 1);
    EXPECT_TRUE(model.data(model.index(1), ElementsNavModel::ExpandedRole).toBool());
    EXPECT_FALSE(model.data(model.index(7), ElementsNavModel::NavIdRole).isValid());
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setSelectedNavId("sticker"); // a header's group key selects nothing
    EXPECT_EQ(changed.count(), 0);
    model.setSelectedNavId("cat-\xc3\xa9");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(rolesOf(changed.at(0)), QList<int> { ElementsNavModel::SelectedRole });
    model.setSelectedNavId("cat-\xc3\xa9");
    EXPECT_EQ(changed.count(), 1); // same id again: no change
    model.setSelectedNavId("search");
    ASSERT_EQ(changed.count(), 3); // old row cleared, new row set
    EXPECT_TRUE(model.data(model.index(0), ElementsNavModel::SelectedRole).toBool());
    EXPECT_FALSE(model.data(model.index(2), ElementsNavModel::SelectedRole).toBool());
    model.setSelectedNavId("Search"); // ids compare exactly
    EXPECT_FALSE(model.data(model.index(0), ElementsNavModel::SelectedRole).toBool());
}

TEST(ElementsItemModel, TileChangesCarryOnlyTheirRole)
{
    ElementsItemModel model;
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    model.setItems(tiles({ "a", "b", "c" }));
    const QList<QByteArray> expected { "itemId", "identityName", "thumbnailUrl", "favorited", "downloading", "isMask",
        "needsDownload", "downloadProgress" };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(model.roleNames().value(Qt::UserRole + 1 + i), expected[i]);
    EXPECT_EQ(model.data(model.index(1), ElementsItemModel::DownloadProgressRole).toInt(), -1);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    struct Case {
        const char* name;
        std::function<void()> change;
        int role;
        QVariant value;
    };
    const Case cases[] = {
        { "favourite", [&] { model.setFavorited("b", true); }, ElementsItemModel::FavoritedRole, true },
        { "downloading", [&] { model.setDownloading("b", true); }, ElementsItemModel::DownloadingRole, true },
        { "needs download", [&] { model.setNeedsDownload("b", true); }, ElementsItemModel::NeedsDownloadRole, true },
        { "progress", [&] { model.setDownloadProgress("b", 40); }, ElementsItemModel::DownloadProgressRole, 40 },
        { "thumbnail", [&] { model.setThumbnailUrl("b", "file:///x/b.png"); }, ElementsItemModel::ThumbnailUrlRole,
            QStringLiteral("file:///x/b.png") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changed.clear();
        c.change();
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
        EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 1);
        EXPECT_EQ(rolesOf(changed.at(0)), QList<int> { c.role });
        EXPECT_EQ(model.data(model.index(1), c.role), c.value);
        c.change(); // the same value again signals nothing
        EXPECT_EQ(changed.count(), 1);
    }
    changed.clear();
    model.setFavorited("missing", true);
    EXPECT_EQ(changed.count(), 0);
}

TEST(ElementsItemModel, AppendAndRemove)
{
    ElementsItemModel model;
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.appendItems({});
    EXPECT_EQ(inserted.count(), 0);
    model.setItems(tiles({ "r0", "r1" }));
    model.appendItems(tiles({ "r2", "r3", "r4", "r5", "r6" }));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 2);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 6);
    EXPECT_EQ(model.indexOf("r4"), 4);
    EXPECT_EQ(model.indexOf("zz"), -1);

    for (const std::vector<std::string>& order :
        { std::vector<std::string> { "r2", "r5" }, std::vector<std::string> { "r5", "r2" } }) {
        SCOPED_TRACE(order[0]);
        ElementsItemModel m;
        Tester t(&m, Tester::FailureReportingMode::Fatal);
        m.setItems(tiles({ "r0", "r1", "r2", "r3", "r4", "r5", "r6" }));
        QSignalSpy spy(&m, &QAbstractItemModel::rowsRemoved);
        std::vector<std::string> ids = order;
        ids.push_back("unknown");
        ids.push_back(order[0]); // given twice, removed once
        m.removeItems(ids);
        EXPECT_EQ(itemIds(m), (std::vector<std::string> { "r0", "r1", "r3", "r4", "r6" }));
        ASSERT_EQ(spy.count(), 2);
        EXPECT_EQ(spy.at(0).at(1).toInt(), 5); // highest row first, one row each
        EXPECT_EQ(spy.at(0).at(2).toInt(), 5);
        EXPECT_EQ(spy.at(1).at(1).toInt(), 2);
    }

    EXPECT_TRUE(model.removeItem("r0"));
    EXPECT_FALSE(model.removeItem("r0"));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(itemIds(model), (std::vector<std::string> { "r1", "r2", "r3", "r4", "r5", "r6" }));
}

ElementsSectionSpec spec(const char* id, std::initializer_list<const char*> ids, int count = 0)
{
    ElementsSectionSpec s;
    s.sectionId = id;
    s.displayName = std::string("Section ") + id;
    s.itemCount = count;
    s.items = tiles(ids);
    return s;
}

TEST(ElementsSectionModel, OneItemModelPerSectionWithDeferredDeletion)
{
    ElementsSectionModel model;
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    model.setSections({ spec("hot", { "a", "b" }, 12), spec("new", { "c" }) });
    ASSERT_EQ(model.rowCount(), 2);
    const QList<QByteArray> expected { "sectionId", "titleKey", "identityName", "displayName", "itemModel",
        "itemCount" };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(model.roleNames().value(Qt::UserRole + 1 + i), expected[i]);
    QPointer<ElementsItemModel> hot = model.itemModelAt(0);
    QPointer<ElementsItemModel> fresh = model.itemModelAt(1);
    ASSERT_TRUE(hot && fresh);
    EXPECT_NE(hot.data(), fresh.data());
    EXPECT_EQ(hot->parent(), &model);
    EXPECT_EQ(model.data(model.index(0), ElementsSectionModel::ItemModelRole).value<ElementsItemModel*>(), hot.data());
    EXPECT_EQ(model.data(model.index(0), ElementsSectionModel::ItemCountRole).toInt(), 12);
    EXPECT_EQ(itemIds(*hot), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(model.itemModelAt(2), nullptr);
    EXPECT_EQ(model.itemModelAt(-1), nullptr);

    model.setSections({ spec("other", { "x" }) });
    EXPECT_TRUE(hot && fresh); // still alive until the event loop runs
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(hot);
    EXPECT_FALSE(fresh);
    ASSERT_EQ(model.rowCount(), 1);

    model.appendSections({});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.appendSections({ spec("s1", { "p" }), spec("s2", { "q" }) });
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 2);
}

TEST(ElementsSectionModel, UpsertOfTheRecentSection)
{
    ElementsSectionModel model;
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    model.setSections({ spec("hot", { "a" }), spec("new", { "b" }) });
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.upsertSection(spec("recently", {})); // not shown, empty: nothing
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(inserted.count() + removed.count() + changed.count(), 0);

    model.upsertSection(spec("recently", { "r1" }, 1)); // new: first
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(model.data(model.index(0), ElementsSectionModel::SectionIdRole).toString(), QStringLiteral("recently"));
    QPointer<ElementsItemModel> recentModel = model.itemModelAt(0);

    ElementsSectionSpec update = spec("recently", { "r2", "r1" }, 2);
    update.titleKey = "elements.category.recently";
    update.identityName = "Recently";
    model.upsertSection(std::move(update)); // shown: updated in place, same item model
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(rolesOf(changed.at(0)),
        (QList<int> { ElementsSectionModel::TitleKeyRole, ElementsSectionModel::IdentityNameRole,
            ElementsSectionModel::DisplayNameRole, ElementsSectionModel::ItemCountRole }));
    EXPECT_EQ(model.itemModelAt(0), recentModel.data());
    EXPECT_EQ(itemIds(*recentModel), (std::vector<std::string> { "r2", "r1" }));
    EXPECT_EQ(model.data(model.index(0), ElementsSectionModel::ItemCountRole).toInt(), 2);

    model.upsertSection(spec("recently", {})); // shown, now empty: removed
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(model.rowCount(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(recentModel);
}

TEST(ElementsQmlTypes, ModelsAreKnownToQmlButNotCreatable)
{
    registerElementsQmlTypes();
    registerElementsQmlTypes(); // twice is harmless
    QQmlEngine engine;
    for (const char* type : { "ElementsNavModel", "ElementsItemModel", "ElementsSectionModel" }) {
        SCOPED_TRACE(type);
        QQmlComponent declared(&engine);
        declared.setData(QByteArray("import QtQml\nimport KX\nQtObject { property ") + type + " model: null }", QUrl());
        std::unique_ptr<QObject> object(declared.create());
        EXPECT_TRUE(object) << declared.errorString().toStdString();
        QQmlComponent created(&engine);
        created.setData(QByteArray("import QtQml\nimport KX\n") + type + " {}", QUrl());
        EXPECT_TRUE(created.isError());
        EXPECT_TRUE(created.errorString().contains(QStringLiteral("Owned by ElementsPanelViewModel")))
            << created.errorString().toStdString();
    }
}

} // namespace
} // namespace kx::elements

// The Media tab's list models: role values, row-by-row refreshes and the selection marks.
#include "ui/editor/resource/LibraryQmlTypes.h"
#include "ui/editor/resource/media/viewmodel/MediaGridModel.h"
#include "ui/editor/resource/media/viewmodel/MediaNavModel.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kx::test {
namespace {

using media::MediaAsset;
using media::MediaGridModel;
using media::MediaNavModel;
using media::MediaType;

MediaAsset asset(const std::string& id, MediaType type, std::int64_t durationUs = 0, std::string file = {},
    std::string thumb = {})
{
    MediaAsset a;
    a.uniqueId = id;
    a.displayName = id;
    a.type = type;
    a.durationUs = durationUs;
    a.filePath = file;
    a.thumbPath = thumb;
    return a;
}

TEST(MediaGridModel, CoverAddressAndDurationLabelFollowTheAssetType)
{
    struct Case {
        MediaAsset a;
        QString url;
        QString label;
    };
    const Case cases[] = {
        { asset("p", MediaType::Photo, 0, "/m/a.jpg"), QStringLiteral("file:///m/a.jpg"), QString() },
        { asset("p2", MediaType::Photo, 0, "/m/a.jpg", "/t/p2.jpg"), QStringLiteral("file:///t/p2.jpg"), QString() },
        { asset("p3", MediaType::Photo, 0, ""), QString(), QString() },
        { asset("v", MediaType::Video, 65'400'000, "/m/v.mp4"), QString(), QStringLiteral("1:05") },
        { asset("v2", MediaType::Video, 3'600'000'000, "/m/v.mp4", "/t/v2.jpg"), QStringLiteral("file:///t/v2.jpg"),
            QStringLiteral("60:00") },
        { asset("v3", MediaType::Video, 999'999, "/m/v.mp4"), QString(), QStringLiteral("0:00") },
    };
    MediaGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<MediaAsset> rows;
    for (const Case& c : cases)
        rows.push_back(c.a);
    model.setAssets(rows);
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex idx = model.index(i);
        SCOPED_TRACE(cases[i].a.uniqueId);
        EXPECT_EQ(model.data(idx, MediaGridModel::ThumbUrlRole).toString(), cases[i].url);
        EXPECT_EQ(model.data(idx, MediaGridModel::DurationLabelRole).toString(), cases[i].label);
        EXPECT_EQ(model.data(idx, MediaGridModel::TypeRole).toInt(), cases[i].a.type == MediaType::Photo ? 0 : 1);
    }
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
    EXPECT_EQ(model.uniqueIdAt(-1), QString());
    EXPECT_EQ(model.uniqueIdAt(6), QString());
    const auto roles = model.roleNames();
    EXPECT_EQ(roles.value(257), "uniqueId");
    EXPECT_EQ(roles.value(264), "multiSelectActive");
}

TEST(MediaGridModel, SelectionMarksRefreshOnlyTheRowsThatChange)
{
    MediaGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setAssets({ asset("a", MediaType::Photo), asset("b", MediaType::Photo), asset("c", MediaType::Photo),
        asset("d", MediaType::Photo) });
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy multi(&model, &MediaGridModel::multiSelectionChanged);

    model.setMultiSelection({ "b", "c" });
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(multi.count(), 1);
    changed.clear();
    multi.clear();

    // b, c -> a, b: c leaves, a arrives, in that order; one signal.
    model.setMultiSelection({ "a", "b" });
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>({ MediaGridModel::MultiSelectActiveRole }));
    EXPECT_EQ(multi.count(), 1);
    changed.clear();
    multi.clear();

    model.setMultiSelection({ "a", "b" }); // the same list: nothing at all
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(multi.count(), 0);
    model.setMultiSelection({ "b", "a" }); // reordered: no row, one signal
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(multi.count(), 1);

    model.setSelectedId("c");
    model.setSelectedId("d");
    ASSERT_EQ(changed.count(), 3); // c, then c and d
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 2);
    EXPECT_EQ(changed[2][0].toModelIndex().row(), 3);
    EXPECT_TRUE(model.data(model.index(3), MediaGridModel::SelectedRole).toBool());
    changed.clear();

    // Unknown ids change nothing and say nothing.
    model.setFavorite("zz", true);
    model.setThumbPath("zz", "/t/zz.jpg");
    EXPECT_EQ(changed.count(), 0);
    model.setFavorite("a", false); // written and refreshed even when unchanged
    EXPECT_EQ(changed.count(), 1);

    // A reset empties the multi-selection and keeps the selected id.
    model.setAssets({ asset("d", MediaType::Photo), asset("e", MediaType::Photo) });
    EXPECT_TRUE(model.multiSelection().isEmpty());
    EXPECT_EQ(model.selectedId(), QStringLiteral("d"));
    EXPECT_TRUE(model.data(model.index(0), MediaGridModel::SelectedRole).toBool());
}

TEST(MediaNavModel, RowInfoAndRolesAndQmlRegistration)
{
    MediaNavModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({ { "favorite", "Favorite", "favorite-inactive.svg", MediaNavModel::FavoriteKind, true },
        { "userlib-1", "Trips", "folder-inactive.svg", MediaNavModel::CustomKind, false } });
    const QVariantMap info = model.rowInfoAt(1);
    EXPECT_EQ(info.value("nodeId").toString(), QStringLiteral("userlib-1"));
    EXPECT_EQ(info.value("title").toString(), QStringLiteral("Trips"));
    EXPECT_EQ(info.value("kind").toInt(), 2);
    EXPECT_EQ(info.size(), 3);
    EXPECT_TRUE(model.rowInfoAt(-1).isEmpty());
    EXPECT_TRUE(model.rowInfoAt(2).isEmpty());
    EXPECT_EQ(model.roleNames().value(261), "selected");
    EXPECT_TRUE(model.data(model.index(0), MediaNavModel::SelectedRole).toBool());

    registerLibraryQmlTypes();
    registerLibraryQmlTypes();
    QQmlEngine engine;
    QQmlComponent enums(&engine);
    enums.setData("import QtQml; import KX; QtObject { property int k: MediaNavModel.CustomKind }", QUrl());
    std::unique_ptr<QObject> object(enums.create());
    ASSERT_TRUE(object) << enums.errorString().toStdString();
    EXPECT_EQ(object->property("k").toInt(), 2);
    for (const char* type : { "MediaPanelViewModel", "MediaGridModel", "MediaNavModel" }) {
        QQmlComponent create(&engine);
        create.setData(QByteArray("import QtQml; import KX; ") + type + " {}", QUrl());
        EXPECT_TRUE(create.isError()) << type;
    }
}

} // namespace
} // namespace kx::test

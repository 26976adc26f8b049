// The audio navigation and track list models: role numbers, derived values and single-row refreshes.
#include "support/TempDir.h"
#include "ui/editor/resource/audio/viewmodel/AudioListModel.h"
#include "ui/editor/resource/audio/viewmodel/AudioNavModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

using namespace kx::audio;

namespace {

AudioAsset asset(const std::string& id, const std::string& name)
{
    AudioAsset a;
    a.uniqueId = id;
    a.displayName = name;
    return a;
}

} // namespace

TEST(AudioListModel, DurationLabels)
{
    const struct {
        std::int64_t us;
        const char* label;
    } cases[] = { { 0, "0:00" }, { -5, "0:00" }, { 400'000, "0:01" }, { 61'000'000, "1:01" },
        { 3'600'000'000, "60:00" }, { 9'999'999, "0:09" } };
    for (const auto& c : cases)
        EXPECT_EQ(AudioListModel::durationLabel(c.us), QString::fromLatin1(c.label)) << c.us;
}

TEST(AudioListModel, RolesAndInvalidIndexes)
{
    AudioListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    AudioAsset a = asset("a", "Alpha");
    a.kind = AudioKind::SoundEffect;
    a.artist = "Ann";
    a.license = "CC";
    a.removable = true;
    a.durationUs = 65'000'000;
    model.setAssets({ a });
    const auto names = model.roleNames();
    EXPECT_EQ(names.value(257), "uniqueId");
    EXPECT_EQ(names.value(263), "downloadProgress");
    EXPECT_EQ(names.value(267), "license");
    const QModelIndex i = model.index(0);
    EXPECT_EQ(model.data(i, 259).toString(), QStringLiteral("1:05"));
    EXPECT_EQ(model.data(i, 260).toInt(), 1);
    EXPECT_TRUE(model.data(i, 262).toBool()); // not a cloud track
    EXPECT_EQ(model.data(i, 263).toInt(), -1);
    EXPECT_TRUE(model.data(i, 265).toBool());
    EXPECT_EQ(model.data(i, 266).toString(), QStringLiteral("Ann"));
    EXPECT_FALSE(model.data(model.index(0), 300).isValid());
    EXPECT_FALSE(model.data(model.index(1), 257).isValid());
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
}

TEST(AudioListModel, CloudTrackDownloadStateFollowsTheFileAndProgress)
{
    kx::test::TempDir dir;
    AudioListModel model;
    AudioAsset cloud = asset("c", "Cloud");
    cloud.downloadUrl = "https://example.invalid/c.mp3";
    cloud.filePath = dir.path() / "c.mp3";
    model.setAssets({ asset("x", "X"), cloud });
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(model.data(model.index(1), AudioListModel::DownloadedRole).toBool());

    model.setDownloadProgress(QStringLiteral("c"), 40);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>({ AudioListModel::DownloadProgressRole }));
    EXPECT_EQ(model.data(model.index(1), AudioListModel::DownloadProgressRole).toInt(), 40);

    std::ofstream(cloud.filePath) << "data";
    model.clearDownloadProgress(QStringLiteral("c"));
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[1][2].value<QList<int>>(),
        QList<int>({ AudioListModel::DownloadedRole, AudioListModel::DownloadProgressRole }));
    EXPECT_TRUE(model.data(model.index(1), AudioListModel::DownloadedRole).toBool());
    EXPECT_EQ(model.data(model.index(1), AudioListModel::DownloadProgressRole).toInt(), -1);
}

TEST(AudioListModel, UnknownIdsStoreProgressAndRefreshNothingAndSetAssetsForgetsAll)
{
    AudioListModel model;
    model.setAssets({ asset("a", "A") });
    model.setSelectedId(QStringLiteral("a"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setDownloadProgress(QStringLiteral("ghost"), 10);
    model.setFavorite(QStringLiteral("ghost"), true);
    EXPECT_EQ(changed.size(), 0);
    model.setDownloadProgress(QStringLiteral("a"), 70);
    model.setAssets({ asset("a", "A"), asset("ghost", "G") });
    EXPECT_EQ(model.data(model.index(0), AudioListModel::DownloadProgressRole).toInt(), -1);
    EXPECT_EQ(model.data(model.index(1), AudioListModel::DownloadProgressRole).toInt(), -1);
    EXPECT_TRUE(model.selectedId().isEmpty());
}

TEST(AudioListModel, SelectionRefreshesOldThenNewRow)
{
    AudioListModel model;
    model.setAssets({ asset("a", "A"), asset("b", "B"), asset("c", "C") });
    model.setSelectedId(QStringLiteral("a"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setSelectedId(QStringLiteral("c"));
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 2);
    model.setSelectedId(QStringLiteral("c"));
    EXPECT_EQ(changed.size(), 2);
    EXPECT_TRUE(model.data(model.index(2), AudioListModel::SelectedRole).toBool());
    model.setSelectedId(QString());
    EXPECT_EQ(changed.size(), 3);
    EXPECT_FALSE(model.data(model.index(2), AudioListModel::SelectedRole).toBool());
}

TEST(AudioNavModel, RolesInTheirFixedOrder)
{
    AudioNavModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({ { "yourmusic", "Your Music", "folder-inactive.svg", 0, 3, true, true, false, false },
        { "userfolder-1", "Mine", "", 1, 3, false, false, true, true } });
    const QStringList expected { "nodeId", "title", "depth", "branch", "expandable", "expanded", "selected", "iconName",
        "custom" };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(QString::fromLatin1(model.roleNames().value(257 + i)), expected[i]);
    EXPECT_EQ(model.data(model.index(0), 260).toInt(), 3);
    EXPECT_TRUE(model.data(model.index(0), 262).toBool());
    EXPECT_EQ(model.data(model.index(1), 259).toInt(), 1);
    EXPECT_TRUE(model.data(model.index(1), 263).toBool());
    EXPECT_TRUE(model.data(model.index(1), 265).toBool());
    EXPECT_FALSE(model.data(model.index(-1), 257).isValid());
}

// The clip list model over a real session: rows follow a script of edits under the model tester,
// row diffs become the right notifications, role hints refresh the right roles, lanes and the
// slice-derived role values.
#include "TimelineFixture.h"

#include "project/helpers/SliceWindows.h"
#include "ui/timeline/models/ClipListModel.h"
#include "ui/timeline/models/PhotoListModel.h"

namespace kx::test {
namespace {

using Roles = ClipListModel::Roles;

QStringList ids(const QAbstractItemModel& m, int role = ClipListModel::IdRole)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.push_back(m.index(r, 0).data(role).toString());
    return out;
}

QStringList liveIds(const VideoTrack& track, bool photos)
{
    QStringList out;
    for (const VideoSlice& s : track.items)
        if ((s.mediaInfo.type == media_type::Photo) == photos)
            out.push_back(QString::fromStdString(s.uuid));
    return out;
}

class ClipListModelTest : public TimelineTest { };

TEST_F(ClipListModelTest, RowsFollowAScriptOfEditsUnderTheModelTester)
{
    open([](ProjectBuilder& b) {
        b.main({ 2 * kSecond, 2 * kSecond, 2 * kSecond });
        b.overlay("a", 0, 3 * kSecond).overlay("b", kSecond, 3 * kSecond);
        b.page().videoTracks[1].items.push_back(makePhotoSlice("p", 500000, kSecond));
    });
    ClipListModel mainClips(session.get());
    ClipListModel overlayClips(session.get(), "ov1");
    PhotoListModel overlayPhotos(session.get(), "ov1");
    const auto t1 = watch(&mainClips);
    const auto t2 = watch(&overlayClips);
    const auto t3 = watch(&overlayPhotos);

    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        spin();
        EXPECT_EQ(ids(mainClips), liveIds(page().videoTracks[0], false));
        EXPECT_EQ(ids(overlayClips), liveIds(page().videoTracks[1], false));
        EXPECT_EQ(ids(overlayPhotos, PhotoListModel::IdRole), liveIds(page().videoTracks[1], true));
        EXPECT_TRUE(ModelTesterLog::failures().isEmpty()) << ModelTesterLog::failures().join('\n').toStdString();
    };
    check("opened");
    EXPECT_EQ(overlayClips.subLaneCount(), 3); // a, b and the photo overlap

    session->setSelectedClipId("m1");
    session->setPlayheadUs(3 * kSecond);
    ASSERT_TRUE(edit().splitAtPlayhead());
    check("split");
    EXPECT_EQ(mainClips.rowCount(), 4);

    // The last section: no overlay is anchored to it, so the linked delete leaves them alone.
    edit().removeClip("m2");
    check("delete main");
    edit().removeClip("b");
    check("delete overlay");
    EXPECT_EQ(overlayClips.subLaneCount(), 2);

    session->undo();
    check("undo delete overlay");
    session->undo();
    check("undo delete main");

    edit().pinVideoSliceLane("a", 4);
    check("move lanes");
    const int rowA = static_cast<int>(ids(overlayClips).indexOf("a"));
    EXPECT_EQ(overlayClips.index(rowA, 0).data(Roles::SubLaneIndexRole).toInt(), 4);
    EXPECT_EQ(overlayClips.subLaneCount(), 5);

    // A trim as the trim controller makes it: the slice changes in place, then a timing hint.
    page().videoTracks[1].items[0].displayDurationUs = kSecond / 2;
    emit session->clipChanged(session->currentPageId(), 0, -2, "ov1");
    check("trim");
    EXPECT_DOUBLE_EQ(overlayClips.index(0, 0).data(Roles::DurationMsRole).toDouble(), 500.0);
}

TEST_F(ClipListModelTest, RemovalRunsAreAnnouncedFromTheBottomUpThenTheRowsRefresh)
{
    open([](ProjectBuilder& b) {
        for (int i = 0; i < 6; ++i)
            b.overlay("o" + std::to_string(i), i * kSecond, kSecond);
    });
    ClipListModel model(session.get(), "ov1");
    const auto tester = watch(&model);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto& items = page().videoTracks[1].items;
    items.erase(items.begin() + 5);
    items.erase(items.begin() + 1, items.begin() + 3);
    emit session->clipRemoved(session->currentPageId(), 1, "ov1");

    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 5);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 5);
    EXPECT_EQ(removed.at(1).at(1).toInt(), 1);
    EXPECT_EQ(removed.at(1).at(2).toInt(), 2);
    const QList<int> syncRoles = { Roles::StartMsRole, Roles::DurationMsRole, Roles::InMsRole, Roles::OutMsRole,
        Roles::MediaBeginUsRole, Roles::MediaEndUsRole, Roles::SubLaneIndexRole, Roles::ConcurrentCountRole };
    const auto got = changes(changed);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, std::make_pair(1, 2));
    EXPECT_EQ(got[0].second, syncRoles);
    EXPECT_EQ(got[1].first, std::make_pair(0, 0));
    EXPECT_EQ(got[1].second, (QList<int> { Roles::SubLaneIndexRole, Roles::ConcurrentCountRole }));
    EXPECT_EQ(ids(model), QStringList({ "o0", "o3", "o4" }));
    EXPECT_TRUE(ModelTesterLog::failures().isEmpty());
}

TEST_F(ClipListModelTest, ASwapOfSurvivingRowsResetsTheModel)
{
    open([](ProjectBuilder& b) { b.overlay("x", 0, kSecond).overlay("y", kSecond, kSecond); });
    ClipListModel model(session.get(), "ov1");
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    auto& items = page().videoTracks[1].items;
    std::swap(items[0], items[1]);
    items.push_back(makeVideoSlice("z", 5 * kSecond, kSecond));
    emit session->clipInserted(session->currentPageId(), 2, "ov1");
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(ids(model), QStringList({ "y", "x", "z" }));
}

TEST_F(ClipListModelTest, RoleHintsRefreshTheirRolesOnEveryRow)
{
    open([](ProjectBuilder& b) { b.main({ kSecond, kSecond, kSecond }); });
    ClipListModel model(session.get());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    struct HintCase {
        int hint;
        int roleCount; // -1: no emission
    };
    for (const HintCase c :
        { HintCase { -1, 33 }, HintCase { -2, 15 }, HintCase { -3, -1 }, HintCase { 266, 1 }, HintCase { -7, 33 } }) {
        SCOPED_TRACE(c.hint);
        changed.clear();
        emit session->clipChanged(session->currentPageId(), 1, c.hint, "main");
        if (c.roleCount < 0) {
            EXPECT_EQ(changed.count(), 0);
            continue;
        }
        ASSERT_EQ(changed.count(), 1);
        const auto got = changes(changed);
        EXPECT_EQ(got[0].first, std::make_pair(0, 2)); // every row, whatever row the hint named
        EXPECT_EQ(got[0].second.size(), c.roleCount);
        EXPECT_FALSE(got[0].second.contains(Roles::CutoutGeneratingRole));
        if (c.hint >= 0) {
            EXPECT_EQ(got[0].second, QList<int> { c.hint });
        }
    }
}

TEST_F(ClipListModelTest, TrackFilterOfNotifications)
{
    open([](ProjectBuilder& b) {
        b.main({ kSecond });
        b.overlay("o", 0, kSecond);
    });
    ClipListModel mainModel(session.get());
    ClipListModel overlayModel(session.get(), "ov1");
    QSignalSpy mainChanged(&mainModel, &QAbstractItemModel::dataChanged);
    QSignalSpy overlayChanged(&overlayModel, &QAbstractItemModel::dataChanged);
    // A change without a track reaches every clip model.
    emit session->clipChanged(session->currentPageId(), 0, 266, QString());
    EXPECT_EQ(mainChanged.count(), 1);
    EXPECT_EQ(overlayChanged.count(), 1);
    // An insertion without a track reaches only the main-track model.
    page().videoTracks[1].items.push_back(makeVideoSlice("late", 3 * kSecond, kSecond));
    page().videoTracks[0].items.push_back(makeVideoSlice("m-late", kSecond, kSecond));
    emit session->clipInserted(session->currentPageId(), 1, QString());
    EXPECT_EQ(mainModel.rowCount(), 2);
    EXPECT_EQ(overlayModel.rowCount(), 1);
    // Selection refreshes one role on every row.
    mainChanged.clear();
    session->setSelectedClipId("m-late");
    ASSERT_EQ(mainChanged.count(), 1);
    EXPECT_EQ(changes(mainChanged)[0].second, QList<int> { Roles::SelectedRole });
    EXPECT_TRUE(mainModel.index(1, 0).data(Roles::SelectedRole).toBool());
    EXPECT_FALSE(mainModel.index(0, 0).data(Roles::SelectedRole).toBool());
}

TEST_F(ClipListModelTest, MainTrackHasNoSubLanesOverlaysArePacked)
{
    open([](ProjectBuilder& b) {
        VideoSlice over = makeVideoSlice("over", 0, 3 * kSecond);
        VideoSlice pinned = makeVideoSlice("pin", 0, kSecond);
        pinned.lanePinned = true;
        pinned.laneIndex = 2;
        b.mainSlice(makeVideoSlice("m", 0, 3 * kSecond)).mainSlice(over).mainSlice(pinned);
        b.overlay("A", 0, 10).overlay("B", 5, 10).overlay("C", 10, 10);
    });
    ClipListModel mainModel(session.get());
    EXPECT_EQ(mainModel.subLaneCount(), 1);
    EXPECT_EQ(ids(mainModel, Roles::SubLaneIndexRole), QStringList({ "0", "0", "2" }));
    EXPECT_EQ(ids(mainModel, Roles::ConcurrentCountRole), QStringList({ "1", "1", "1" }));
    ClipListModel overlay(session.get(), "ov1");
    EXPECT_EQ(overlay.subLaneCount(), 2);
    EXPECT_EQ(ids(overlay, Roles::SubLaneIndexRole), QStringList({ "0", "1", "0" }));
    EXPECT_EQ(ids(overlay, Roles::ConcurrentCountRole), QStringList({ "2", "2", "2" }));
}

TEST_F(ClipListModelTest, EdgeRowsAreValidRows)
{
    // A zero-length slice and a slice beyond the project's end are rows like any other; an empty
    // track and a missing track are empty models.
    open(
        [](ProjectBuilder& b) {
            b.main({ kSecond });
            b.overlay("zero", 0, 0).overlay("far", 3600 * kSecond, kSecond);
        },
        2);
    ClipListModel overlay(session.get(), "ov1");
    const auto tester = watch(&overlay);
    EXPECT_EQ(ids(overlay), QStringList({ "zero", "far" }));
    EXPECT_DOUBLE_EQ(overlay.index(1, 0).data(Roles::StartMsRole).toDouble(), 3600000.0);
    ClipListModel empty(session.get(), "ov2");
    EXPECT_TRUE(empty.isEmpty());
    ClipListModel missing(session.get(), "nope");
    EXPECT_EQ(missing.rowCount(), 0);
    EXPECT_EQ(missing.subLaneCount(), 1);
    EXPECT_TRUE(ModelTesterLog::failures().isEmpty());
}

TEST_F(ClipListModelTest, SliceRoleValues)
{
    open([](ProjectBuilder& b) {
        VideoSlice s = makeVideoSlice("s", 1500, 5 * kSecond);
        s.beginUs = 0;
        s.endUs = 20 * kSecond;
        s.mediaInfo.durationUs = 30 * kSecond;
        s.mSpeed = 2.0;
        s.aiEffectInfo = AiEffectInfo {};
        s.aiEffectInfo->localStart = 0.5;
        s.voiceChangeParams = VoiceChangeParams { "v1", "/tmp/v.wav", 0, 20 * kSecond, "Robot" };
        s.mediaInfo.type = media_type::Mosaic;
        b.mainSlice(s);
    });
    ClipListModel model(session.get());
    const QModelIndex i = model.index(0, 0);
    EXPECT_DOUBLE_EQ(i.data(Roles::StartMsRole).toDouble(), 1.5);
    EXPECT_EQ(i.data(Roles::MediaBeginUsRole).toLongLong(), 0);
    EXPECT_EQ(i.data(Roles::MediaEndUsRole).toLongLong(), 10 * kSecond);
    EXPECT_EQ(i.data(Roles::MediaTypeRole).toString(), "Mosaic");
    EXPECT_TRUE(i.data(Roles::IsMosaicRole).toBool());
    EXPECT_FALSE(i.data(Roles::IsBlankRole).toBool());
    EXPECT_DOUBLE_EQ(i.data(Roles::FxLocalStartMsRole).toDouble(), 500.0);
    EXPECT_DOUBLE_EQ(i.data(Roles::FxLengthMsRole).toDouble(), 5000.0); // length 0: the whole slice
    EXPECT_EQ(i.data(Roles::VoiceSwitchNameRole).toString(), "Robot");
    EXPECT_FALSE(i.data(Roles::CutoutGeneratingRole).toBool());
    EXPECT_FALSE(model.index(0, 0).data(Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.index(0, 0).data(Roles::IdRole + 6).isValid()); // 263 is not a role
    EXPECT_EQ(model.roleNames().size(), 34);

    // Linear source times for a constant speed; a fraction beyond 1 is not clamped.
    EXPECT_EQ(model.sourceUsAtDisplayFraction("s", 0.5), 10 * kSecond);
    EXPECT_EQ(model.sourceUsAtDisplayFraction("s", 1.5), 30 * kSecond);
    EXPECT_EQ(model.sourceUsAtDisplayFraction("missing", 0.5), 0);
}

TEST(ClipListModelWithoutSession, IsEmptyAndInert)
{
    ClipListModel model;
    PhotoListModel photos;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(model.subLaneCount(), 1);
    EXPECT_EQ(model.sourceUsAtDisplayFraction("x", 0.5), 0);
    EXPECT_FALSE(model.data(model.index(0, 0), ClipListModel::IdRole).isValid());
    EXPECT_EQ(photos.rowCount(), 0);
    EXPECT_EQ(photos.subLaneCount(), 1);
}

TEST(SliceWindows, ClampAndPlayedWindow)
{
    struct ClampCase {
        std::int64_t b, e, d, wantB, wantE;
    };
    for (const ClampCase c : { ClampCase { 12 * kSecond, 15 * kSecond, 10 * kSecond, 7 * kSecond, 10 * kSecond },
             ClampCase { 12 * kSecond, 25 * kSecond, 10 * kSecond, 10 * kSecond - 1, 10 * kSecond },
             ClampCase { 5, 9, 0, 5, 9 }, ClampCase { 2, 1, 10, 2, 10 }, ClampCase { 2, 50, 10, 2, 10 } }) {
        const auto [b, e] = clampSourceWindow(c.b, c.e, c.d);
        EXPECT_EQ(b, c.wantB) << c.b << " " << c.e << " " << c.d;
        EXPECT_EQ(e, c.wantE) << c.b << " " << c.e << " " << c.d;
    }
    VideoSlice s = makeVideoSlice("s", 0, 5 * kSecond);
    s.endUs = 20 * kSecond;
    s.mediaInfo.durationUs = 30 * kSecond;
    s.mSpeed = 2.0;
    using Window = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(playedSourceWindow(s), Window(0, 10 * kSecond));
    s.isReverse = true;
    EXPECT_EQ(playedSourceWindow(s), Window(10 * kSecond, 20 * kSecond));
    s.isReverse = false;
    s.endUs = 10 * kSecond + 1000; // only 1 ms longer than played: stays whole
    EXPECT_EQ(playedSourceWindow(s), Window(0, 10 * kSecond + 1000));
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// The recorder has teeth: a model whose count grows before it announces the insertion (what a
// model reading the live track in rowCount would do) is reported.
class EagerModel : public QAbstractListModel {
public:
    int rows = 1;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void insertEagerly()
    {
        ++rows;
        beginInsertRows(QModelIndex(), 0, 0);
        endInsertRows();
    }
};

TEST(ModelTesterLog, ReportsARowCountThatChangedBeforeTheAnnouncement)
{
    ModelTesterLog log;
    EagerModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.insertEagerly();
    EXPECT_FALSE(ModelTesterLog::failures().isEmpty());
}

} // namespace
} // namespace kx::test

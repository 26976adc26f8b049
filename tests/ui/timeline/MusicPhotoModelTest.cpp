// The music and photo list models over a real session: fades, durations and beat markers written
// by the beat store, single-row announcements under the model tester, thumbnail versions, the
// elements flag and the deferred reset after a burst of removals.
#include "TimelineFixture.h"

#include "core/audio/beats/BeatStore.h"
#include "ui/timeline/models/MusicListModel.h"
#include "ui/timeline/models/PhotoListModel.h"

namespace kx::test {
namespace {

using M = MusicListModel;
using P = PhotoListModel;

class MusicPhotoModelTest : public TimelineTest { };

TEST_F(MusicPhotoModelTest, MusicRolesAndBeatsFromTheBeatStore)
{
    open([](ProjectBuilder& b) {
        MusicItem m = makeMusicItem("song", 0, 2500700);
        m.beginUs = 1500000;
        m.sliceDurationUs = 1500000;
        m.hasFadeIn = true;
        m.fadeInDurationUs = 1999;
        m.hasFadeOut = false;
        m.fadeOutDurationUs = 700000;
        b.page().audioTracks[0].items.push_back(m);
        b.music("long", 0, 2500700);
    });
    BeatStore* store = session->beatStore();
    ASSERT_NE(store, nullptr);
    store->setProjectDir(project().directory());
    MusicListModel model(session.get());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    const QModelIndex song = model.index(0, 0);
    EXPECT_EQ(song.data(M::FadeInMsRole).toLongLong(), 1);
    EXPECT_EQ(song.data(M::FadeOutMsRole).toLongLong(), 0);
    EXPECT_EQ(model.index(1, 0).data(M::DurationMsRole).toLongLong(), 2500); // truncated integer
    EXPECT_TRUE(song.data(M::BeatsMsRole).toList().isEmpty()); // no beat file yet

    beats::BeatFile record;
    record.manual = { 1.0, 1.5, 2.0, 3.0 }; // 3.0 s is the window's end: left out
    ASSERT_TRUE(store->saveDraft("/media/song.mp3", record));
    ASSERT_EQ(changed.count(), 1); // only the row of that file, only its beats
    EXPECT_EQ(changes(changed)[0].first, std::make_pair(0, 0));
    EXPECT_EQ(changes(changed)[0].second, QList<int> { M::BeatsMsRole });
    EXPECT_EQ(song.data(M::BeatsMsRole).toList(), QVariantList({ 0.0, 500.0 }));
}

TEST_F(MusicPhotoModelTest, MusicRowsFollowEditsUnderTheModelTester)
{
    open([](ProjectBuilder& b) {
        b.music("a", 0, 3 * kSecond).music("b", kSecond, 3 * kSecond).music("c", kSecond / 2, kSecond);
    });
    MusicListModel model(session.get());
    const auto tester = watch(&model);
    auto check = [&](const char* step, QStringList want) {
        SCOPED_TRACE(step);
        QStringList got;
        for (int r = 0; r < model.rowCount(); ++r)
            got.push_back(model.index(r, 0).data(M::IdRole).toString());
        EXPECT_EQ(got, want);
        EXPECT_TRUE(ModelTesterLog::failures().isEmpty()) << ModelTesterLog::failures().join('\n').toStdString();
    };
    EXPECT_EQ(model.subLaneCount(), 3);
    edit().removeClip("b");
    check("delete", { "a", "c" });
    EXPECT_EQ(model.subLaneCount(), 2);
    session->undo();
    check("undo", { "a", "b", "c" });
    session->setSelectedClipId("a");
    session->setPlayheadUs(kSecond / 2);
    ASSERT_TRUE(edit().splitAtPlayhead());
    spin();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(ModelTesterLog::failures().isEmpty()) << ModelTesterLog::failures().join('\n').toStdString();

    // A change with an out-of-range row refreshes every row with all roles; lanes follow.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    emit session->musicChanged(session->currentPageId(), -1, "a1");
    const auto got = changes(changed);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, std::make_pair(0, 3));
    EXPECT_TRUE(got[0].second.isEmpty());
    EXPECT_EQ(got[1].second, (QList<int> { M::SubLaneIndexRole, M::ConcurrentCountRole }));
}

TEST_F(MusicPhotoModelTest, PhotoThumbPathsElementsAndDeferredRemoval)
{
    open([](ProjectBuilder& b) {
        VideoSlice p1 = makePhotoSlice("p1", 0, 2500700);
        p1.mediaInfo.imagePreviewPath = "/thumbs/p1.png";
        VideoSlice p2 = makePhotoSlice("p2", kSecond, kSecond);
        p2.mediaInfo.originalFileName = "0123456789abcdef0123456789ABCDEF.png";
        VideoSlice p3 = makePhotoSlice("p3", 0, kSecond);
        p3.mediaInfo.originalFileName = "0123456789abcdef0123456789abcdeg.png"; // 'g' is not hex
        VideoSlice p4 = makePhotoSlice("p4", 0, kSecond);
        p4.mediaInfo.originalFileName = "0123456789abcdef0123456789abcde.png"; // 31 digits
        b.page().videoTracks[1].items = { p1, makeVideoSlice("v", 0, kSecond), p2, p3, p4 };
    });
    PhotoListModel model(session.get(), "ov1");
    const auto tester = watch(&model);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_DOUBLE_EQ(model.index(0, 0).data(P::DurationMsRole).toDouble(), 2500.7);
    EXPECT_EQ(model.index(0, 0).data(P::ThumbPathRole).toString(), "/thumbs/p1.png?v=0");
    EXPECT_EQ(model.index(1, 0).data(P::ThumbPathRole).toString(), "");
    EXPECT_FALSE(model.index(0, 0).data(P::ThumbVersionRole).isValid());
    EXPECT_EQ(model.roleNames().size(), 14);
    struct ElementCase {
        int row;
        bool element;
    };
    for (const ElementCase c :
        { ElementCase { 0, false }, ElementCase { 1, true }, ElementCase { 2, false }, ElementCase { 3, false } })
        EXPECT_EQ(model.index(c.row, 0).data(P::IsElementRole).toBool(), c.element) << c.row;

    // Refresh hint -1 with the slice's position in the track bumps that slice's version; row -1
    // bumps every slice of the track.
    emit session->clipChanged(session->currentPageId(), 0, -1, "ov1");
    EXPECT_EQ(model.index(0, 0).data(P::ThumbPathRole).toString(), "/thumbs/p1.png?v=1");
    emit session->clipChanged(session->currentPageId(), -1, -1, "ov1");
    EXPECT_EQ(model.index(0, 0).data(P::ThumbPathRole).toString(), "/thumbs/p1.png?v=2");

    // Three removals in one event-loop turn: one reset, after the turn.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy emptied(&model, &PhotoListModel::isEmptyChanged);
    for (const char* uuid : { "p2", "p3", "p4" })
        edit().removeClip(uuid);
    EXPECT_EQ(reset.count(), 0);
    spin();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    // Removing the last photo tells views the model is empty now.
    edit().removeClip("p1");
    spin();
    EXPECT_TRUE(model.isEmpty());
    EXPECT_GE(emptied.count(), 1);
    // Inserting into the empty model announces it is no longer empty.
    emptied.clear();
    session->undo();
    spin();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(emptied.count(), 1);
    EXPECT_TRUE(ModelTesterLog::failures().isEmpty()) << ModelTesterLog::failures().join('\n').toStdString();
}

TEST(MusicModelWithoutSession, IsEmpty)
{
    MusicListModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.subLaneCount(), 1);
}

} // namespace
} // namespace kx::test

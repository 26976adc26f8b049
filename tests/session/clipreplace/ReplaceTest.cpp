// Replacing a slice's media in place over a real session and project folder: source windows,
// the Pro-mode length rule, ripples, kind changes, the masked-slice crop, what stays untouched,
// replace from the cursor with its tail, and a reversed slice's new bake.
#include "../import/ImportFixture.h"

#include "reverse/ReverseManager.h"
#include "session/ClipEditController.h"
#include "session/EffectsController.h"
#include "session/SessionReverseJobs.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

namespace kx::test {
namespace {

class ReplaceTest : public ImportTest {
protected:
    ClipEditController& edit() { return *session->clipEditController(); }
    VideoSlice& at(const std::string& uuid) { return *session->findSlice(uuid); }
    static QString video(double seconds, int w = 160, int h = 96) { return q(clip(seconds, 0, w, h)); }
    std::size_t assetCount()
    {
        std::size_t n = 0;
        if (std::filesystem::exists(assetDir()))
            for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(assetDir()))
                ++n;
        return n;
    }
};

TEST_F(ReplaceTest, ProModeWithoutAutoRippleRefusesAShorterVideoOnTheMainTrackOnly)
{
    const QString four = video(4.0);
    struct Case {
        const char* name;
        MainTrackPolicy policy;
        const char* target;
        bool accepted;
        std::int64_t followerStart; // where m1 (after the 8 s m0) ends up
    };
    const Case cases[] = {
        { "pro, auto-ripple off, main", MainTrackPolicy::ProManual, "m0", false, 8 * kSecond },
        { "pro, auto-ripple off, overlay", MainTrackPolicy::ProManual, "ov", true, 8 * kSecond },
        { "quick mode, main", MainTrackPolicy::Quick, "m0", true, 4 * kSecond },
        { "pro, auto-ripple on, main", MainTrackPolicy::ProAutoRipple, "m0", true, 4 * kSecond },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(
            [](ProjectBuilder& b) {
                b.main({ 8 * kSecond, 2 * kSecond }).overlay("ov", kSecond, 8 * kSecond);
            },
            c.policy);
        const TrackSnapshot before(page());
        const std::size_t assets = assetCount();
        QSignalSpy tooShort(session.get(), &EditorSession::mainTrackReplaceTooShort);
        LogCapture log;
        EXPECT_EQ(edit().replaceClip(QString::fromLatin1(c.target), four), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(tooShort.count(), 1);
            EXPECT_TRUE(log.contains("is shorter than the clip (8000000us) and Auto-Ripple is off"));
            EXPECT_EQ(TrackSnapshot(page()), before);
            EXPECT_EQ(assetCount(), assets); // nothing imported
            EXPECT_FALSE(stack().canUndo());
        } else {
            EXPECT_EQ(tooShort.count(), 0);
            EXPECT_NEAR(static_cast<double>(at(c.target).displayDurationUs), 4.0 * kSecond, 50000.0);
            EXPECT_EQ(at(c.target).mediaInfo.imageWidth, 160);
            EXPECT_NEAR(static_cast<double>(at("m1").startTimeUs), static_cast<double>(c.followerStart), 50000.0);
            EXPECT_EQ(stack().undoText(), "Replace Clip");
            EXPECT_EQ(session->selectedClipId(), QString::fromLatin1(c.target));
            stack().undo();
            EXPECT_EQ(TrackSnapshot(page()), before);
            stack().redo();
            EXPECT_NEAR(static_cast<double>(at("m1").startTimeUs), static_cast<double>(c.followerStart), 50000.0);
        }
        session->closeProject();
    }
}

TEST_F(ReplaceTest, SourceWindowsAreClampedIntoTheNewFile)
{
    const QString twenty = video(20.0);
    const QString thirty = video(30.0);
    struct Case {
        const char* name;
        QString file;
        std::int64_t in;
        std::int64_t len;
        std::int64_t begin; // -1: checked as "up to the end of the file"
        std::int64_t end;
        std::int64_t display;
    };
    const Case cases[] = {
        { "no trim", twenty, 0, 0, 0, 0, 5 * kSecond },
        { "from 3 s", twenty, 3 * kSecond, 0, 3 * kSecond, 8 * kSecond, 5 * kSecond },
        { "negative start", twenty, -kSecond, 0, 0, 0, 5 * kSecond },
        { "start past the file", twenty, 19 * kSecond, 0, -1, -1, 5 * kSecond },
        { "a 6 s window on a 5 s slice", thirty, kSecond, 6 * kSecond, kSecond, 7 * kSecond, 5 * kSecond },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open([](ProjectBuilder& b) { b.main({ 5 * kSecond }); });
        ASSERT_TRUE(edit().replaceClip(QStringLiteral("m0"), c.file, c.in, c.len));
        const VideoSlice& s = at("m0");
        EXPECT_EQ(s.displayDurationUs, c.display);
        EXPECT_EQ(s.durationUsWithSpeed, c.display);
        if (c.begin >= 0) {
            EXPECT_EQ(s.beginUs, c.begin);
            EXPECT_EQ(s.endUs, c.end);
        } else {
            EXPECT_EQ(s.endUs, s.mediaInfo.durationUs); // pulled back to end at the file's end
            EXPECT_EQ(s.endUs - s.beginUs, 5 * kSecond);
        }
        EXPECT_EQ(s.mediaInfo.originalFileName, std::filesystem::path(c.file.toStdString()).filename().string());
        EXPECT_EQ(std::filesystem::path(s.mediaInfo.imagePath).parent_path(), assetDir());
        EXPECT_GT(s.mediaInfo.creationDateMs, 0);
        session->closeProject();
    }
}

TEST_F(ReplaceTest, KindChangesLookAndEffectsAreKept)
{
    open([](ProjectBuilder& b) { b.main({ 5 * kSecond, 2 * kSecond }); });
    VideoSlice& m0 = at("m0");
    m0.mediaInfo.imageWidth = 1920;
    m0.mediaInfo.imageHeight = 1080;
    m0.volume = 0.4;
    m0.opacity = 0.7;
    m0.transform.scale = 1.3;
    m0.transform.posXNorm = 0.3;
    m0.fadeInIntervalUs = 400000;
    m0.keyframeContext.keyframeArray.resize(2);
    m0.keyframeContext.keyframeArray[1].timeOffsetUs = kSecond;
    m0.filter = FilterState {};
    m0.transition.intervalUs = 300000;
    const VideoSlice look = m0;

    // A photo replacing a video keeps the length and changes the kind (the tracks are told).
    QSignalSpy tracksChanged(session.get(), &EditorSession::videoTracksChanged);
    ASSERT_TRUE(edit().replaceClip(QStringLiteral("m0"), q(makeImage(120, 80, "jpg"))));
    EXPECT_EQ(at("m0").mediaInfo.type, media_type::Photo);
    EXPECT_EQ(at("m0").displayDurationUs, 5 * kSecond);
    EXPECT_EQ(at("m0").beginUs, 0);
    EXPECT_EQ(at("m0").endUs, 0);
    EXPECT_FALSE(at("m0").mediaInfo.imagePreviewPath.empty());
    EXPECT_GE(tracksChanged.count(), 1);

    // Everything but the media fields is as it was.
    VideoSlice expected = look;
    const VideoSlice& now = at("m0");
    expected.mediaInfo = now.mediaInfo;
    expected.beginUs = now.beginUs;
    expected.endUs = now.endUs;
    expected.displayDurationUs = now.displayDurationUs;
    expected.durationUsWithSpeed = now.durationUsWithSpeed;
    expected.rotation = now.rotation;
    expected.reverseInfo = now.reverseInfo;
    EXPECT_TRUE(now == expected);

    // A video replacing a video does not announce a kind change.
    ASSERT_TRUE(edit().replaceClip(QStringLiteral("m1"), video(3.0)));
    tracksChanged.clear();
    stack().undo();
    EXPECT_EQ(tracksChanged.count(), 0);
    stack().undo();
    EXPECT_TRUE(at("m0") == look);
}

TEST_F(ReplaceTest, AMaskedSliceIsCoverCroppedToItsOldFrame)
{
    open([](ProjectBuilder& b) { b.main({ 5 * kSecond }); });
    VideoSlice& m0 = at("m0");
    m0.mediaInfo.imageWidth = 1920;
    m0.mediaInfo.imageHeight = 1080;
    m0.mask.type = 1; // a rectangle
    const CropRectF oldCrop = m0.mCropRectF;
    ASSERT_TRUE(edit().replaceClip(QStringLiteral("m0"), q(clip(6.0, 0, 90, 160))));
    const CropRectF& c = at("m0").mCropRectF;
    const double v = (9.0 / 16.0) / (16.0 / 9.0); // 0.31640625
    EXPECT_NEAR(c.left, 0.0, 1e-9);
    EXPECT_NEAR(c.right, 1.0, 1e-9);
    EXPECT_NEAR(c.bottom - c.top, v, 1e-9);
    EXPECT_NEAR(c.top, (1.0 - v) / 2.0, 1e-9);
    EXPECT_EQ(c.angle, 0.0);
    stack().undo();
    EXPECT_EQ(at("m0").mCropRectF, oldCrop);
}

TEST_F(ReplaceTest, ReplaceFromTheCursorKeepsTheOldMediaBehindTheNewOne)
{
    const QString two = video(2.0);
    for (const double speed : { 1.0, 2.0 }) {
        SCOPED_TRACE(speed);
        open([&](ProjectBuilder& b) {
            b.main({ 10 * kSecond, 2 * kSecond });
            b.page().videoTracks[0].items[0].mSpeed = speed;
            b.page().videoTracks[0].items[0].endUs = static_cast<std::int64_t>(10 * kSecond * speed);
        });
        const TrackSnapshot before(page());
        session->setPlayheadUs(4 * kSecond);
        ASSERT_TRUE(edit().replaceFromCursorSplit(QStringLiteral("m0"), two));
        const auto layout = mainLayout();
        ASSERT_EQ(layout.size(), 4u);
        // Left [0,4), the new video [4,6), the old media's tail [6,10), m1 unmoved at 10 s.
        EXPECT_EQ(std::get<1>(layout[1]), 4 * kSecond);
        EXPECT_NEAR(static_cast<double>(std::get<2>(layout[1])), 2.0 * kSecond, 50000.0);
        const VideoSlice* right = slice(QString::fromStdString(std::get<0>(layout[1])));
        const VideoSlice* tail = slice(QString::fromStdString(std::get<0>(layout[2])));
        ASSERT_TRUE(right && tail);
        EXPECT_EQ(tail->startTimeUs, right->startTimeUs + right->displayDurationUs);
        EXPECT_EQ(tail->startTimeUs + tail->displayDurationUs, 10 * kSecond);
        // The right half began at 4 s x speed in the old media; the tail skips what the new one covers.
        EXPECT_EQ(tail->beginUs,
            static_cast<std::int64_t>(4 * kSecond * speed)
                + static_cast<std::int64_t>(static_cast<double>(right->displayDurationUs) * speed));
        EXPECT_EQ(std::get<0>(layout[3]), "m1");
        EXPECT_EQ(std::get<1>(layout[3]), 10 * kSecond);
        EXPECT_EQ(session->selectedClipId().toStdString(), right->uuid);
        EXPECT_EQ(stack().undoCount(), 1u);
        EXPECT_EQ(stack().undoText(), "Replace from Cursor");
        stack().undo();
        EXPECT_EQ(TrackSnapshot(page()), before);
        session->closeProject();
    }
}

TEST_F(ReplaceTest, ReplaceFromTheCursorAtTheEdgesAndOnAGap)
{
    const QString two = video(2.0);
    open([](ProjectBuilder& b) { b.main({ 3 * kSecond }).gap("g0", 3 * kSecond).main({ 2 * kSecond }); },
        MainTrackPolicy::ProAutoRipple);
    session->setPlayheadUs(3 * kSecond);
    EXPECT_FALSE(edit().replaceFromCursorSplit(QStringLiteral("m0"), two)); // on its end
    session->setPlayheadUs(0);
    ASSERT_TRUE(edit().replaceFromCursorSplit(QStringLiteral("m0"), two)); // on its start: a whole replace
    EXPECT_EQ(stack().undoText(), "Replace Clip");
    EXPECT_NEAR(static_cast<double>(at("m0").displayDurationUs), 2.0 * kSecond, 50000.0);
    stack().undo();

    // On a Gap the file goes in at the cursor instead.
    session->setPlayheadUs(3500 * 1000);
    ASSERT_TRUE(edit().replaceFromCursorSplit(QStringLiteral("g0"), q(makeImage(40, 40, "png"))));
    ASSERT_TRUE(waitIdle());
    bool photoInGap = false;
    for (const auto& e : mainLayout())
        if (const VideoSlice* s = slice(QString::fromStdString(std::get<0>(e))))
            photoInGap = photoInGap || (s->mediaInfo.type == media_type::Photo && s->startTimeUs >= 3 * kSecond);
    EXPECT_TRUE(photoInGap);
    EXPECT_FALSE(edit().replaceFromCursorSplit(QStringLiteral("nope"), two));
}

TEST_F(ReplaceTest, AReversedSliceQueuesTheBakeOfItsNewMedia)
{
    open([](ProjectBuilder& b) { b.main({ 3 * kSecond }); });
    at("m0").isReverse = true;
    ASSERT_TRUE(session->effectsController()->reverseJobs()->wireForOpenProject());
    ASSERT_TRUE(session->reverseManager()->isRunning());
    ASSERT_TRUE(edit().replaceClip(QStringLiteral("m0"), video(2.0)));
    const std::string copied = at("m0").mediaInfo.imagePath;
    EXPECT_FALSE(at("m0").reverseInfo.valid);
    EXPECT_TRUE(session->reverseManager()->lookupByOriginalPath(copied).has_value());
}

} // namespace
} // namespace kx::test

// Inserting files next to or into a slice (before, after, at the cursor, batches), dropping one
// over a slice as an overlay, and the preview's drop questions, over a real session and importer.
#include "../import/ImportFixture.h"

#include "session/ClipEditController.h"
#include "session/DropDestinations.h"

#include <QImage>
#include <QSignalSpy>

#include <functional>
#include <set>

namespace kx::test {
namespace {

constexpr std::int64_t kMs = 1000;
using Flags = std::array<int, 6>;

Flags flagsOf(const DropAvailability& a)
{
    Flags f {};
    for (std::size_t i = 0; i < a.size(); ++i)
        f[i] = a[i] ? 1 : 0;
    return f;
}

TEST(ComputeDropDestinations, MainGapClipAndOverlayRules)
{
    struct Case {
        const char* name;
        bool main;
        std::int64_t p, s, e, prevEnd, nextStart;
        int files;
        bool gap;
        Flags expected; // before, after, cursor, over, replace, replace from cursor
    };
    constexpr std::int64_t none = kNoPreviousEndUs;
    constexpr std::int64_t open = kNoNextStartUs;
    const Case cases[] = {
        { "main gap, inside, one file", true, 2000 * kMs, 1000 * kMs, 3000 * kMs, none, open, 1, true,
            { 1, 1, 1, 1, 1, 1 } },
        { "main gap, outside, two files", true, 4000 * kMs, 1000 * kMs, 3000 * kMs, none, open, 2, true,
            { 1, 1, 1, 1, 0, 0 } },
        { "main clip, clear inside", true, 2000 * kMs, 1000 * kMs, 3000 * kMs, none, open, 1, false,
            { 1, 1, 1, 1, 1, 1 } },
        { "main clip, 30 ms after its start", true, 1030 * kMs, 1000 * kMs, 3000 * kMs, none, open, 1, false,
            { 1, 1, 0, 1, 1, 0 } },
        { "main clip, two files near its start", true, 1030 * kMs, 1000 * kMs, 3000 * kMs, none, open, 2, false,
            { 1, 1, 0, 1, 0, 0 } },
        { "main clip, playhead on its end", true, 3000 * kMs, 1000 * kMs, 3000 * kMs, none, open, 1, false,
            { 1, 1, 1, 1, 0, 0 } },
        { "overlay of 40 ms", false, 1010 * kMs, 1000 * kMs, 1040 * kMs, none, open, 1, false, { 1, 1, 0, 1, 0, 0 } },
        { "overlay 20 ms after the previous", false, 2000 * kMs, 1000 * kMs, 3000 * kMs, 980 * kMs, open, 1, false,
            { 0, 1, 1, 1, 1, 1 } },
        { "overlay 30 ms before the next", false, 2000 * kMs, 1000 * kMs, 3000 * kMs, none, 3030 * kMs, 1, false,
            { 1, 0, 0, 1, 1, 1 } },
        { "overlay 20 ms after time 0", false, 500 * kMs, 20 * kMs, 3000 * kMs, none, open, 1, false,
            { 0, 1, 1, 1, 1, 1 } },
        { "overlay, playhead outside, two files", false, 5000 * kMs, 1000 * kMs, 3000 * kMs, none, open, 2, false,
            { 1, 1, 0, 1, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flagsOf(computeDropDestinations(c.main, c.p, c.s, c.e, c.prevEnd, c.nextStart, c.files, c.gap)),
            c.expected);
    }
}

class InsertDropTest : public ImportTest {
protected:
    ClipEditController& edit() { return *session->clipEditController(); }
    void SetUp() override { prefs->setDefaultPhotoDurationSec(5.0); }

    QString photo(int w = 64, int h = 48) { return q(makeImage(w, h, "png")); }
    void setPlayhead(std::int64_t us) { session->setPlayheadUs(us); }

    // (start, length) of the overlay slices of ov1 on lane 0 other than those named.
    std::vector<std::pair<std::int64_t, std::int64_t>> overlaySpans()
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        for (const VideoSlice& s : page().videoTracks[1].items)
            out.emplace_back(s.startTimeUs, s.displayDurationUs);
        std::sort(out.begin(), out.end());
        return out;
    }
    const VideoSlice* newSliceOn(std::size_t track, const std::set<std::string>& known)
    {
        for (const VideoSlice& s : page().videoTracks[track].items)
            if (!known.count(s.uuid))
                return &s;
        return nullptr;
    }
    static void noOverlapOnLanes(const VideoTrack& t)
    {
        for (std::size_t i = 0; i < t.items.size(); ++i)
            for (std::size_t j = i + 1; j < t.items.size(); ++j) {
                const VideoSlice& a = t.items[i];
                const VideoSlice& b = t.items[j];
                if (a.laneIndex != b.laneIndex)
                    continue;
                EXPECT_TRUE(a.startTimeUs + a.displayDurationUs <= b.startTimeUs
                    || b.startTimeUs + b.displayDurationUs <= a.startTimeUs)
                    << a.uuid << " overlaps " << b.uuid;
            }
    }
};

TEST_F(InsertDropTest, InsertBeforeAnOverlayFillsTheFreeStretchBeforeIt)
{
    struct Case {
        const char* name;
        std::int64_t targetStart;
        std::int64_t previousEnd; // 0: nothing before it on its lane
        std::int64_t expectedStart;
        std::int64_t expectedLength;
    };
    const Case cases[] = {
        { "a slice ends 3 s before", 10 * kSecond, 7 * kSecond, 7 * kSecond, 3 * kSecond },
        { "empty lane before", 10 * kSecond, 0, 5 * kSecond, 5 * kSecond },
        { "2 s from the start", 2 * kSecond, 0, 0, 2 * kSecond },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open([&](ProjectBuilder& b) {
            b.main({ 20 * kSecond }).overlay("target", c.targetStart, 2 * kSecond);
            if (c.previousEnd > 0)
                b.overlay("before", c.previousEnd - kSecond, kSecond);
        });
        std::set<std::string> known { "target", "before" };
        ASSERT_TRUE(edit().insertBeforeClip(QStringLiteral("target"), photo()));
        const VideoSlice* added = newSliceOn(1, known);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->startTimeUs, c.expectedStart);
        EXPECT_EQ(added->displayDurationUs, c.expectedLength);
        EXPECT_EQ(added->laneIndex, 0);
        noOverlapOnLanes(page().videoTracks[1]);
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(stack().canUndo());
        stack().undo();
        EXPECT_EQ(newSliceOn(1, known), nullptr);
        stack().redo();
        ASSERT_NE(newSliceOn(1, known), nullptr);
        EXPECT_EQ(newSliceOn(1, known)->startTimeUs, c.expectedStart);
        session->closeProject();
    }
}

TEST_F(InsertDropTest, InsertAfterAnOverlayCapsAVideoOnceItsLengthIsKnown)
{
    const QString video = q(clip(5.0));
    for (const bool nextSlice : { true, false }) {
        SCOPED_TRACE(nextSlice ? "next slice at 12 s" : "nothing after it");
        open([&](ProjectBuilder& b) {
            b.main({ 30 * kSecond }).overlay("target", 8 * kSecond, 2 * kSecond);
            if (nextSlice)
                b.overlay("next", 12 * kSecond, kSecond);
        });
        ASSERT_TRUE(edit().insertAfterClip(QStringLiteral("target"), video));
        ASSERT_TRUE(waitIdle());
        const VideoSlice* added = newSliceOn(1, { "target", "next" });
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->startTimeUs, 10 * kSecond);
        if (nextSlice)
            EXPECT_EQ(added->displayDurationUs, 2 * kSecond);
        else
            EXPECT_NEAR(static_cast<double>(added->displayDurationUs), 5.0 * kSecond, 60000.0);
        noOverlapOnLanes(page().videoTracks[1]);
        session->closeProject();
    }
}

TEST_F(InsertDropTest, InsertAtTheCursorSplitsTheMainSliceInOneUndoStep)
{
    open([](ProjectBuilder& b) { b.main({ 4 * kSecond, 2 * kSecond }); });
    const TrackSnapshot before(page());
    setPlayhead(1 * kSecond);
    ASSERT_TRUE(edit().insertAtCursorSplit(QStringLiteral("m0"), photo()));
    ASSERT_TRUE(waitIdle());
    // m0's left piece [0,1), the photo [1,6), m0's right piece [6,9), m1 [9,11).
    const auto layout = mainLayout();
    ASSERT_EQ(layout.size(), 4u);
    EXPECT_EQ(std::get<1>(layout[1]), 1 * kSecond);
    EXPECT_EQ(std::get<2>(layout[1]), 5 * kSecond);
    EXPECT_EQ(std::get<1>(layout[2]), 6 * kSecond);
    EXPECT_EQ(std::get<1>(layout[3]), 9 * kSecond);
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Insert at Cursor");
    stack().undo();
    EXPECT_EQ(TrackSnapshot(page()), before);
    stack().redo();
    EXPECT_EQ(mainLayout(), layout);

    // A video: the step is complete only once its import has finished.
    session->closeProject();
    open([](ProjectBuilder& b) { b.main({ 4 * kSecond }); });
    const TrackSnapshot before2(page());
    setPlayhead(1 * kSecond);
    ASSERT_TRUE(edit().insertAtCursorSplit(QStringLiteral("m0"), q(clip(1.0))));
    EXPECT_TRUE(stack().hasOpenMacro());
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(stack().hasOpenMacro());
    EXPECT_EQ(stack().undoCount(), 1u);
    ASSERT_EQ(mainLayout().size(), 3u);
    stack().undo();
    EXPECT_EQ(TrackSnapshot(page()), before2);
}

TEST_F(InsertDropTest, InsertAtTheCursorOnASliceEdgeDoesNotSplit)
{
    struct Case {
        const char* name;
        std::int64_t playhead;
        std::int64_t expectedStart;
    };
    const Case cases[] = {
        { "on its start", 2 * kSecond, 2 * kSecond },
        { "on its end", 5 * kSecond, 5 * kSecond },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 3 * kSecond, 2 * kSecond }); });
        setPlayhead(c.playhead);
        ASSERT_TRUE(edit().insertAtCursorSplit(QStringLiteral("m1"), photo()));
        ASSERT_TRUE(waitIdle());
        const auto layout = mainLayout();
        ASSERT_EQ(layout.size(), 4u); // nothing was split
        const auto added = std::find_if(layout.begin(), layout.end(),
            [](const auto& e) { return std::get<0>(e) != "m0" && std::get<0>(e) != "m1" && std::get<0>(e) != "m2"; });
        ASSERT_NE(added, layout.end());
        EXPECT_EQ(std::get<1>(*added), c.expectedStart);
        session->closeProject();
    }
}

TEST_F(InsertDropTest, InsertAtTheCursorOnAnOverlayIsCappedAndMovesTheRightHalf)
{
    open([](ProjectBuilder& b) {
        b.main({ 20 * kSecond }).overlay("target", 4 * kSecond, 6 * kSecond).overlay("next", 11 * kSecond, kSecond);
    });
    prefs->setDefaultPhotoDurationSec(3.0);
    setPlayhead(6 * kSecond);
    ASSERT_TRUE(edit().insertAtCursorSplit(QStringLiteral("target"), photo()));
    ASSERT_TRUE(waitIdle());
    // Left half [4,6), the photo capped to 1 s [6,7), right half [7,11), next [11,12).
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected { { 4 * kSecond, 2 * kSecond },
        { 6 * kSecond, kSecond }, { 7 * kSecond, 4 * kSecond }, { 11 * kSecond, kSecond } };
    EXPECT_EQ(overlaySpans(), expected);
    noOverlapOnLanes(page().videoTracks[1]);
    EXPECT_EQ(stack().undoCount(), 1u);
    // Undo moves back only what the capped insert moved ("next" stays at 11 s).
    stack().undo();
    const std::vector<std::pair<std::int64_t, std::int64_t>> original { { 4 * kSecond, 6 * kSecond },
        { 11 * kSecond, kSecond } };
    EXPECT_EQ(overlaySpans(), original);
    stack().redo();
    EXPECT_EQ(overlaySpans(), expected);

    // Two files on an overlay slice: only the first goes in.
    const std::size_t count = page().videoTracks[1].items.size();
    setPlayhead(8 * kSecond);
    EXPECT_TRUE(edit().insertAtCursorSplit(
        page().videoTracks[1].items.front().uuid.c_str(), QStringList { photo(), photo(32, 32) }));
    ASSERT_TRUE(waitIdle());
    EXPECT_LE(page().videoTracks[1].items.size(), count + 2); // one split piece + one file at most
}

TEST_F(InsertDropTest, AVideoAtTheCursorOnAnOverlaySettlesWhenItsImportEnds)
{
    open([](ProjectBuilder& b) {
        b.main({ 20 * kSecond }).overlay("target", 4 * kSecond, 6 * kSecond).overlay("next", 11 * kSecond, kSecond);
    });
    const TrackSnapshot before(page());
    setPlayhead(6 * kSecond);
    ASSERT_TRUE(edit().insertAtCursorSplit(QStringLiteral("target"), q(clip(3.0))));
    EXPECT_TRUE(stack().hasOpenMacro());
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(stack().hasOpenMacro());
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected { { 4 * kSecond, 2 * kSecond },
        { 6 * kSecond, kSecond }, { 7 * kSecond, 4 * kSecond }, { 11 * kSecond, kSecond } };
    EXPECT_EQ(overlaySpans(), expected);
    noOverlapOnLanes(page().videoTracks[1]);
    EXPECT_EQ(stack().undoCount(), 1u);
    stack().undo();
    const std::vector<std::pair<std::int64_t, std::int64_t>> original { { 4 * kSecond, 6 * kSecond },
        { 11 * kSecond, kSecond } };
    EXPECT_EQ(overlaySpans(), original);
    EXPECT_EQ(TrackSnapshot(page()), before);
}

TEST_F(InsertDropTest, SeveralFilesAtTheCursorKeepTheirOrderInOneStep)
{
    const MainTrackPolicy policies[]
        = { MainTrackPolicy::Quick, MainTrackPolicy::ProAutoRipple, MainTrackPolicy::ProManual };
    for (const MainTrackPolicy policy : policies) {
        SCOPED_TRACE(toInt(policy));
        open([](ProjectBuilder& b) { b.main({ 4 * kSecond, 2 * kSecond }); }, policy);
        const TrackSnapshot before(page());
        const QStringList files { photo(40, 30), photo(30, 40), photo(50, 50) };
        // A list holding a file of another kind changes nothing.
        EXPECT_FALSE(edit().insertAtCursorSplit(QStringLiteral("m0"), QStringList { files[0], q(dir / "notes.txt") }));
        EXPECT_EQ(TrackSnapshot(page()), before);
        EXPECT_EQ(stack().undoCount(), 0u);

        setPlayhead(2 * kSecond);
        QSignalSpy undoSignals(session.get(), &EditorSession::undoStateChanged);
        ASSERT_TRUE(edit().insertAtCursorSplit(QStringLiteral("m0"), files));
        ASSERT_TRUE(waitIdle());
        EXPECT_GE(undoSignals.count(), 1);
        EXPECT_FALSE(stack().hasOpenMacro());
        ASSERT_EQ(stack().undoCount(), 1u);
        EXPECT_EQ(stack().undoText(), "Insert at Cursor");
        // m0 left [0,2), the three photos in the given order, m0 right, m1.
        std::vector<std::string> names;
        for (const auto& e : mainLayout()) {
            const VideoSlice* s = slice(QString::fromStdString(std::get<0>(e)));
            names.push_back(s && s->mediaInfo.type == media_type::Photo ? s->mediaInfo.originalFileName : "clip");
        }
        const auto layout = mainLayout();
        ASSERT_EQ(layout.size(), 6u);
        EXPECT_EQ(std::get<1>(layout[1]), 2 * kSecond);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(slice(QString::fromStdString(std::get<0>(layout[1 + i])))->mediaInfo.imageWidth,
                QImage(files[i]).width())
                << "photo " << i;
        const TrackSnapshot after(page());
        stack().undo();
        EXPECT_EQ(TrackSnapshot(page()), before);
        stack().redo();
        EXPECT_EQ(TrackSnapshot(page()), after);
        session->closeProject();
    }
}

TEST_F(InsertDropTest, BatchesBeforeAndAfterAMainSliceAreOneUndoEntry)
{
    const MainTrackPolicy policies[]
        = { MainTrackPolicy::Quick, MainTrackPolicy::ProAutoRipple, MainTrackPolicy::ProManual };
    for (const MainTrackPolicy policy : policies)
        for (const bool isBefore : { true, false }) {
            SCOPED_TRACE(std::to_string(toInt(policy)) + (isBefore ? " before" : " after"));
            open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 3 * kSecond }); }, policy);
            const TrackSnapshot before(page());
            ASSERT_TRUE(
                edit().insertBeforeAfterBatch(QStringLiteral("m1"), QStringList { q(clip(1.0)), photo() }, isBefore));
            ASSERT_TRUE(waitIdle());
            ASSERT_EQ(stack().undoCount(), 1u);
            EXPECT_EQ(stack().undoText(), isBefore ? "Insert Before" : "Insert After");
            const auto layout = mainLayout();
            ASSERT_EQ(layout.size(), 4u);
            // The main track stays packed from 0 and m0 keeps its place.
            EXPECT_EQ(std::get<0>(layout[0]), "m0");
            for (std::size_t i = 1; i < layout.size(); ++i)
                EXPECT_EQ(std::get<1>(layout[i]), std::get<1>(layout[i - 1]) + std::get<2>(layout[i - 1]));
            EXPECT_EQ(std::get<0>(isBefore ? layout[3] : layout[1]), "m1");
            const TrackSnapshot after(page());
            stack().undo();
            EXPECT_EQ(TrackSnapshot(page()), before);
            stack().redo();
            EXPECT_EQ(TrackSnapshot(page()), after);
            session->closeProject();
        }
}

TEST_F(InsertDropTest, DropOverAsAnOverlayAndTheDropTarget)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 3 * kSecond }); });
    page().videoTracks.resize(1); // only the main track
    session->rebuildUuidIndex();
    setPlayhead(2500 * kMs);
    const QString added = edit().dropOverAsPip(QStringLiteral("m1"), photo());
    ASSERT_FALSE(added.isEmpty());
    ASSERT_EQ(page().videoTracks.size(), 2u); // a track was made for it
    EXPECT_EQ(slice(added)->startTimeUs, 2500 * kMs);
    EXPECT_TRUE(session->sliceOnPipTrack(added));
    // A second drop goes onto the existing overlay track.
    EXPECT_FALSE(edit().dropOverAsPip(QStringLiteral("m0"), photo()).isEmpty());
    EXPECT_EQ(page().videoTracks.size(), 2u);
    EXPECT_TRUE(edit().dropOverAsPip(QStringLiteral("nope"), photo()).isEmpty());
    ASSERT_TRUE(waitIdle());

    // Drop target: the selection, then the trim target, the main slice under the playhead, the last.
    session->setSelectedClipId(added);
    EXPECT_EQ(edit().resolveDropTargetClipUuid(), added);
    session->setSelectedClipId({});
    session->setTrimClipId(QStringLiteral("m0"));
    EXPECT_EQ(edit().resolveDropTargetClipUuid(), QStringLiteral("m0"));
    session->setTrimClipId({});
    session->setSelectedClipId({});
    setPlayhead(2500 * kMs);
    EXPECT_EQ(edit().resolveDropTargetClipUuid(), QStringLiteral("m1"));
    setPlayhead(9 * kSecond);
    EXPECT_EQ(edit().resolveDropTargetClipUuid(), QStringLiteral("m1"));
}

TEST_F(InsertDropTest, ReplaceIsWithdrawnForAShortVideoOnlyInProModeWithoutAutoRipple)
{
    const QString shortVideo = q(clip(3.0));
    struct Case {
        const char* name;
        MainTrackPolicy policy;
        QString file;
        bool replace;
    };
    const Case cases[] = {
        { "pro, auto-ripple off, 3 s video", MainTrackPolicy::ProManual, shortVideo, false },
        { "pro, auto-ripple off, photo", MainTrackPolicy::ProManual, photo(), true },
        { "quick mode, 3 s video", MainTrackPolicy::Quick, shortVideo, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open([](ProjectBuilder& b) { b.main({ 5 * kSecond }); }, c.policy);
        setPlayhead(2 * kSecond);
        const QList<bool> flags = edit().dropDestinationAvailability(QStringLiteral("m0"), { c.file });
        ASSERT_EQ(flags.size(), 6);
        EXPECT_EQ(flags[4], c.replace);
        EXPECT_TRUE(flags[0] && flags[1] && flags[2] && flags[3] && flags[5]);
        EXPECT_EQ(edit().dropDestinationAvailability(QStringLiteral("nope"), { c.file }), QList<bool>(6, false));
        session->closeProject();
    }
}

TEST_F(InsertDropTest, LockedSlicesAndTracksRefuseAndChangeNothing)
{
    open([](ProjectBuilder& b) { b.main({ 4 * kSecond, 2 * kSecond }).overlay("ov", kSecond, 2 * kSecond); });
    const QString file = photo();
    setPlayhead(2 * kSecond);
    struct Case {
        const char* name;
        bool lockSlice; // m0; otherwise the main track
        std::function<bool()> edit;
    };
    const Case cases[] = {
        { "split insert into a locked slice", true,
            [&] { return edit().insertAtCursorSplit(QStringLiteral("m0"), file); } },
        { "replace a locked slice", true, [&] { return edit().replaceClip(QStringLiteral("m0"), file); } },
        { "replace from the cursor in a locked slice", true,
            [&] { return edit().replaceFromCursorSplit(QStringLiteral("m0"), file); } },
        { "insert before on a locked track", false,
            [&] { return edit().insertBeforeClip(QStringLiteral("m1"), file); } },
        { "batch after on a locked track", false,
            [&] {
                return edit().insertBeforeAfterBatch(QStringLiteral("m1"), { file, photo(20, 20) }, false);
            } },
        { "overlay into a locked main track", false, [&] { return edit().convertSliceToMain(QStringLiteral("ov")); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lockSlice)
            session->findSlice("m0")->lockedInEditor = true;
        else
            page().videoTracks.front().locked = true;
        const TrackSnapshot before(page());
        EXPECT_FALSE(c.edit());
        EXPECT_EQ(TrackSnapshot(page()), before);
        EXPECT_FALSE(stack().canUndo());
        session->findSlice("m0")->lockedInEditor = false;
        page().videoTracks.front().locked = false;
    }
}

} // namespace
} // namespace kx::test

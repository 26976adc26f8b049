// Deleting main-track slices over a real session: quick mode closes up, Pro mode leaves a Gap,
// linked layers take the anchored overlays, music and captions along (or, during an AI cut, keep
// them at the section start), always as one undo step that restores the page exactly.
#include "../core/SessionFixture.h"

#include "app/config/AppPreferences.h"
#include "project/page/GapSlices.h"
#include "project/storage/PageStateJson.h"
#include "render/compositor/BodyFxPrewarm.h"
#include "render/compositor/LayerEffectPass.h"
#include "session/BodyFxEvictions.h"
#include "session/ClipEditController.h"
#include "support/LogCapture.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace kx::test {
namespace {

// Main m0 [0, 2 s) m1 [2 s, 5 s) m2 [5 s, 7 s). On m1: overlay "oOn", music "aOn", caption "tOn"
// and caption "tTail" that ends on m2. On m2: overlay "oBehind", music "aBehind". Overlay "oSpan"
// runs from m0 into m2; caption "t0" from m0 into m1.
void sectionsFixture(ProjectBuilder& b)
{
    b.main({ 2 * kSecond, 3 * kSecond, 2 * kSecond });
    b.page().videoTracks[1].items.push_back(makePhotoSlice("oOn", 2500000, kSecond));
    b.overlay("oBehind", 6 * kSecond, 500000);
    b.page().videoTracks[1].items.push_back(makePhotoSlice("oSpan", kSecond, 5 * kSecond));
    b.music("aOn", 3 * kSecond, kSecond).music("aBehind", 5500000, kSecond);
    b.text("tOn", 2200000, 2800000).text("tTail", 4 * kSecond, 6 * kSecond).text("t0", kSecond, 3 * kSecond);
}

// Main m0 [0, 2 s), Gap "g" [2 s, 3 s), m1 [3 s, 5 s); overlay "oAfter" and caption "tAfter" on m1.
void gapFixture(ProjectBuilder& b)
{
    b.main({ 2 * kSecond }).gap("g", kSecond).main({ 2 * kSecond });
    b.page().videoTracks[1].items.push_back(makePhotoSlice("oAfter", 3500000, 500000));
    b.text("tAfter", 4 * kSecond, 4500000).music("aOn0", 500000, kSecond);
}

template <typename Items> void eraseItem(Items& items, const std::string& uuid)
{
    std::erase_if(items, [&](const auto& i) { return i.uuid == uuid; });
}
template <typename Items> auto& itemOf(Items& items, const std::string& uuid)
{
    return *std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.uuid == uuid; });
}

// Equality of two page documents, reporting only where they differ.
void expectSameJson(const nlohmann::json& actual, const nlohmann::json& expected)
{
    EXPECT_TRUE(actual == expected) << nlohmann::json::diff(expected, actual).dump();
}

struct MainDeleteCase {
    const char* name;
    void (*fixture)(ProjectBuilder&);
    MainTrackPolicy policy;
    bool linked;
    bool aiCut;
    const char* uuid;
    const char* undoText;
    // Turns the original page into the expected one; `actual` gives the uuid of a new Gap.
    std::function<void(PageState& expected, const PageState& actual)> edit;
    const char* selectedAfter;
    std::int64_t playheadAfter; // the playhead starts at 3 s
};

class ClipMainDeleteTest : public SessionTest {
protected:
    TempDir prefsDir { "kx-prefs" };
    std::unique_ptr<AppPreferences> prefs;

    void SetUp() override { reset(); }
    void TearDown() override
    {
        session.reset();
        prefs.reset();
    }
    void reset()
    {
        session.reset();
        prefs = std::make_unique<AppPreferences>(prefsDir.path());
        session = std::make_unique<EditorSession>(prefs.get());
    }
    ClipEditController& edit() { return *session->clipEditController(); }
    CommandStack& stack() { return *session->commandStack(); }
    nlohmann::json pageJson() { return nlohmann::json(page()); }
    static nlohmann::json withoutDuration(nlohmann::json j)
    {
        j.erase("mDurationMs");
        return j;
    }
};

// The Gap that replaced m1 in the actual page, as the project makes it.
void gapForM1(PageState& expected, const PageState& actual)
{
    const VideoSlice& made = actual.videoTracks[0].items[1];
    VideoSlice gap = makeGapSlice(2 * kSecond, 3 * kSecond, made.mediaInfo.imagePath);
    gap.uuid = made.uuid;
    expected.videoTracks[0].items[1] = gap;
}

void closeUpM1(PageState& e)
{
    eraseItem(e.videoTracks[0].items, "m1");
    itemOf(e.videoTracks[0].items, "m2").startTimeUs = 2 * kSecond;
}

void linkedShift(PageState& e)
{
    itemOf(e.videoTracks[1].items, "oBehind").startTimeUs = 3 * kSecond;
    itemOf(e.videoTracks[1].items, "oSpan").displayDurationUs = 2 * kSecond;
    itemOf(e.audioTracks[0].items, "aBehind").startTimeUs = 2500000;
    SubtitleItem& tail = itemOf(e.subtitleTracks[0].items, "tTail");
    tail.startTimeUs = 2 * kSecond;
    tail.endTimeUs = 3 * kSecond;
}

TEST_F(ClipMainDeleteTest, DeleteByModeIsOneUndoStep)
{
    const MainDeleteCase cases[] = {
        { "quick, unlinked: the main track closes up", sectionsFixture, MainTrackPolicy::Quick, false, false, "m1",
            "Delete Clip", [](PageState& e, const PageState&) { closeUpM1(e); }, "m2", 2 * kSecond },
        { "quick, linked: anchored items go, later ones move, spanning ones shrink", sectionsFixture,
            MainTrackPolicy::Quick, true, false, "m1", "Delete (linked)",
            [](PageState& e, const PageState&) {
                closeUpM1(e);
                eraseItem(e.videoTracks[1].items, "oOn");
                eraseItem(e.audioTracks[0].items, "aOn");
                eraseItem(e.subtitleTracks[0].items, "tOn");
                linkedShift(e);
            },
            "m2", 2 * kSecond },
        { "quick, linked, AI cut: anchored items stay at the section start", sectionsFixture, MainTrackPolicy::Quick,
            true, true, "m1", "Delete (linked)",
            [](PageState& e, const PageState&) {
                closeUpM1(e);
                linkedShift(e);
                itemOf(e.videoTracks[1].items, "oOn").startTimeUs = 2 * kSecond;
                itemOf(e.audioTracks[0].items, "aOn").startTimeUs = 2 * kSecond;
                SubtitleItem& on = itemOf(e.subtitleTracks[0].items, "tOn");
                on.startTimeUs = 2 * kSecond;
                on.endTimeUs = 2600000;
            },
            "m2", 2 * kSecond },
        { "Pro, unlinked: a Gap takes the clip's place", sectionsFixture, MainTrackPolicy::ProAutoRipple, false, false,
            "m1", "Delete clip (Pro)", gapForM1, "", 3 * kSecond },
        { "Pro, linked: anchored items go, nothing moves", sectionsFixture, MainTrackPolicy::ProManual, true, false,
            "m1", "Delete clip (Pro, linked)",
            [](PageState& e, const PageState& a) {
                gapForM1(e, a);
                eraseItem(e.videoTracks[1].items, "oOn");
                eraseItem(e.audioTracks[0].items, "aOn");
                eraseItem(e.subtitleTracks[0].items, "tOn");
                eraseItem(e.subtitleTracks[0].items, "tTail");
            },
            "", 3 * kSecond },
        { "Pro: the last clip goes without a Gap", sectionsFixture, MainTrackPolicy::ProAutoRipple, false, false, "m2",
            "Delete clip (Pro)", [](PageState& e, const PageState&) { eraseItem(e.videoTracks[0].items, "m2"); }, "",
            3 * kSecond },
        { "Pro: a clip whose Gap touches another becomes one Gap with it", gapFixture, MainTrackPolicy::ProManual,
            false, false, "m0", "Delete clip (Pro)",
            [](PageState& e, const PageState& a) {
                const VideoSlice& made = a.videoTracks[0].items[0];
                VideoSlice merged = makeGapSlice(0, 3 * kSecond, made.mediaInfo.imagePath);
                merged.uuid = made.uuid;
                e.videoTracks[0].items[0] = merged;
                eraseItem(e.videoTracks[0].items, "g");
            },
            "", 3 * kSecond },
        { "Pro: deleting the clip after a Gap drops the Gap left at the end", gapFixture,
            MainTrackPolicy::ProAutoRipple, false, false, "m1", "Delete clip (Pro)",
            [](PageState& e, const PageState&) {
                eraseItem(e.videoTracks[0].items, "m1");
                eraseItem(e.videoTracks[0].items, "g");
            },
            "", 2 * kSecond },
        { "quick, linked: a Gap closes up and the items on later sections follow", gapFixture, MainTrackPolicy::Quick,
            true, false, "g", "Delete gap",
            [](PageState& e, const PageState&) {
                eraseItem(e.videoTracks[0].items, "g");
                itemOf(e.videoTracks[0].items, "m1").startTimeUs = 2 * kSecond;
                itemOf(e.videoTracks[1].items, "oAfter").startTimeUs = 2500000;
                SubtitleItem& t = itemOf(e.subtitleTracks[0].items, "tAfter");
                t.startTimeUs = 3 * kSecond;
                t.endTimeUs = 3500000;
            },
            "", 3 * kSecond },
        { "quick, unlinked: a Gap closes up the main track only", gapFixture, MainTrackPolicy::Quick, false, false, "g",
            "Delete gap",
            [](PageState& e, const PageState&) {
                eraseItem(e.videoTracks[0].items, "g");
                itemOf(e.videoTracks[0].items, "m1").startTimeUs = 2 * kSecond;
            },
            "", 3 * kSecond },
    };
    for (const MainDeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        open(c.fixture);
        session->syncCanvasToFirstMainClip(); // as after opening: the canvas follows m0
        project().setMainTrackPolicy(c.policy);
        session->setLinkLayersEnabled(c.linked);
        edit().aiCutInProgress = c.aiCut;
        session->setSelectedClipId(QString::fromStdString(c.uuid));
        session->setPlayheadUs(3 * kSecond);
        const PageState originalPage = page();
        const nlohmann::json original = pageJson();
        QSignalSpy undoState(session.get(), &EditorSession::undoStateChanged);
        QSignalSpy removed(session.get(), &EditorSession::clipRemoved);
        QSignalSpy tracksChanged(session.get(), &EditorSession::videoTracksChanged);

        edit().removeClip(QString::fromStdString(c.uuid));
        ASSERT_EQ(stack().undoCount(), 1u);
        EXPECT_EQ(stack().undoText(), c.undoText);
        EXPECT_FALSE(session->isInMacro());
        PageState expected = originalPage;
        c.edit(expected, page());
        const nlohmann::json deleted = pageJson();
        expectSameJson(withoutDuration(deleted), withoutDuration(nlohmann::json(expected)));
        EXPECT_EQ(session->selectedClipId().toStdString(), c.selectedAfter);
        EXPECT_EQ(session->playheadUs(), c.playheadAfter);
        EXPECT_GE(undoState.count(), 1);
        EXPECT_GE(removed.count() + tracksChanged.count(), 1) << "the timeline hears of the change";
        EXPECT_EQ(session->kindOfClip(QString::fromStdString(c.uuid)), 0);

        stack().undo();
        expectSameJson(pageJson(), original);
        EXPECT_NE(session->kindOfClip(QString::fromStdString(c.uuid)), 0) << "the index follows the undo";
        stack().redo();
        expectSameJson(pageJson(), deleted);
    }
}

TEST_F(ClipMainDeleteTest, LinkedWithNothingAnchoredFallsBackToThePlainDelete)
{
    open([](ProjectBuilder& b) {
        b.main({ 2 * kSecond, 3 * kSecond });
        b.overlay("early", 0, kSecond);
    });
    session->setLinkLayersEnabled(true);
    edit().removeClip(QStringLiteral("m1"));
    EXPECT_EQ(stack().undoText(), "Delete Clip");
    EXPECT_EQ(page().videoTracks[0].items.size(), 1u);
}

TEST_F(ClipMainDeleteTest, LockedAnchoredOverlayStaysAndLockedMainSliceIsRefused)
{
    open(sectionsFixture);
    session->setLinkLayersEnabled(true);
    session->findSlice("oOn")->lockedInEditor = true;
    session->findMusicItem("aOn")->locked = true;
    edit().removeClip(QStringLiteral("m1"));
    EXPECT_NE(session->findSlice("oOn"), nullptr) << "a locked overlay refuses its own delete";
    EXPECT_EQ(session->findMusicItem("aOn"), nullptr) << "anchored music goes even when locked";

    stack().undo();
    LogCapture log;
    session->findSlice("m1")->lockedInEditor = true;
    const nlohmann::json locked = pageJson();
    edit().removeClip(QStringLiteral("m1"));
    EXPECT_TRUE(log.contains("removeClip: clip 'm1' is locked"));
    EXPECT_EQ(pageJson(), locked);
    EXPECT_EQ(stack().undoCount(), 0u);
}

TEST_F(ClipMainDeleteTest, DeletingInsideAnOpenMacroJoinsIt)
{
    open(sectionsFixture);
    session->setLinkLayersEnabled(true);
    session->beginMacro(QStringLiteral("Outer"));
    edit().removeClip(QStringLiteral("m1"));
    EXPECT_TRUE(session->isInMacro()) << "the outer caller closes its macro";
    session->endMacro();
    ASSERT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Outer");
}

TEST_F(ClipMainDeleteTest, RemoveMusicItemHasNoUndoAndReportsTheFirstAudioTrack)
{
    open([](ProjectBuilder& b) {
        b.main({ 2 * kSecond });
        b.page().audioTracks.resize(2);
        b.page().audioTracks[1].uuid = "a2";
        b.page().audioTracks[1].items.push_back(makeMusicItem("second", 0, kSecond));
    });
    QSignalSpy removed(session.get(), &EditorSession::musicRemoved);
    edit().removeMusicItem(QStringLiteral("second"));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(2).toString(), QStringLiteral("a1"));
    EXPECT_EQ(session->findMusicItem("second"), nullptr);
    EXPECT_EQ(stack().undoCount(), 0u);
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

TEST(BodyFxEvictions, KeysOfASliceFollowItsSources)
{
    VideoSlice s = makeVideoSlice("fx", 0, kSecond);
    VideoSlice cut = s;
    cut.photoCutout = PhotoCutoutState { "/m/mask.png", "/m/cut.png", true };
    VideoSlice reversed = cut;
    reversed.reverseInfo.valid = true;
    reversed.reverseInfo.mediaInfo.imagePath = "/m/rev.mp4";
    VideoSlice anonymous = s;
    anonymous.uuid.clear();
    const struct {
        const char* name;
        const VideoSlice* slice;
        std::vector<std::uint64_t> keys;
    } cases[] = {
        { "media only", &s, { hashCacheKey("fx", s.mediaInfo.imagePath) } },
        { "with a photo cut-out", &cut,
            { hashCacheKey("fx", s.mediaInfo.imagePath), hashCacheKey("fx", "/m/cut.png") } },
        { "with a reversed copy", &reversed,
            { hashCacheKey("fx", s.mediaInfo.imagePath), hashCacheKey("fx", "/m/cut.png"),
                hashCacheKey("fx", "/m/rev.mp4") } },
        { "no uuid", &anonymous, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t cursor = BodyFxEvictionQueue::instance().count();
        requestBodyFxEvictionsForSlice(*c.slice);
        EXPECT_EQ(BodyFxEvictionQueue::instance().takeSince(cursor), c.keys);
    }
}

TEST_F(SessionTest, DeletingASliceWithABodyEffectEvictsItsInstances)
{
    open([](ProjectBuilder& b) {
        b.main({ 2 * kSecond, 2 * kSecond });
        b.page().videoTracks[0].items[1].aiEffectInfo = AiEffectInfo {};
        b.overlay("plain", 0, kSecond);
    });
    std::uint64_t cursor = BodyFxEvictionQueue::instance().count();
    session->clipEditController()->removeClip(QStringLiteral("plain"));
    EXPECT_TRUE(BodyFxEvictionQueue::instance().takeSince(cursor).empty()) << "no body effect, nothing to evict";
    session->clipEditController()->removeClip(QStringLiteral("m1"));
    EXPECT_EQ(BodyFxEvictionQueue::instance().takeSince(cursor),
        std::vector<std::uint64_t> { hashCacheKey("m1", "/media/m1.mp4") });
}

} // namespace
} // namespace kx::test

// The trim panel's commit and trim data: the limits of the plan, one undo step, refusals.
#include "../core/SessionFixture.h"

#include "support/LogCapture.h"

namespace kx::test {
namespace {

class PanelTrimTest : public SessionTest {
protected:
    CommandStack& stack() { return *session->commandStack(); }

    void openOverlays() { fillOverlays(dir.path()); }
    void fillOverlays(const std::filesystem::path& folder)
    {
        ASSERT_TRUE(createOpenProject(project(), folder));
        ProjectBuilder b(project());
        [](ProjectBuilder& b) {
            b.main({ 30 * kSecond });
            b.overlay("prev", 0, 4 * kSecond).overlay("ov", 5 * kSecond, 4 * kSecond).overlay("early", 500000, kSecond);
            b.page().videoTracks[1].items[0].beginUs = 0;
            b.page().videoTracks[1].items[1].beginUs = 5 * kSecond;
            b.page().videoTracks[1].items[1].endUs = 9 * kSecond;
            b.page().videoTracks[1].items[2].laneIndex = 1;
            b.page().videoTracks[1].items[2].beginUs = 5 * kSecond;
            b.page().videoTracks[1].items[2].endUs = 6 * kSecond;
        }(b);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
    }
};

TEST_F(PanelTrimTest, PlansKeepTheTimelineLimitsAndCommitOnce)
{
    struct Case {
        const char* name;
        const char* id;
        std::int64_t begin;
        std::int64_t end;
        std::int64_t display;
        std::int64_t expBegin;
        std::int64_t expDisplay;
        std::int64_t expStart;
    };
    const Case cases[] = {
        { "head trim moves the start later", "ov", 7 * kSecond, 9 * kSecond, 2 * kSecond, 7 * kSecond, 2 * kSecond,
            7 * kSecond },
        { "head growth stops at the previous clip on the lane", "ov", 2 * kSecond, 9 * kSecond, 7 * kSecond,
            4 * kSecond, 5 * kSecond, 4 * kSecond },
        { "head growth stops at the timeline start", "early", 3 * kSecond, 6 * kSecond, 3 * kSecond, 4500000, 1500000,
            0 },
        { "tail only keeps the start", "ov", 5 * kSecond, 8 * kSecond, 3 * kSecond, 5 * kSecond, 3 * kSecond,
            5 * kSecond },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<EditorSession>(nullptr);
        TempDir caseDir { "kx-panel" };
        fillOverlays(caseDir.path());
        const PageState before = page();
        const auto undo = stack().undoCount();
        ASSERT_TRUE(session->commitPanelTrim(c.id, c.begin, c.end, c.display));
        ASSERT_EQ(stack().undoCount(), undo + 1);
        EXPECT_EQ(stack().undoText(), "Set Slice Trim");
        const VideoSlice* s = session->findSlice(c.id);
        EXPECT_EQ(s->beginUs, c.expBegin);
        EXPECT_EQ(s->displayDurationUs, c.expDisplay);
        EXPECT_EQ(s->startTimeUs, c.expStart);
        const PageState after = page();
        stack().undo();
        EXPECT_EQ(page(), before);
        stack().redo();
        EXPECT_EQ(page(), after);
        session.reset();
    }
}

TEST_F(PanelTrimTest, RefusalsAndTrimInfo)
{
    openOverlays();
    LogCapture log(spdlog::level::trace);
    EXPECT_FALSE(session->commitPanelTrim("ov", 5 * kSecond, 9 * kSecond, 4 * kSecond)) << "unchanged";
    EXPECT_FALSE(session->commitPanelTrim("nothing", 0, kSecond, kSecond));
    EXPECT_EQ(log.count(spdlog::level::warn, "commitPanelTrim: slice nothing not found"), 1);
    EXPECT_EQ(stack().undoCount(), 0u);

    EXPECT_TRUE(session->sliceTrimInfo("nothing").isEmpty());
    page().videoTracks[1].items[0].endUs = 0;
    const QVariantMap prev = session->sliceTrimInfo("prev");
    EXPECT_EQ(prev.value("endUs").toLongLong(), 60 * kSecond) << "an open end reads as the media end";
    EXPECT_EQ(prev.value("pipMaxDisplayDurationUs").toLongLong(), 5 * kSecond) << "room up to ov on its lane";
    EXPECT_FALSE(session->sliceTrimInfo("m0").contains("pipMaxDisplayDurationUs"));
}

} // namespace
} // namespace kx::test

#include "app/config/AppPreferences.h"
#include "session/PinManager.h"
#include "session/TimelineDragController.h"

namespace kx::test {
namespace {

TEST_F(PanelTrimTest, MainTrackPanelTrimCarriesLinkedLayersAndDeletesInOneStep)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond, 4 * kSecond });
        b.page().videoTracks[1].items.push_back(makePhotoSlice("p", 3 * kSecond, 500000));
        b.text("t", 5 * kSecond, 6 * kSecond);
    });
    PinManager::rebuildAllPins(page());
    const PageState before = page();
    ASSERT_TRUE(session->commitPanelTrim("m0", 0, 2 * kSecond, 2 * kSecond));
    ASSERT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Set Slice Trim");
    EXPECT_EQ(session->findSlice("m0")->displayDurationUs, 2 * kSecond);
    EXPECT_EQ(session->findSlice("p"), nullptr) << "the pinned photo shrank away with the trim";
    EXPECT_EQ(session->findSubtitleItem("t")->startTimeUs, 3 * kSecond) << "the caption follows its section";
    stack().undo();
    EXPECT_EQ(page(), before);
}

TEST_F(PanelTrimTest, PreviewAndAudition)
{
    openOverlays();
    TimelineDragController& drag = *session->dragController();
    const PageState before = page();
    EXPECT_FALSE(drag.previewSliceTrim("ov", 5 * kSecond, 9 * kSecond, 4 * kSecond)) << "unchanged";
    EXPECT_FALSE(drag.previewSliceTrim("nothing", 0, 1, 1));
    EXPECT_EQ(page(), before);
    EXPECT_TRUE(drag.previewSliceTrim("ov", 5 * kSecond, 8 * kSecond, 3 * kSecond));
    EXPECT_EQ(session->findSlice("ov")->displayDurationUs, 3 * kSecond);
    EXPECT_EQ(stack().undoCount(), 0u) << "a preview is no undo step";

    drag.setTrimAuditioning(true, 7 * kSecond);
    EXPECT_TRUE(session->trimAuditioning());
    EXPECT_EQ(session->trimAuditionEndUs(), 7 * kSecond);
    drag.setTrimAuditioning(false, 7 * kSecond);
    EXPECT_FALSE(session->trimAuditioning());
    EXPECT_EQ(session->trimAuditionEndUs(), -1);
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// A 1 s gap right before the clip and a head growth of 3 s: how much of it each main-track mode
// keeps. Mode 2 cuts the growth to the gap; mode 1 keeps all of it while the clip's start moves
// only by the gap (auto ripple pushes the rest). In both the start moves 1 s earlier.
TEST_F(PanelTrimTest, MainTrackHeadGrowthFollowsTheModeWithAGapBefore)
{
    struct Case {
        const char* name;
        MainTrackPolicy mode;
        std::int64_t expBegin;
        std::int64_t expDisplay;
    };
    const Case cases[] = {
        { "mode 2 cuts the growth to the gap", MainTrackPolicy::ProManual, 4 * kSecond, 5 * kSecond },
        { "mode 1 keeps the whole growth", MainTrackPolicy::ProAutoRipple, 2 * kSecond, 7 * kSecond },
    };
    TempDir prefsDir { "kx-panel-prefs" };
    for (const Case& c : cases)
        for (const bool linked : { true, false }) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(linked ? "layers linked" : "layers not linked");
            // Unlinked layers need preferences, in the mode of the case.
            std::unique_ptr<AppPreferences> prefs;
            session.reset();
            if (!linked) {
                prefs = std::make_unique<AppPreferences>(prefsDir.path());
                prefs->setMainTrackMode(QStringLiteral("pro"));
                prefs->setAutoRippleEnabled(c.mode == MainTrackPolicy::ProAutoRipple);
                prefs->setLinkLayersEnabled(false);
            }
            session = std::make_unique<EditorSession>(prefs.get());
            ASSERT_EQ(session->linkLayersEnabled(), linked);
            TempDir caseDir { "kx-panel-gap" };
            ASSERT_TRUE(createOpenProject(project(), caseDir.path()));
            ProjectBuilder b(project());
            b.main({ 2 * kSecond }).gap("g", kSecond).main({ 4 * kSecond });
            VideoSlice& clip = b.page().videoTracks[0].items.back();
            clip.beginUs = 5 * kSecond;
            clip.endUs = 9 * kSecond;
            const std::string id = clip.uuid;
            b.apply();
            project().setMainTrackPolicy(c.mode);
            session->rebuildUuidIndex();
            session->rebuildCompositionSnapshot();
            const PageState before = page();
            ASSERT_EQ(session->findSlice(id)->startTimeUs, 3 * kSecond);

            ASSERT_TRUE(session->commitPanelTrim(QString::fromStdString(id), 2 * kSecond, 9 * kSecond, 7 * kSecond));
            ASSERT_EQ(stack().undoCount(), 1u);
            const VideoSlice* s = session->findSlice(id);
            EXPECT_EQ(s->beginUs, c.expBegin);
            EXPECT_EQ(s->displayDurationUs, c.expDisplay);
            EXPECT_EQ(s->startTimeUs, 2 * kSecond) << "the start moves by the gap only";
            const PageState after = page();
            stack().undo();
            EXPECT_EQ(page(), before);
            stack().redo();
            EXPECT_EQ(page(), after);
            session.reset();
        }
}

} // namespace
} // namespace kx::test

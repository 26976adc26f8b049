// Items of the subtitle tracks.
#include "ProjectFixture.h"

#include <cmath>
#include <functional>

namespace kx::test {
namespace {

using SubtitleTest = ProjectEditTest;

PageState textPage()
{
    PageState p = pageWithMain({ 10 * kSec });
    p.subtitleTracks[0].items = { textItem("t0", 0, 2 * kSec), textItem("t1", kSec, 3 * kSec) };
    p.subtitleTracks[0].items[0].textArray = { "old line" };
    p.subtitleTracks[0].items[1].laneIndex = 1;
    p.subtitleTracks.push_back(SubtitleTrack { "s2", 1, false, false, {} });
    return p;
}

TEST_F(SubtitleTest, AddClampsTimesAndPicksTheLowestFreeLane)
{
    setPage(textPage());
    SubtitleItem t = textItem("n", -5, -9);
    t.laneIndex = 7;
    t.lanePinned = true;
    ASSERT_TRUE(project.addSubtitleItemToTrack("s1", t));
    const SubtitleItem* added = project.findSubtitleItem("n");
    EXPECT_EQ(added->startTimeUs, 0);
    EXPECT_EQ(added->endTimeUs, 1);
    EXPECT_EQ(added->laneIndex, 1); // [0, 1 us): t0 holds lane 0, t1 only starts at 1 s
    EXPECT_TRUE(added->lanePinned); // kept as given

    ASSERT_TRUE(project.addSubtitleItemToTrack("s1", textItem("late", 3 * kSec, 4 * kSec)));
    EXPECT_EQ(project.findSubtitleItem("late")->laneIndex, 0); // t0 ends at 2 s, t1 at 3 s (half-open)
    EXPECT_EQ(changes.count(), 2);

    EXPECT_FALSE(project.addSubtitleItemToTrack("nope", t));
    EXPECT_TRUE(log.contains("addSubtitleItemToTrack: track uuid 'nope' not found", spdlog::level::warn));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SubtitleTest, EmptyTrackUuidUsesOrMakesTheFirstTrack)
{
    setPage(PageState {});
    ASSERT_TRUE(project.addSubtitleItemToTrack("", textItem("a", 0, kSec)));
    ASSERT_EQ(page().subtitleTracks.size(), 1u);
    EXPECT_EQ(page().subtitleTracks[0].items.size(), 1u);
    EXPECT_EQ(page().mDurationMs, 1000);
}

TEST_F(SubtitleTest, InsertKeepsTheItemAsItIs)
{
    setPage(textPage());
    SubtitleItem t = textItem("k", 0, kSec);
    t.laneIndex = 6;
    const std::int64_t rev = project.revision();
    ASSERT_TRUE(project.insertSubtitleItem("s2", t));
    EXPECT_EQ(project.findSubtitleItem("k")->laneIndex, 6);
    EXPECT_EQ(changes.count(), 0); // the caller marks the project
    EXPECT_EQ(project.revision(), rev);
    ASSERT_TRUE(project.addSubtitleItemAsIs("s2", textItem("k2", 0, 20 * kSec)));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(page().mDurationMs, 20000);
    EXPECT_FALSE(project.insertSubtitleItem("nope", t));
    EXPECT_TRUE(log.contains("insertSubtitleItem: track uuid 'nope' not found"));
    EXPECT_FALSE(project.addSubtitleItemKeepingLane("nope", t));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SubtitleTest, EraseAndRemove)
{
    PageState p = textPage();
    p.subtitleTracks[0].items[1].lanePinned = true;
    p.subtitleTracks[0].items[1].laneIndex = 3;
    setPage(p);
    ASSERT_TRUE(project.eraseSubtitleItem("t0"));
    EXPECT_EQ(project.findSubtitleItem("t1")->laneIndex, 3); // erase does not compact
    ASSERT_TRUE(project.addSubtitleItemAsIs("s1", textItem("t0", 0, kSec)));
    ASSERT_TRUE(project.removeSubtitleItem("t0"));
    EXPECT_EQ(project.findSubtitleItem("t1")->laneIndex, 0); // remove does
    EXPECT_EQ(changes.count(), 3);
    EXPECT_FALSE(project.removeSubtitleItem("t0"));
    EXPECT_FALSE(project.eraseSubtitleItem("t0"));
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(SubtitleTest, RestoreAndSplitRoundTrips)
{
    setPage(textPage());
    const PageState original = page();
    SubtitleItem bad = textItem("x", -3, -3);
    EXPECT_FALSE(project.restoreSubtitleItemAt("nope", bad, 0));
    EXPECT_TRUE(log.contains("restoreSubtitleItemAt: track uuid 'nope' not found"));
    EXPECT_FALSE(project.restoreSubtitleItemAt("s1", bad, 3));
    EXPECT_TRUE(log.contains("restoreSubtitleItemAt: row 3 out of range (size=2)"));
    EXPECT_EQ(changes.count(), 0);
    ASSERT_TRUE(project.restoreSubtitleItemAt("s1", bad, 0));
    EXPECT_EQ(page().subtitleTracks[0].items[0].startTimeUs, 0);
    EXPECT_EQ(page().subtitleTracks[0].items[0].endTimeUs, 1);
    ASSERT_TRUE(project.removeSubtitleItem("x"));

    const SubtitleItem whole = *project.findSubtitleItem("t0");
    SubtitleItem left = whole;
    SubtitleItem right = whole;
    left.uuid = "L";
    left.endTimeUs = kSec;
    right.uuid = "R";
    right.startTimeUs = kSec;
    ASSERT_TRUE(project.splitSubtitleItem("t0", left, right));
    EXPECT_EQ(page().subtitleTracks[0].items[1].uuid, "R");
    ASSERT_TRUE(project.unsplitSubtitleItem("L", "R", whole));
    EXPECT_EQ(page(), original);
    EXPECT_FALSE(project.splitSubtitleItem("nope", left, right));
    EXPECT_TRUE(log.contains("splitSubtitleItem: original uuid 'nope' not found"));
    EXPECT_FALSE(project.unsplitSubtitleItem("t0", "nope", whole));
    EXPECT_TRUE(log.contains("unsplitSubtitleItem: pair ('t0', 'nope') not found as adjacent rows"));
    EXPECT_FALSE(project.unsplitSubtitleItem("nope", "t1", whole));
    EXPECT_TRUE(log.contains("unsplitSubtitleItem: left uuid 'nope' not found"));
}

TEST_F(SubtitleTest, HeadTrimKeepsSpeechInPlace)
{
    PageState p = textPage();
    p.subtitleTracks[0].items[1].ttsInfo = TtsInfo {};
    p.subtitleTracks[0].items[1].ttsInfo->start = 0.5;
    setPage(p);
    ASSERT_TRUE(project.trimSubtitleItem("t1", 1250000, 3 * kSec)); // head moves 0.25 s later
    EXPECT_DOUBLE_EQ(project.findSubtitleItem("t1")->ttsInfo->start, 0.25);
    ASSERT_TRUE(project.trimSubtitleItem("t1", 1000000, 4 * kSec)); // the end moves too: speech stays
    EXPECT_DOUBLE_EQ(project.findSubtitleItem("t1")->ttsInfo->start, 0.25);
    ASSERT_TRUE(project.trimSubtitleItem("t0", 0, 30 * kSec));
    EXPECT_EQ(page().mDurationMs, 30000);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_FALSE(project.trimSubtitleItem("nope", 0, 1));
    EXPECT_EQ(changes.count(), 3);
}

// A writer, the value it sets the first time, and the test of the item afterwards.
struct TextWriterCase {
    const char* name;
    std::function<bool(Project&, const std::string&)> write;
    std::function<void(const SubtitleItem&)> check;
};

class TextWriterTest : public ProjectEditTest, public ::testing::WithParamInterface<TextWriterCase> { };

// Writing a value changes the item once; writing the same value again is no change.
TEST_P(TextWriterTest, ChangesOnceThenNotAgain)
{
    const TextWriterCase& c = GetParam();
    setPage(textPage());
    const std::int64_t rev = project.revision();
    ASSERT_TRUE(c.write(project, "t0"));
    expectOneChange(rev);
    c.check(*project.findSubtitleItem("t0"));

    const PageState after = page();
    changes.clear();
    EXPECT_TRUE(c.write(project, "t0"));
    expectNoChange(rev + 1, after);
    EXPECT_FALSE(c.write(project, "nope"));
    EXPECT_FALSE(c.write(project, ""));
    expectNoChange(rev + 1, after);
}

SubtitleStyleData boldStyle()
{
    SubtitleStyleData s;
    s.bold = true;
    s.fontFamily = "Sans";
    s.widthBehavior = 1;
    s.widthNorm = 0.5;
    return s;
}

const TextWriterCase kTextWriters[] = {
    { "Content", [](Project& p, const std::string& u) { return p.setSubtitleContent(u, "new text"); },
        [](const SubtitleItem& t) {
            EXPECT_EQ(t.content, "new text");
            EXPECT_TRUE(t.textArray.empty());
        } },
    { "Words",
        [](Project& p, const std::string& u) {
            return p.setSubtitleWords(u, { WordTiming { "hi", 1, 2, 0 } });
        },
        [](const SubtitleItem& t) { EXPECT_EQ(t.wordTimings.size(), 1u); } },
    { "TranslationStale", [](Project& p, const std::string& u) { return p.setSubtitleTranslationStale(u, true); },
        [](const SubtitleItem& t) { EXPECT_TRUE(t.translationStale); } },
    { "Position", [](Project& p, const std::string& u) { return p.setSubtitlePosition(u, 0.25, 0.85); },
        [](const SubtitleItem& t) {
            EXPECT_EQ(t.posXNorm, 0.25);
            EXPECT_EQ(t.posYNorm, 0.85);
        } },
    { "GridState", [](Project& p, const std::string& u) { return p.setSubtitleGridState(u, 0, 1, 2, 3, 4); },
        [](const SubtitleItem& t) {
            EXPECT_EQ(t.anchorPointX01, 0.0);
            EXPECT_EQ(t.offsetYBase375, 3.0);
            EXPECT_EQ(t.gridPosition, 4);
        } },
    { "StyleWithWrapWidth", [](Project& p, const std::string& u) { return p.setSubtitleStyle(u, boldStyle()); },
        [](const SubtitleItem& t) {
            EXPECT_TRUE(t.bold);
            EXPECT_EQ(t.fontFamily, "Sans");
            EXPECT_EQ(t.maxWidth, 187.5);
            EXPECT_EQ(t.minWidth, 187.5);
        } },
    { "BlendMode", [](Project& p, const std::string& u) { return p.setSubtitleBlendMode(u, 3); },
        [](const SubtitleItem& t) { EXPECT_EQ(t.blendMode, 3); } },
    { "OpacityClamped", [](Project& p, const std::string& u) { return p.setSubtitleOpacity(u, -2.0); },
        [](const SubtitleItem& t) { EXPECT_EQ(t.opacity, 0.0); } },
    { "VolumeClamped", [](Project& p, const std::string& u) { return p.setSubtitleVolume(u, 25.0); },
        [](const SubtitleItem& t) { EXPECT_EQ(t.volume, 10.0); } },
    { "TemplateJson", [](Project& p, const std::string& u) { return p.setSubtitleTitleTemplateJson(u, "{\"a\":1}"); },
        [](const SubtitleItem& t) { EXPECT_EQ(t.titleTemplateJSON, "{\"a\":1}"); } },
    { "TemplateTexts",
        [](Project& p, const std::string& u) {
            return p.setSubtitleTitleTemplateTexts(u, { "a", "b" });
        },
        [](const SubtitleItem& t) {
            EXPECT_EQ(t.titleTemplateTexts, (std::vector<std::string> { "a", "b" }));
        } },
    { "Lane", [](Project& p, const std::string& u) { return p.setSubtitleItemLane(u, 2); },
        [](const SubtitleItem& t) {
            EXPECT_EQ(t.laneIndex, 2);
            EXPECT_TRUE(t.lanePinned);
        } },
    { "LanePinned", [](Project& p, const std::string& u) { return p.setSubtitleItemLanePinned(u, true); },
        [](const SubtitleItem& t) { EXPECT_TRUE(t.lanePinned); } },
};

INSTANTIATE_TEST_SUITE_P(Writers, TextWriterTest, ::testing::ValuesIn(kTextWriters),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubtitleTest, NanPositionAlwaysCountsAsAChange)
{
    setPage(textPage());
    EXPECT_TRUE(project.setSubtitlePosition("t0", std::nan(""), 0.85));
    EXPECT_TRUE(project.setSubtitlePosition("t0", std::nan(""), 0.85));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SubtitleTest, UnconditionalWritersAlwaysMark)
{
    setPage(textPage());
    SubtitleItem source = textItem("src", 0, 1);
    source.fontFamily = "Serif";
    source.fontFilePath = "/fonts/serif.ttf";
    source.strokeWidth = 2.0;
    source.maxWidth = 300;
    source.subtitleAnimation = SubtitleAnimationModel { 4, 4, 0.3, "FFCC01FF" };
    source.captionTemplateID = "tpl";
    source.content = "not copied";
    ASSERT_TRUE(project.applySubtitleTemplateStyle("t0", source));
    ASSERT_TRUE(project.setSubtitleCaptionStyle("t0", source));
    const SubtitleItem& t = *project.findSubtitleItem("t0");
    EXPECT_EQ(t.fontFamily, "Serif");
    EXPECT_EQ(t.fontFilePath, "/fonts/serif.ttf");
    EXPECT_EQ(t.strokeWidth, 2.0);
    EXPECT_EQ(t.maxWidth, 300);
    EXPECT_EQ(t.subtitleAnimation, source.subtitleAnimation);
    EXPECT_EQ(t.captionTemplateID, "tpl");
    EXPECT_EQ(t.content, "text t0");

    ASSERT_TRUE(project.setSubtitleWordAnimation("t0", SubtitleAnimationModel { 1, 1, 0.2, "" }));
    ASSERT_TRUE(project.setSubtitleWordAnimation("t0", SubtitleAnimationModel { 1, 1, 0.2, "" }));
    AnimatorParameters a;
    a.outItem = AnimatorItem { 3, 1.0 };
    ASSERT_TRUE(project.setSubtitleAnimation("t0", a));
    EXPECT_EQ(t.animatorParameters, a);
    EXPECT_EQ(changes.count(), 5);
    EXPECT_FALSE(project.setSubtitleCaptionStyle("nope", source));
    EXPECT_FALSE(project.setSubtitleWordAnimation("nope", {}));
    EXPECT_FALSE(project.setSubtitleAnimatorParameters("nope", a));
    EXPECT_EQ(changes.count(), 5);
}

TEST_F(SubtitleTest, GettersAndFontRewrite)
{
    PageState p = textPage();
    p.subtitleTracks[0].items[0].opacity = 0.5;
    p.subtitleTracks[0].items[0].fontFamily = "Old";
    p.subtitleTracks[0].items[0].fontStyle = "Regular";
    p.subtitleTracks[0].items[1].fontFamily = "Old";
    p.subtitleTracks[0].items[1].titleTemplateMd5 = "abc"; // templates keep their fonts
    setPage(p);
    EXPECT_EQ(project.subtitleOpacity("t0"), 0.5);
    EXPECT_EQ(project.subtitleOpacity("nope"), 1.0);
    EXPECT_EQ(project.subtitleVolume("nope"), 1.0);

    const int n = project.rewriteSubtitleFonts([](const SubtitleItem& item) {
        return std::optional<std::pair<std::string, std::string>>(std::make_pair(item.fontFamily + "New", "Bold"));
    });
    EXPECT_EQ(n, 1);
    EXPECT_EQ(project.findSubtitleItem("t0")->fontFamily, "OldNew");
    EXPECT_EQ(project.findSubtitleItem("t1")->fontFamily, "Old");
    EXPECT_EQ(project.rewriteSubtitleFonts({}), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(project.isDirty());
}

} // namespace
} // namespace kx::test

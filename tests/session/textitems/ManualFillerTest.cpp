// Manual filler removal over a real session: struck words and picked pauses are cut from the
// clip the captions came from, the captions follow (texts, word timings, times), translations
// are marked stale or removed with their originals, and one undo restores clips and captions.
#include "../core/SessionFixture.h"

#include "project/storage/PageStateJson.h"
#include "support/LogCapture.h"

#include <nlohmann/json.hpp>

namespace kx::test {
namespace {

SubtitleItem caption(const char* uuid, const char* text, std::vector<WordTiming> words, int languageSource = 0)
{
    SubtitleItem c = makeTextItem(uuid, words.front().startUs, words.back().endUs);
    c.content = text;
    c.autoCaptionGenerated = true;
    c.sourceUUID = "m0";
    c.titleType = 80001;
    c.languageSource = languageSource;
    if (languageSource == 0)
        c.wordTimings = std::move(words);
    return c;
}

class ManualFillerTest : public SessionTest {
protected:
    void SetUp() override
    {
        // m0 shows source 0-10 s at 0 s. c1 "so um hello" (0.5-2.0 s) with its translation t1;
        // c2 "world" 3.5-4.0 s; c3 "again" 8.0-8.5 s.
        open([](ProjectBuilder& b) {
            b.main({ 10 * kSecond });
            SubtitleItem c1 = caption("c1", "so um hello",
                { { "so", 500000, 1000000, 1 }, { "um", 1000000, 1400000, 1 }, { "hello", 1500000, 2000000, 0 } });
            c1.captionID = "p1";
            SubtitleItem t1 = caption("t1", "also hallo", { { "", 500000, 2000000, 0 } }, 1);
            t1.captionID = "p1";
            SubtitleItem c2 = caption("c2", "world", { { "world", 3500000, 4000000, 0 } });
            SubtitleItem c3 = caption("c3", "again", { { "again", 8 * kSecond, 8500000, 0 } });
            b.page().subtitleTracks[0].items = { c1, t1, c2, c3 };
        });
    }
    nlohmann::json tracksJson() { return { { "video", page().videoTracks }, { "subtitles", page().subtitleTracks } }; }
    const SubtitleItem* item(const char* uuid)
    {
        for (const SubtitleItem& c : page().subtitleTracks[0].items)
            if (c.uuid == uuid)
                return &c;
        return nullptr;
    }
    std::int64_t mainLength() { return page().mainTrackEndUs(); }
};

TEST_F(ManualFillerTest, StruckWordIsCutAndCaptionsFollowInOneStep)
{
    session->setPlayheadUs(5 * kSecond);
    const nlohmann::json before = tracksJson();
    const ManualFillerOutcome out = session->commitManualFillerRemoval({ { "c1", { 1 } } }, true, {});
    ASSERT_EQ(out.status, ManualFillerOutcome::Done);
    EXPECT_TRUE(out.anyClipCut);
    EXPECT_EQ(out.editedCaptionIds, std::vector<std::string> { "c1" });
    EXPECT_EQ(session->undoDescription(), "Remove Filler Words");
    EXPECT_EQ(mainLength(), 9600000); // "um" 1.0-1.4 s cut, the main track rippled

    const SubtitleItem* c1 = item("c1");
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->content, "so hello");
    ASSERT_EQ(c1->wordTimings.size(), 2u);
    EXPECT_EQ(c1->wordTimings[1].text, "hello");
    EXPECT_EQ(c1->wordTimings[1].startUs, 1500000); // word timings stay in source time
    EXPECT_EQ(c1->startTimeUs, 500000);
    EXPECT_EQ(c1->endTimeUs, 1600000);
    EXPECT_TRUE(c1->fillerCleaned);
    const SubtitleItem* t1 = item("t1");
    ASSERT_TRUE(t1);
    EXPECT_TRUE(t1->translationStale);
    EXPECT_FALSE(t1->fillerCleaned);
    EXPECT_EQ(t1->endTimeUs, 1600000);
    EXPECT_EQ(item("c2")->startTimeUs, 3100000);
    EXPECT_TRUE(item("c2")->fillerCleaned); // its clip was cut
    EXPECT_EQ(item("c2")->content, "world");

    session->setPlayheadUs(0);
    session->undo();
    EXPECT_EQ(tracksJson(), before);
    EXPECT_EQ(session->playheadUs(), 5 * kSecond);
    session->redo();
    EXPECT_EQ(item("c1")->content, "so hello");
    EXPECT_EQ(mainLength(), 9600000);
}

TEST_F(ManualFillerTest, StrikingEveryWordRemovesTheCaptionAndItsTranslation)
{
    LogCapture log;
    const ManualFillerOutcome out = session->commitManualFillerRemoval({ { "c1", { 0, 1, 2 } } }, false, {});
    ASSERT_EQ(out.status, ManualFillerOutcome::Done);
    EXPECT_TRUE(out.editedCaptionIds.empty());
    EXPECT_FALSE(item("c1"));
    EXPECT_FALSE(item("t1"));
    EXPECT_TRUE(log.contains("1 caption(s) edited, 2 removed, 1 clip(s) cut"));
    // 0.5-1.4 s and 1.5-2.0 s (0.1 s apart, two windows): 1.4 s in all.
    EXPECT_EQ(mainLength(), 8600000);
    EXPECT_EQ(item("c2")->startTimeUs, 2100000);
}

TEST_F(ManualFillerTest, PausesOnOfferAndCutWithoutChangingTexts)
{
    const std::vector<ManualFillerPause> pauses = session->manualFillerPauses({ "c1" });
    // Only the 1.5 s silence after "hello" touches a reviewed caption.
    ASSERT_EQ(pauses.size(), 1u);
    const ManualFillerPause& p = pauses[0];
    EXPECT_EQ(p.key, QStringLiteral("pause#m0#2000000"));
    EXPECT_EQ(p.startUs, 2 * kSecond);
    EXPECT_EQ(p.endUs, 3500000);
    EXPECT_TRUE(p.betweenWords);
    EXPECT_EQ(p.prevCaption, "c1");
    EXPECT_EQ(p.prevWord, 2);
    EXPECT_EQ(p.nextCaption, "c2");
    EXPECT_EQ(p.nextWord, 0);
    EXPECT_EQ(session->manualFillerPauses({ "c3" }).size(), 2u); // the gap before and the tail after

    // Between two kept words the pause keeps 0.4 s: 2.0-3.1 s goes.
    const ManualFillerOutcome out = session->commitManualFillerRemoval({}, false, pauses);
    ASSERT_EQ(out.status, ManualFillerOutcome::Done);
    EXPECT_TRUE(out.anyClipCut);
    EXPECT_TRUE(out.editedCaptionIds.empty());
    EXPECT_EQ(mainLength(), 8900000);
    EXPECT_EQ(item("c1")->content, "so um hello");
    EXPECT_EQ(item("c2")->startTimeUs, 2400000);

    // The clip's captions are cleaned now: no more pauses on offer there.
    EXPECT_TRUE(session->manualFillerPauses({ "c1" }).empty());
}

TEST_F(ManualFillerTest, APauseBetweenTwoStruckWordsIsCutWhole)
{
    const std::vector<ManualFillerPause> pauses = session->manualFillerPauses({ "c1" });
    ASSERT_EQ(pauses.size(), 1u);
    const ManualFillerOutcome out
        = session->commitManualFillerRemoval({ { "c1", { 2 } }, { "c2", { 0 } } }, false, pauses);
    ASSERT_EQ(out.status, ManualFillerOutcome::Done);
    EXPECT_EQ(mainLength(), 7500000); // "hello", the pause and "world": 1.5-4.0 s
    EXPECT_FALSE(item("c2"));
    EXPECT_EQ(item("c1")->content, "so um");
}

TEST_F(ManualFillerTest, RefusalsLeaveTheProjectAsItWas)
{
    const nlohmann::json before = tracksJson();
    EXPECT_EQ(session->commitManualFillerRemoval({}, false, {}).status, ManualFillerOutcome::NothingToRemove);
    EXPECT_EQ(session->commitManualFillerRemoval({ { "gone", { 0 } }, { "c1", {} } }, false, {}).status,
        ManualFillerOutcome::NothingToRemove);
    session->beginMacro(QStringLiteral("Other"));
    EXPECT_EQ(session->commitManualFillerRemoval({ { "c1", { 1 } } }, false, {}).status, ManualFillerOutcome::Failed);
    session->cancelMacro();
    page().videoTracks[0].items[0].isReverse = true;
    session->rebuildUuidIndex();
    EXPECT_EQ(
        session->commitManualFillerRemoval({ { "c1", { 1 } } }, false, {}).status, ManualFillerOutcome::Unsupported);
    EXPECT_TRUE(session->manualFillerPauses({ "c1" }).empty());
    page().videoTracks[0].items[0].isReverse = false;
    page().videoTracks[0].items[0].lockedInEditor = true;
    session->rebuildUuidIndex();
    LogCapture log;
    EXPECT_EQ(session->commitManualFillerRemoval({ { "c1", { 1 } } }, false, {}).status, ManualFillerOutcome::Failed);
    EXPECT_TRUE(log.contains("is locked"));
    page().videoTracks[0].items[0].lockedInEditor = false;
    EXPECT_EQ(tracksJson(), before);
    EXPECT_FALSE(session->canUndo());
}

TEST_F(ManualFillerTest, TranslationPartners)
{
    EXPECT_EQ(session->translationPartnerIds({ "c1", "c2", "t1", "gone" }), std::vector<std::string> { "t1" });
}

} // namespace
} // namespace kx::test

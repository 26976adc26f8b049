// Caption commits: on-machine segments and cloud outcomes as one undo step each (replacing the
// earlier captions of a source, creating the caption track), title types by source, bilingual
// pairs, refusals, the stale flag; and the drafts of a cloud outcome.
#include "../core/SessionFixture.h"

#include "project/storage/PageStateJson.h"
#include "session/SessionCaptions.h"
#include "support/LogCapture.h"

#include <nlohmann/json.hpp>

namespace kx::test {
namespace {

CaptionSegment seg(std::int64_t startUs, std::int64_t endUs, const char* text)
{
    CaptionSegment s;
    s.startUs = startUs;
    s.endUs = endUs;
    s.text = QString::fromUtf8(text);
    return s;
}

CloudSegment cloud(double start, double end, const char* text, const char* translated = "")
{
    CloudSegment s;
    s.start = start;
    s.end = end;
    s.text = QString::fromUtf8(text);
    s.translated = QString::fromUtf8(translated);
    return s;
}

class CaptionCommitTest : public SessionTest {
protected:
    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 10 * kSecond, 10 * kSecond }).overlay("ov", 0, 5 * kSecond).music("song", 0, 8 * kSecond);
        });
    }
    // The subtitle tracks as stored, items in time order (an undone removal appends its item).
    nlohmann::json subtitleJson()
    {
        std::vector<SubtitleTrack> tracks = page().subtitleTracks;
        for (SubtitleTrack& t : tracks)
            std::sort(t.items.begin(), t.items.end(),
                [](const SubtitleItem& a, const SubtitleItem& b) { return a.startTimeUs < b.startTimeUs; });
        return nlohmann::json(tracks);
    }
    std::vector<const SubtitleItem*> captions()
    {
        std::vector<const SubtitleItem*> out;
        for (const SubtitleTrack& t : page().subtitleTracks)
            for (const SubtitleItem& i : t.items)
                if (i.autoCaptionGenerated)
                    out.push_back(&i);
        return out;
    }
};

TEST_F(CaptionCommitTest, ReplacingCommitKeepsTheGroupAndUndoesInOneStep)
{
    const nlohmann::json before = subtitleJson();
    QSignalSpy committed(session.get(), &EditorSession::autoCaptionsCommitted);
    ASSERT_TRUE(session->commitAutoCaptionSegments(
        { seg(0, kSecond, "one"), seg(kSecond, 2 * kSecond, "two") }, "m0", "media-1", false, "default"));
    ASSERT_EQ(captions().size(), 2u);
    const std::string group = captions()[0]->localTaskID;
    EXPECT_EQ(group.size(), 36u);
    for (const SubtitleItem* c : captions()) {
        EXPECT_EQ(c->localTaskID, group);
        EXPECT_EQ(c->titleType, kCaptionTitleTypeMain);
        EXPECT_EQ(c->captionGenerateSource, 1);
        EXPECT_EQ(c->sourceUUID, "m0");
        EXPECT_EQ(c->sourceMediaIdentifier, "media-1");
        EXPECT_EQ(c->fontFamily, "Inter");
        EXPECT_TRUE(c->bold);
        EXPECT_EQ(c->taskID, captions()[0]->taskID);
    }
    EXPECT_NE(captions()[0]->captionID, captions()[1]->captionID);
    ASSERT_EQ(committed.size(), 1);
    EXPECT_EQ(committed[0][0].toString(), QStringLiteral("s1"));
    const nlohmann::json afterFirst = subtitleJson();

    ASSERT_TRUE(session->commitAutoCaptionSegments({ seg(3 * kSecond, 4 * kSecond, "three") }, "m0", "", true, ""));
    ASSERT_EQ(captions().size(), 1u);
    EXPECT_EQ(captions()[0]->content, "three");
    EXPECT_EQ(captions()[0]->localTaskID, group);
    EXPECT_EQ(session->undoDescription(), "Auto Caption");

    session->undo();
    EXPECT_EQ(subtitleJson(), afterFirst);
    session->undo();
    EXPECT_EQ(subtitleJson(), before);
    session->redo();
    EXPECT_EQ(captions().size(), 2u);
}

TEST_F(CaptionCommitTest, CommitWithoutReplaceJoinsTheGroupAndEmptyInputCommitsNothing)
{
    ASSERT_TRUE(session->commitAutoCaptionSegments({ seg(0, kSecond, "a") }, "m0", "", false, ""));
    ASSERT_TRUE(session->commitAutoCaptionSegments({ seg(kSecond, 2 * kSecond, "b") }, "m0", "", false, ""));
    ASSERT_EQ(captions().size(), 2u);
    EXPECT_EQ(captions()[0]->localTaskID, captions()[1]->localTaskID);

    LogCapture log;
    const nlohmann::json before = subtitleJson();
    EXPECT_FALSE(session->commitAutoCaptionSegments({}, "m0", "", true, ""));
    EXPECT_FALSE(session->commitAutoCaptionSegments(
        { seg(kSecond, kSecond, "zero"), seg(2 * kSecond, kSecond, "backwards"), seg(0, kSecond, "  \t") }, "m0", "",
        true, ""));
    EXPECT_TRUE(log.contains("nothing to push"));
    EXPECT_EQ(subtitleJson(), before); // the replaced captions stay

    CloudCaptionOutcome failed;
    failed.segments = { cloud(0, 1, "hello") };
    failed.error = QStringLiteral("quota");
    EXPECT_FALSE(session->commitCloudCaptions(failed));
    EXPECT_FALSE(session->commitCloudCaptions(CloudCaptionOutcome {}));
    EXPECT_TRUE(log.contains("no usable caption segments"));
    EXPECT_EQ(subtitleJson(), before);
}

TEST_F(CaptionCommitTest, TitleTypeFollowsTheSource)
{
    struct Case {
        const char* source;
        int titleType;
    };
    const Case cases[]
        = { { "m0", kCaptionTitleTypeMain }, { "m1", kCaptionTitleTypeMain }, { "ov", kCaptionTitleTypeOverlay },
              { "song", kCaptionTitleTypeAudio }, { "nothing", kCaptionTitleTypeMain }, { "", kCaptionTitleTypeMain } };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionCaptions::of(session.get())->captionTitleTypeForSource(c.source), c.titleType) << c.source;
        CloudCaptionOutcome o;
        o.segments = { cloud(0, 1, "x") };
        o.sourceUuid = c.source;
        o.durationUs = 5 * kSecond;
        ASSERT_TRUE(session->commitCloudCaptions(o));
        EXPECT_EQ(captions().back()->titleType, c.titleType) << c.source;
    }
}

TEST_F(CaptionCommitTest, CaptionTrackIsCreatedInsideTheMacro)
{
    page().subtitleTracks[0].uuid.clear();
    session->rebuildUuidIndex();
    LogCapture log;
    ASSERT_TRUE(session->commitAutoCaptionSegments({ seg(0, kSecond, "a") }, "m0", "", false, ""));
    EXPECT_TRUE(log.contains("(created=true)"));
    const std::string track = page().subtitleTracks[0].uuid;
    EXPECT_EQ(track.size(), 36u);
    EXPECT_EQ(captions().size(), 1u);
    session->undo();
    EXPECT_TRUE(page().subtitleTracks[0].uuid.empty());
    EXPECT_TRUE(captions().empty());

    page().subtitleTracks.clear();
    ASSERT_TRUE(session->commitAutoCaptionSegments({ seg(0, kSecond, "a") }, "m0", "", false, ""));
    ASSERT_EQ(page().subtitleTracks.size(), 1u);
    EXPECT_EQ(captions().size(), 1u);
}

TEST_F(CaptionCommitTest, BilingualPairTranslationFirstAndPlacedAsAPair)
{
    CloudCaptionOutcome o;
    o.segments = { cloud(0.5, 1.5, "hello", "bonjour") };
    o.layout = kCaptionBilingual;
    o.timelineOffsetUs = 10 * kSecond;
    o.durationUs = 5 * kSecond;
    o.sourceUuid = "m1";
    o.taskId = "task-1";
    o.recognisedLanguage = "en";
    o.translationLanguage = "fr";
    o.fillerCleaned = true;
    ASSERT_TRUE(session->commitCloudCaptions(o));
    const auto c = captions();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0]->content, "bonjour");
    EXPECT_EQ(c[0]->languageSource, 1);
    EXPECT_EQ(c[0]->languageCode, "fr");
    EXPECT_EQ(c[0]->anchorBox, 0);
    EXPECT_FALSE(c[0]->fillerCleaned);
    EXPECT_EQ(c[0]->fontPointSize, kDefaultTranslationPointSize);
    EXPECT_EQ(c[1]->content, "hello");
    EXPECT_EQ(c[1]->languageCode, "en");
    EXPECT_EQ(c[1]->anchorBox, 2);
    EXPECT_TRUE(c[1]->fillerCleaned);
    EXPECT_EQ(c[0]->captionID, c[1]->captionID);
    for (const SubtitleItem* i : c) {
        EXPECT_LE(i->posYNorm, kBilingualPosYNorm);
        EXPECT_EQ(i->startTimeUs, 10500000);
        EXPECT_EQ(i->endTimeUs, 11500000);
        EXPECT_EQ(i->captionGenerateSource, 2);
        EXPECT_EQ(i->taskID, "task-1");
    }
}

TEST_F(CaptionCommitTest, StaleFlagIsOneUndoStepAndSkipsUnchangedItems)
{
    ASSERT_TRUE(session->commitAutoCaptionSegments(
        { seg(0, kSecond, "a"), seg(kSecond, 2 * kSecond, "b") }, "m0", "", false, ""));
    const std::vector<std::string> ids = { captions()[0]->uuid, captions()[1]->uuid, "missing" };
    QSignalSpy changed(session.get(), &EditorSession::subtitleChanged);
    ASSERT_TRUE(session->setTranslationsStale(ids, true));
    EXPECT_EQ(changed.size(), 2);
    EXPECT_TRUE(captions()[0]->translationStale && captions()[1]->translationStale);
    EXPECT_EQ(session->undoDescription(), "Mark translations stale");
    EXPECT_FALSE(session->setTranslationsStale(ids, true));
    session->undo();
    EXPECT_FALSE(captions()[0]->translationStale || captions()[1]->translationStale);
    EXPECT_FALSE(session->setTranslationsStale(ids, false));
}

TEST_F(CaptionCommitTest, PairsAreFoundQueriedAndDeletedTogether)
{
    CloudCaptionOutcome o;
    o.segments = { cloud(0, 1, "hello", "bonjour"), cloud(1, 2, "world", "monde") };
    o.layout = kCaptionBilingual;
    o.durationUs = 5 * kSecond;
    o.sourceUuid = "m0";
    o.taskId = "task-9";
    o.translationLanguage = "fr";
    ASSERT_TRUE(session->commitCloudCaptions(o));
    ASSERT_TRUE(session->commitAutoCaptionSegments({ seg(3 * kSecond, 4 * kSecond, "alone") }, "m1", "", false, ""));
    const auto c = captions();
    ASSERT_EQ(c.size(), 5u);
    const std::string bonjour = c[0]->uuid, hello = c[1]->uuid, monde = c[2]->uuid, world = c[3]->uuid,
                      alone = c[4]->uuid;
    EXPECT_EQ(session->captionPartnerUuid(hello), bonjour);
    EXPECT_EQ(session->captionPartnerUuid(bonjour), hello);
    EXPECT_EQ(session->captionPartnerUuid(world), monde);
    EXPECT_EQ(session->captionPartnerUuid(alone), "");
    EXPECT_EQ(session->captionPartnerUuid("missing"), "");
    EXPECT_EQ(session->captionTranslationInfo(hello),
        std::make_optional(std::make_pair(std::string("task-9"), std::string("fr"))));
    EXPECT_FALSE(session->captionTranslationInfo(bonjour)); // a translation line
    EXPECT_FALSE(session->captionTranslationInfo(alone)); // made on the machine

    ASSERT_TRUE(session->setTranslationsStale({ monde }, true));
    const auto stale = session->staleTranslationOriginals();
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_EQ(stale[0].uuid, world);

    const nlohmann::json before = subtitleJson();
    ASSERT_TRUE(session->deleteCaptionPair(QString::fromStdString(hello)));
    EXPECT_EQ(session->findSubtitleItem(hello), nullptr);
    EXPECT_EQ(session->findSubtitleItem(bonjour), nullptr);
    EXPECT_EQ(session->undoDescription(), "Delete Caption");
    session->undo();
    EXPECT_EQ(subtitleJson(), before);

    ASSERT_TRUE(session->deleteCaptionPair(QString::fromStdString(alone)));
    EXPECT_EQ(captions().size(), 4u);
    EXPECT_NE(session->undoDescription(), "Delete Caption");
}

TEST(CaptionDrafts, LayoutsSpansAndDrops)
{
    struct Case {
        int layout;
        std::vector<std::pair<std::string, int>> drafts; // text, languageSource in order
    };
    const Case cases[] = {
        { kCaptionSourceOnly, { { "hi", 0 }, { "late", 0 } } },
        { kCaptionTranslationOnly, { { "salut", 1 }, { "tard", 1 } } },
        { kCaptionBilingual, { { "hi", 0 }, { "salut", 1 }, { "late", 0 }, { "tard", 1 } } },
    };
    for (const Case& c : cases) {
        CloudCaptionOutcome o;
        o.layout = c.layout;
        o.timelineOffsetUs = 2 * kSecond;
        o.durationUs = 3 * kSecond;
        o.segments = { cloud(2.5, 4.0, "late", "tard"), cloud(0, 1, "hi", "salut"), cloud(1, 2, "  ", ""),
            cloud(3.5, 4, "outside", "dehors") };
        const auto drafts = buildCaptionItemDrafts(o);
        ASSERT_EQ(drafts.size(), c.drafts.size()) << c.layout;
        for (std::size_t i = 0; i < drafts.size(); ++i) {
            EXPECT_EQ(drafts[i].text, c.drafts[i].first);
            EXPECT_EQ(drafts[i].languageSource, c.drafts[i].second);
            EXPECT_EQ(drafts[i].secondLine, c.layout == kCaptionBilingual ? c.drafts[i].second : 0);
        }
        EXPECT_EQ(drafts.front().startUs, 2 * kSecond);
        EXPECT_EQ(drafts.front().endUs, 3 * kSecond);
        EXPECT_EQ(drafts.back().startUs, 4500000);
        EXPECT_EQ(drafts.back().endUs, 5 * kSecond); // limited to the clip's duration
    }
}

} // namespace
} // namespace kx::test

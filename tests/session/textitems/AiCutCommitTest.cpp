// The pending AI-cut batch over a real session: a selection cuts main-track, overlay and audio
// clips and rewrites their captions in one "AI Cut" step that one undo reverts; stale or
// unusable batches are refused before anything changes; the batch's captions are committed
// without cutting.
#include "../core/SessionFixture.h"

#include "project/captions/AiCutPlanning.h"
#include "project/storage/PageStateJson.h"
#include "session/SessionCaptions.h"
#include "support/LogCapture.h"

#include <nlohmann/json.hpp>

namespace kx::test {
namespace {

CloudWord word(int id, double start, double end, const char* text, int filler = 0)
{
    CloudWord w;
    w.id = id;
    w.start = start;
    w.end = end;
    w.text = QString::fromUtf8(text);
    w.fillerKind = filler;
    return w;
}

CloudSegment segment(double start, double end, const char* text, const char* translated = "")
{
    CloudSegment s;
    s.start = start;
    s.end = end;
    s.text = QString::fromUtf8(text);
    s.translated = QString::fromUtf8(translated);
    return s;
}

class AiCutCommitTest : public SessionTest {
protected:
    void SetUp() override
    {
        // Main m0 0-10 s, m1 10-20 s; overlay "ov" 0-5 s; music "song" 0-8 s.
        open([](ProjectBuilder& b) {
            b.main({ 10 * kSecond, 10 * kSecond }).overlay("ov", 0, 5 * kSecond).music("song", 0, 8 * kSecond);
        });
    }

    // A recognised clip whose words are "so" (filler) "hello" "um" (filler) ... "world".
    PendingAiCutClip pending(const char* uuid, int kind = 0)
    {
        PendingAiCutClip c;
        c.clipUuid = QString::fromUtf8(uuid);
        c.clipKind = kind;
        c.sourceIdentifier = std::string("media-") + uuid;
        if (kind == 1) {
            const MusicItem* m = session->findMusicItem(uuid);
            c.timelineStartUs = m->startTimeUs;
            c.durationUs = m->sliceDurationUs;
            c.sourceBeginUs = m->beginUs;
            c.clipWindow = aiCutSourceSnapshotOf(*m);
        } else {
            const VideoSlice* s = session->findSlice(uuid);
            c.timelineStartUs = s->startTimeUs;
            c.durationUs = s->displayDurationUs;
            c.sourceBeginUs = s->beginUs;
            c.clipWindow = aiCutSourceSnapshotOf(*s);
        }
        c.words = { word(0, 0.5, 1.0, "so", 1), word(1, 1.0, 1.5, "hello"), word(2, 2.0, 2.4, "um", 1),
            word(3, 3.0, 3.6, "world") };
        c.segments = { segment(0.5, 1.5, "so hello", "also hallo"), segment(2.0, 2.4, "um", "ähm"),
            segment(3.0, 3.6, "world", "welt") };
        c.candidates = buildAiCutCandidates(c.words, static_cast<double>(c.durationUs) / 1e6);
        c.taskId = QStringLiteral("task-") + c.clipUuid;
        c.detectedLanguage = QStringLiteral("en");
        return c;
    }

    // The tracks as stored (the canvas follows the first main clip and is not the cut's business).
    nlohmann::json pageJson()
    {
        return { { "video", page().videoTracks }, { "audio", page().audioTracks },
            { "subtitles", page().subtitleTracks } };
    }

    std::vector<const SubtitleItem*> captions()
    {
        std::vector<const SubtitleItem*> out;
        for (const SubtitleTrack& t : page().subtitleTracks)
            for (const SubtitleItem& i : t.items)
                if (i.autoCaptionGenerated)
                    out.push_back(&i);
        std::sort(out.begin(), out.end(),
            [](const SubtitleItem* a, const SubtitleItem* b) { return a->startTimeUs < b->startTimeUs; });
        return out;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> mainSpans()
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        for (const VideoSlice& s : page().videoTracks[0].items)
            out.emplace_back(s.startTimeUs, s.displayDurationUs);
        return out;
    }
};

TEST_F(AiCutCommitTest, MainTrackCutRetimesCaptionsAndUndoesInOneStep)
{
    session->setPlayheadUs(17 * kSecond);
    const nlohmann::json before = pageJson();
    QSignalSpy changed(session.get(), &EditorSession::pendingAiCutChanged);
    session->setPendingAiCut({ pending("m1") });
    EXPECT_TRUE(session->hasPendingAiCut());

    // "um" (2.0-2.4 s of m1) goes; "so" stays although it is a filler: it is not selected.
    const auto result = session->commitFillerCleanup({ "word_2" }, { pending("m1").segments }, false);
    ASSERT_EQ(result, AiCutCommitResult::Committed);
    EXPECT_FALSE(session->hasPendingAiCut());
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(session->undoDescription(), "AI Cut");

    // The main track rippled by 0.4 s: m1 is two pieces 10-12 s and 12-19.6 s.
    const std::vector<std::pair<std::int64_t, std::int64_t>> spans
        = { { 0, 10 * kSecond }, { 10 * kSecond, 2 * kSecond }, { 12 * kSecond, 7600000 } };
    EXPECT_EQ(mainSpans(), spans);

    // The "um" caption fell into the cut; "world" (source 3.0 s) moved 0.4 s left. Source
    // language only (translated false), filler-cleaned, word timings in source time.
    const auto c = captions();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0]->content, "so hello");
    EXPECT_EQ(c[0]->startTimeUs, 10500000);
    EXPECT_EQ(c[0]->endTimeUs, 11500000);
    EXPECT_EQ(c[1]->content, "world");
    EXPECT_EQ(c[1]->startTimeUs, 12600000);
    EXPECT_EQ(c[1]->endTimeUs, 13200000);
    // The cut began inside m1, so its first piece is a new slice: the captions belong to it.
    const std::string firstPiece = page().videoTracks[0].items[1].uuid;
    EXPECT_NE(firstPiece, "m1");
    for (const SubtitleItem* i : c) {
        EXPECT_TRUE(i->fillerCleaned);
        EXPECT_EQ(i->languageSource, 0);
        EXPECT_EQ(i->sourceUUID, firstPiece);
        EXPECT_EQ(i->titleType, kCaptionTitleTypeMain);
    }
    ASSERT_EQ(c[0]->wordTimings.size(), 2u);
    EXPECT_EQ(c[0]->wordTimings[0], (WordTiming { "so", 500000, 1000000, 1 }));
    EXPECT_EQ(c[0]->wordTimings[1], (WordTiming { "hello", 1000000, 1500000, 0 }));

    session->setPlayheadUs(2 * kSecond);
    session->undo();
    EXPECT_EQ(pageJson(), before);
    EXPECT_EQ(session->playheadUs(), 17 * kSecond);
    session->redo();
    EXPECT_EQ(mainSpans(), spans);
    EXPECT_EQ(captions().size(), 2u);
}

TEST_F(AiCutCommitTest, ItemsLinkedToACutMainTrackPieceStayOnTheTimeline)
{
    // An overlay wholly inside the stretch cut from m1 (12.0-12.4 s); a plain linked delete of
    // that piece would take it along.
    ASSERT_TRUE(session->linkLayersEnabled());
    page().videoTracks[1].items.push_back(makeVideoSlice("inside", 12100000, 200000));
    session->rebuildUuidIndex();
    const nlohmann::json before = pageJson();
    session->setPendingAiCut({ pending("m1") });
    ASSERT_EQ(session->commitFillerCleanup({ "word_2" }, { {} }, false), AiCutCommitResult::Committed);
    EXPECT_TRUE(session->findSlice("inside"));
    EXPECT_TRUE(session->findSlice("ov"));
    session->undo();
    EXPECT_EQ(pageJson(), before);
}

TEST_F(AiCutCommitTest, OverlayAndAudioAreCollapsedAndCaptionsGoToTheFirstPiece)
{
    // Cutting "so" (0.5-1.0 s) from the overlay and the first second's silence from the song.
    PendingAiCutClip ov = pending("ov");
    PendingAiCutClip song = pending("song", 1);
    song.words = { word(0, 1.5, 2.0, "hey"), word(1, 2.2, 2.6, "there") };
    song.segments = { segment(1.5, 2.6, "hey there") };
    song.candidates = buildAiCutCandidates(song.words, 8.0); // silent_0: 0-1.5 s (leading)
    session->setPendingAiCut({ ov, song });
    ASSERT_EQ(session->commitFillerCleanup({ "word_0", "silent_1000000" }, { ov.segments, song.segments }, true),
        AiCutCommitResult::Committed);

    // The overlay keeps 0-0.5 s and 1.0-5 s, pulled together: 0-0.5 s and 0.5-4.5 s.
    std::vector<std::pair<std::int64_t, std::int64_t>> overlay;
    for (const VideoSlice& s : page().videoTracks[1].items)
        overlay.emplace_back(s.startTimeUs, s.displayDurationUs);
    std::sort(overlay.begin(), overlay.end());
    EXPECT_EQ(overlay, (std::vector<std::pair<std::int64_t, std::int64_t>> { { 0, 500000 }, { 500000, 4000000 } }));
    // The song lost its leading 1.5 s: one piece, where it was, 6.5 s long, source from 1.5 s.
    ASSERT_EQ(page().audioTracks[0].items.size(), 1u);
    const MusicItem& rest = page().audioTracks[0].items[0];
    EXPECT_EQ(rest.startTimeUs, 1500000);
    EXPECT_EQ(rest.sliceDurationUs, 6500000);
    EXPECT_EQ(rest.beginUs, 1500000);
    EXPECT_NE(rest.uuid, "song");

    // Song captions belong to the remaining piece (the first window started at the item start).
    bool songCaption = false;
    for (const SubtitleItem* c : captions())
        if (c->content == "hey there") {
            songCaption = true;
            EXPECT_EQ(c->sourceUUID, rest.uuid);
            EXPECT_EQ(c->titleType, kCaptionTitleTypeAudio);
            EXPECT_EQ(c->startTimeUs, 1500000);
            EXPECT_EQ(c->endTimeUs, 2600000);
        } else {
            EXPECT_EQ(c->titleType, kCaptionTitleTypeOverlay);
        }
    EXPECT_TRUE(songCaption);
}

TEST_F(AiCutCommitTest, StaleOrUnusableBatchesAreRefusedBeforeAnythingChanges)
{
    struct Case {
        const char* name;
        std::function<void(PageState&, EditorSession&)> arrange;
        QList<QList<CloudSegment>> segments;
        AiCutCommitResult want;
        const char* log;
    };
    const QList<CloudSegment> segs = { segment(3.0, 3.6, "world") };
    const Case cases[] = {
        { "clip deleted", [](PageState& p, EditorSession&) { p.videoTracks[1].items.clear(); }, { segs },
            AiCutCommitResult::SourceChanged, "no longer exists" },
        { "clip sped up", [](PageState& p, EditorSession&) { p.videoTracks[1].items[0].mSpeed = 2.0; }, { segs },
            AiCutCommitResult::SourceChanged, "trimmed or retimed" },
        { "clip trimmed", [](PageState& p, EditorSession&) { p.videoTracks[1].items[0].beginUs = 100000; }, { segs },
            AiCutCommitResult::SourceChanged, "trimmed or retimed" },
        { "clip locked", [](PageState& p, EditorSession&) { p.videoTracks[1].items[0].lockedInEditor = true; },
            { segs }, AiCutCommitResult::Failed, "is locked" },
        { "segment lists do not match", [](PageState&, EditorSession&) {}, { segs, segs }, AiCutCommitResult::Failed,
            "segment count" },
        { "a macro is open", [](PageState&, EditorSession& e) { e.beginMacro(QStringLiteral("Other")); }, { segs },
            AiCutCommitResult::Failed, "a macro is open" },
        { "nothing selected, no captions", [](PageState&, EditorSession&) {}, { {} }, AiCutCommitResult::Failed,
            "nothing to cut" },
    };
    const PageState base = page();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page() = base;
        session->rebuildUuidIndex();
        session->setPendingAiCut({ pending("ov") });
        c.arrange(page(), *session);
        session->rebuildUuidIndex();
        const nlohmann::json before = pageJson();
        LogCapture log;
        EXPECT_EQ(session->commitFillerCleanup({}, c.segments, false), c.want);
        EXPECT_TRUE(log.contains(c.log));
        if (session->isInMacro())
            session->cancelMacro();
        EXPECT_EQ(pageJson(), before);
        EXPECT_TRUE(session->hasPendingAiCut());
        EXPECT_FALSE(session->canUndo());
    }
}

TEST_F(AiCutCommitTest, ClipsThatCannotBeCutLinearlyAreRefused)
{
    PendingAiCutClip ov = pending("ov");
    page().videoTracks[1].items[0].isReverse = true;
    session->rebuildUuidIndex();
    ov.clipWindow = aiCutSourceSnapshotOf(*session->findSlice("ov"));
    session->setPendingAiCut({ ov });
    LogCapture log;
    EXPECT_EQ(session->commitFillerCleanup({ "word_0" }, { ov.segments }, false), AiCutCommitResult::Failed);
    EXPECT_TRUE(log.contains("cannot be cut linearly"));
    EXPECT_TRUE(session->hasPendingAiCut());
}

TEST_F(AiCutCommitTest, NothingSelectedWritesCaptionsWithoutCutting)
{
    const auto spans = mainSpans();
    session->setPendingAiCut({ pending("m1") });
    ASSERT_EQ(session->commitFillerCleanup({}, { pending("m1").segments }, true), AiCutCommitResult::Committed);
    EXPECT_EQ(mainSpans(), spans);
    // Bilingual off (no target language): three source lines at their recognised places.
    ASSERT_EQ(captions().size(), 3u);
    EXPECT_EQ(captions()[1]->content, "um");
    EXPECT_EQ(captions()[1]->startTimeUs, 12 * kSecond);
    EXPECT_FALSE(session->hasPendingAiCut());
}

TEST_F(AiCutCommitTest, OriginalCaptionsCommitEveryMatchingClipInOneStep)
{
    PendingAiCutClip m1 = pending("m1");
    m1.options.targetLanguage = QStringLiteral("de");
    m1.options.keepOriginalCaption = true;
    m1.options.bilingualSupported = true;
    PendingAiCutClip ov = pending("ov");
    session->setPendingAiCut({ m1, ov });

    // While another macro is open nothing happens and the batch stays.
    session->beginMacro(QStringLiteral("Other"));
    EXPECT_EQ(session->commitOriginalCaptions({}, false), 1);
    session->cancelMacro();
    EXPECT_TRUE(session->hasPendingAiCut());
    EXPECT_EQ(session->commitOriginalCaptions({ {} }, false), 1); // one list for two clips

    // The overlay was moved after recognition: skipped; m1 written, source language only.
    page().videoTracks[1].items[0].beginUs = 250000;
    session->rebuildUuidIndex();
    LogCapture log;
    EXPECT_EQ(session->commitOriginalCaptions({}, false), 0);
    EXPECT_TRUE(log.contains("no longer matches"));
    EXPECT_FALSE(session->hasPendingAiCut());
    const auto c = captions();
    ASSERT_EQ(c.size(), 3u);
    for (const SubtitleItem* i : c) {
        EXPECT_EQ(i->languageSource, 0);
        EXPECT_EQ(i->sourceUUID, "m1");
    }
    EXPECT_EQ(c[0]->startTimeUs, 10500000);
    ASSERT_EQ(c[0]->wordTimings.size(), 2u);
    EXPECT_EQ(session->undoDescription(), "Auto Caption");
    session->undo();
    EXPECT_TRUE(captions().empty());

    // Translated: both lines of each pair.
    session->setPendingAiCut({ m1 });
    EXPECT_EQ(session->commitOriginalCaptions({}, true), 0);
    EXPECT_EQ(captions().size(), 6u);
}

} // namespace
} // namespace kx::test

// The arithmetic of filler cuts as tables: removal ranges of a selection, cut windows snapped and
// joined on the timeline, refusals of clips that cannot be cut linearly, source times on the
// remaining pieces, retimed captions, cut candidates and the per-clip id numbering.
#include "project/captions/AiCutPlanning.h"
#include "support/ProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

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

void expectRanges(const QList<SecondsRange>& got, const QList<SecondsRange>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << "range " << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << "range " << i;
    }
}

TEST(AiCutPlanning, RemovalRangesOfASelection)
{
    // Words: a 0-1, b 1.5-2, c 2.9-3.2, d 6.2-7 (gaps 0.5, 0.9, 3.0); trailing to 10 s.
    const QList<CloudWord> words
        = { word(0, 0.0, 1.0, "a", 1), word(1, 1.5, 2.0, "b", 1), word(2, 2.9, 3.2, "c", 1), word(3, 6.2, 7.0, "d") };
    const QList<AiCutCandidate> candidates = buildAiCutCandidates(words, 10.0);
    // silent_0: 2.0-2.9 (after b), silent_1: 3.2-6.2 (after c), silent_2: 7-10 trailing.
    struct Case {
        const char* name;
        QSet<QString> selected;
        QList<SecondsRange> want;
    };
    const Case cases[] = {
        { "words 0.5 s apart go with their gap", { "word_0", "word_1" }, { { 0.0, 2.0 } } },
        { "words 0.9 s apart stay two ranges", { "word_1", "word_2" }, { { 1.5, 2.0 }, { 2.9, 3.2 } } },
        { "silence between kept words keeps 0.4 s", { "silent_0" }, { { 2.0, 2.5 } } },
        { "a 3 s silence keeps 0.6 s", { "silent_1" }, { { 3.2, 5.6 } } },
        { "silence between two selected words goes whole", { "silent_0", "word_1", "word_2" }, { { 1.5, 3.2 } } },
        { "the trailing silence goes whole", { "silent_2" }, { { 7.0, 10.0 } } },
        { "unknown ids remove nothing", { "word_9", "silent_9" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRanges(fillerRemovalRanges(words, candidates, c.selected), c.want);
    }
    // A 0.3 s pause between kept words leaves nothing to cut.
    const QList<CloudWord> close = { word(0, 0.0, 1.0, "x"), word(1, 1.3, 2.0, "y") };
    AiCutCandidate shortPause;
    shortPause.id = QStringLiteral("silent_0");
    shortPause.kind = AiCutCandidate::Silence;
    shortPause.start = 1.0;
    shortPause.end = 1.3;
    shortPause.afterWordIndex = 0;
    shortPause.betweenWords = true;
    EXPECT_TRUE(fillerRemovalRanges(close, { shortPause }, { "silent_0" }).isEmpty());
}

TEST(AiCutPlanning, PauseTrimKeepsBetweenPointFourAndPointSixSeconds)
{
    const struct {
        double length;
        double kept;
    } cases[] = { { 1.5, 0.4 }, { 2.0, 0.4 }, { 2.5, 0.5 }, { 3.0, 0.6 }, { 5.0, 0.6 } };
    for (const auto& c : cases) {
        const SecondsRange r = trimPauseRange({ 10.0, 10.0 + c.length }, true);
        EXPECT_NEAR(r.first, 10.0, 1e-12);
        EXPECT_NEAR(10.0 + c.length - r.second, c.kept, 1e-9) << c.length;
    }
    EXPECT_EQ(trimPauseRange({ 1.0, 2.0 }, false), SecondsRange(1.0, 2.0));
}

TEST(AiCutPlanning, CutWindowsSnapJoinAndDrop)
{
    const std::int64_t lo = 10 * kSecond;
    const std::int64_t hi = 20 * kSecond;
    struct Case {
        const char* name;
        QList<MicroRange> in;
        QList<MicroRange> want;
    };
    const Case cases[] = {
        { "end 20 ms before the clip end reaches it", { { 15 * kSecond, hi - 20000 } }, { { 15 * kSecond, hi } } },
        { "start 20 ms after the clip start moves to it", { { lo + 20000, 12 * kSecond } }, { { lo, 12 * kSecond } } },
        { "windows 20 ms apart join", { { 13 * kSecond, 14 * kSecond }, { 14 * kSecond + 20000, 15 * kSecond } },
            { { 13 * kSecond, 15 * kSecond } } },
        { "a 30 ms window goes", { { 13 * kSecond, 13 * kSecond + 30000 } }, {} },
        { "unsorted input comes out sorted", { { 16 * kSecond, 17 * kSecond }, { 12 * kSecond, 13 * kSecond } },
            { { 12 * kSecond, 13 * kSecond }, { 16 * kSecond, 17 * kSecond } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normaliseCutRanges(c.in, lo, hi), c.want);
    }
}

TEST(AiCutPlanning, SourceRangesMapThroughSpeedAndRefuseNonLinearClips)
{
    // A slice at 10 s showing source 4 s.. at speed 2 for 5 s on the timeline (source 4..14 s).
    VideoSlice slice = makeVideoSlice("v", 10 * kSecond, 5 * kSecond);
    slice.beginUs = 4 * kSecond;
    slice.mSpeed = 2.0;
    const auto windows = videoSliceCutRanges(slice, { { 6 * kSecond, 8 * kSecond }, { 13 * kSecond, 20 * kSecond } });
    ASSERT_TRUE(windows);
    // 6..8 s -> 11..12 s; 13..20 clipped to 13..14 -> 14.5..15 s.
    EXPECT_EQ(*windows, (QList<MicroRange> { { 11 * kSecond, 12 * kSecond }, { 14500000, 15 * kSecond } }));

    VideoSlice curved = slice;
    curved.speedPoints.push_back({});
    VideoSlice reversed = slice;
    reversed.isReverse = true;
    const VideoSlice photo = makePhotoSlice("p", 0, kSecond);
    for (const VideoSlice* s : std::initializer_list<const VideoSlice*> { &curved, &reversed, &photo })
        EXPECT_FALSE(videoSliceCutRanges(*s, { { 0, kSecond } }));
    MusicItem song = makeMusicItem("a", 0, 10 * kSecond);
    EXPECT_TRUE(audioItemCutRanges(song, { { kSecond, 2 * kSecond } }));
    song.speed = 1.5;
    EXPECT_FALSE(audioItemCutRanges(song, { { kSecond, 2 * kSecond } }));
}

TEST(AiCutPlanning, SourceTimesOnTheRemainingPieces)
{
    // Source 0..2 s at 0 s, source 3..5 s at 2 s (one second cut out).
    const QList<ClipPiece> pieces = { { 0, 2 * kSecond, 0, 1.0 }, { 2 * kSecond, 2 * kSecond, 3 * kSecond, 1.0 } };
    struct Case {
        std::int64_t source;
        bool forward;
        std::optional<std::int64_t> want;
    };
    const Case cases[] = {
        { 500000, true, 500000 },
        { 3500000, false, 2500000 },
        { 2 * kSecond, true, 2 * kSecond }, // the first piece's source end: not inside it
        { 2 * kSecond, false, 2 * kSecond },
        { 2500000, true, 2 * kSecond }, // in the removed stretch: next piece's start
        { 2500000, false, 2 * kSecond }, // ... or the previous piece's end
        { 6 * kSecond, true, std::nullopt },
        { -1, false, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapSourceToTimeline(pieces, c.source, c.forward), c.want) << c.source << " fwd=" << c.forward;
}

TEST(AiCutPlanning, CaptionsRetimedOntoThePieces)
{
    PendingAiCutClip clip;
    clip.sourceBeginUs = 10 * kSecond; // recognised second 0 is source 10 s
    clip.words = { word(0, 0.0, 1.0, "hello"), word(1, 1.0, 2.0, "um", 1), word(2, 2.0, 3.0, " world "),
        word(3, 3.0, 3.0, "zero"), word(4, 4.0, 4.5, "  ") };
    // Source 12..13 s (recognised 2..3) removed: pieces show source 10..12 and 13..15 s.
    const QList<ClipPiece> pieces
        = { { 5 * kSecond, 2 * kSecond, 10 * kSecond, 1.0 }, { 7 * kSecond, 2 * kSecond, 13 * kSecond, 1.0 } };
    CloudSegment inCut;
    inCut.start = 2.1;
    inCut.end = 2.9;
    inCut.text = QStringLiteral("gone");
    CloudSegment spanning;
    spanning.start = 0.0;
    spanning.end = 4.0;
    spanning.text = QStringLiteral("hello um world");
    spanning.translated = QStringLiteral("hallo welt");
    const RetimedCaptions r = retimeCaptionsAfterCuts(clip, { inCut, spanning }, { 1 }, { { 2.0, 3.0 } }, pieces);
    EXPECT_EQ(r.clipStartUs, 5 * kSecond);
    EXPECT_EQ(r.clipDurationUs, 4 * kSecond);
    ASSERT_EQ(r.segments.size(), 1);
    EXPECT_NEAR(r.segments[0].start, 0.0, 1e-9);
    EXPECT_NEAR(r.segments[0].end, 3.0, 1e-9);
    EXPECT_EQ(r.segments[0].translated, QStringLiteral("hallo welt"));
    // "um" removed by index, "world" lies inside the removed stretch, "zero" is empty, the blank
    // one has no text: only "hello" stays, with its source time.
    ASSERT_EQ(r.words.size(), 1);
    EXPECT_EQ(r.words[0].text, QStringLiteral("hello"));
    EXPECT_EQ(r.words[0].sourceStartUs, 10 * kSecond);
    EXPECT_EQ(r.words[0].sourceEndUs, 11 * kSecond);
    EXPECT_TRUE(retimeCaptionsAfterCuts(clip, { spanning }, {}, {}, {}).segments.isEmpty());
}

TEST(AiCutPlanning, CandidatesAndPerClipIds)
{
    const QList<CloudWord> words = { word(0, 1.0, 1.2, "uh", 1), word(1, 1.2, 1.5, "so", 2), word(2, 2.5, 3.0, "ok") };
    const QList<AiCutCandidate> c = buildAiCutCandidates(words, 4.0);
    // Sorted by start: leading silence 0-1 (exactly 1 s), uh, so, gap 1.5-2.5, trailing 3-4.
    ASSERT_EQ(c.size(), 5);
    EXPECT_EQ(c[0].id, QStringLiteral("silent_0"));
    EXPECT_EQ(c[0].afterWordIndex, -1);
    EXPECT_EQ(c[1].id, QStringLiteral("word_0"));
    EXPECT_EQ(c[1].kind, AiCutCandidate::Filler);
    EXPECT_EQ(c[2].kind, AiCutCandidate::Repeat);
    EXPECT_EQ(c[3].id, QStringLiteral("silent_1"));
    EXPECT_TRUE(c[3].betweenWords);
    EXPECT_EQ(c[3].text, QStringLiteral("1.00"));
    EXPECT_EQ(c[4].id, QStringLiteral("silent_2"));
    EXPECT_FALSE(c[4].betweenWords);
    EXPECT_TRUE(buildAiCutCandidates({}, 4.0).isEmpty());

    const QSet<QString> global = { "word_3", "silent_1000002", "word_2000005", "bogus_1", "word_x" };
    EXPECT_EQ(localCandidateIds(global, 0), (QSet<QString> { "word_3" }));
    EXPECT_EQ(localCandidateIds(global, 1), (QSet<QString> { "silent_2" }));
    EXPECT_EQ(localCandidateIds(global, 2), (QSet<QString> { "word_5" }));
}

} // namespace
} // namespace kx::test

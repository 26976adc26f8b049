#pragma once

// The AI cut as the caption side stages it for the editing session: the language options of a
// cloud run, the cut candidates of one recognised clip (filler words, repeats, silences) and the
// pending record of one clip. Value types and free functions, no state.

#include "project/captions/CaptionRecords.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <string>

namespace kx {

// Language options of one cloud caption run.
struct CloudCaptionOptions {
    QString language = QStringLiteral("auto");
    QString targetLanguage;
    bool keepOriginalCaption = false;
    bool bilingualSupported = false;
    bool identifyFillerWords = false;

    bool isBilingual() const { return !targetLanguage.isEmpty() && bilingualSupported && keepOriginalCaption; }
};

// 0 without a target language, 2 for a bilingual run, else 1.
int captionLayoutMode(const CloudCaptionOptions& options);

// One stretch of a clip the user may cut away.
struct AiCutCandidate {
    enum Kind : int { Filler = 0, Repeat = 1, Silence = 2 };
    QString id; // "word_<index>" or "silent_<n>"
    int kind = Filler;
    double start = 0.0; // seconds within the clip
    double end = 0.0;
    QString text;
    int wordIndex = -1;
    int afterWordIndex = -1; // silences: the word whose end starts it, -1 before the first word
    bool betweenWords = false;
    bool selected = true;
};

inline constexpr double kMinSilenceSec = 0.8;
inline constexpr int kClipIdStride = 1000000;

// Filler and repeat words (issue kind 1 and 2), then the silences of at least 0.8 s before,
// between and after the words (the trailing one only for a positive duration); sorted by start.
QList<AiCutCandidate> buildAiCutCandidates(const QList<CloudWord>& words, double clipDurationSec);

// The ids of clip `clipIndex` among global review ids ("word_N"/"silent_N" with N = clip index x
// 1000000 + local number), turned back into local ids.
QSet<QString> localCandidateIds(const QSet<QString>& globalIds, int clipIndex);

// One recognised clip of an AI-cut run, staged for the review and the session's commit.
struct PendingAiCutClip {
    QString clipUuid;
    std::int32_t clipKind = 0; // 1: an audio item, anything else a video slice
    std::string sourceIdentifier;
    std::int64_t timelineStartUs = 0;
    std::int64_t durationUs = 0; // length of the recognised window
    std::int64_t sourceBeginUs = 0; // source time of the window's second 0
    QList<CloudSegment> segments;
    QList<CloudWord> words;
    QList<AiCutCandidate> candidates;
    CloudCaptionOptions options;
    QString taskId;
    QString detectedLanguage;
    bool removeExistingCaptions = false;
    std::string templateId = "default";
    AiCutSourceSnapshot clipWindow;

    bool isAudio() const { return clipKind == 1; }
};

// The cloud outcome that commits `segments` for the pending clip: timeline offset and extent of
// the clip, its layout, languages, task, template and replace flag; no words.
CloudCaptionOutcome aiCutCaptionOutcome(const PendingAiCutClip& clip, const QList<CloudSegment>& segments);

} // namespace kx

#pragma once

// Caption results as the caption view models hand them to the editing session: segments
// recognised on the machine (timeline microseconds), segments of a cloud job (seconds from the
// start of the recognised window) with their outcome, the drafts of caption items built from an
// outcome, and the clip-timing snapshot taken when a caption task ran.

#include "project/model/MusicItem.h"
#include "project/model/SubtitleItem.h"
#include "project/model/VideoSlice.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// One segment recognised on the machine: [startUs, endUs) on the timeline.
struct CaptionSegment {
    std::int64_t startUs = 0;
    std::int64_t endUs = 0;
    QString text;
    std::vector<WordTiming> words;
};

// One recognised word of a cloud job; times in seconds from the start of the recognised window.
struct CloudWord {
    int id = 0;
    double start = 0.0;
    double end = 0.0;
    QString text;
    int fillerKind = 0;
    // Where the word lies in the source media (microseconds), when a retiming already knows it;
    // -1 means: the outcome's source begin plus the seconds above.
    std::int64_t sourceStartUs = -1;
    std::int64_t sourceEndUs = -1;
};

// One segment of a cloud caption result; times in seconds from the start of the recognised window.
struct CloudSegment {
    double start = 0.0;
    double end = 0.0;
    QString text;
    QString translated;
    std::vector<CloudWord> words;
};

// Layouts of a caption commit (the translation mode of a job).
enum CaptionLayout : int { kCaptionSourceOnly = 0, kCaptionTranslationOnly = 1, kCaptionBilingual = 2 };

// The outcome of one cloud caption job.
struct CloudCaptionOutcome {
    QList<CloudSegment> segments;
    std::vector<CloudWord> words;
    std::int64_t timelineOffsetUs = 0; // the time origin of the segments
    std::int64_t durationUs = 0; // the extent; segment ends are limited to it
    std::int64_t sourceBeginUs = 0; // the source-media time of second 0 (word timings are source time)
    int layout = kCaptionSourceOnly;
    std::string sourceUuid;
    std::string itemSourceUuid; // when set, written into the items instead of sourceUuid
    std::string sourceMediaIdentifier;
    std::string taskId;
    std::string recognisedLanguage;
    std::string translationLanguage;
    bool replaceExisting = false;
    std::string captionTemplateId = "default";
    bool fillerCleaned = false;
    QString error; // a failed job: nothing of it is committed
};

// One caption item to be made from an outcome.
struct CaptionItemDraft {
    std::int64_t startUs = 0;
    std::int64_t endUs = 0;
    std::string text;
    std::string languageCode;
    int languageSource = 0; // 1: the translated line
    int secondLine = 0; // 1: the translated line of a bilingual pair
    std::string captionID; // shared by both lines of a pair
    std::vector<WordTiming> words;
};

// The drafts of an outcome: per usable segment a source-language draft (layout not 1) and a
// translated draft (layout not 0) sharing one fresh captionID; sorted by start, the smaller
// second-line flag first at equal start. Blank segments and segments outside the clip are dropped.
std::vector<CaptionItemDraft> buildCaptionItemDrafts(const CloudCaptionOutcome& outcome);

// How a clip was timed when a caption task ran; a later edit of any field makes its results stale.
struct AiCutSourceSnapshot {
    std::int64_t sourceBeginUs = 0;
    std::int64_t sourceLengthUs = 0;
    std::int64_t timelineDurationUs = 0;
    double speed = 1.0;
    bool hasSpeedPoints = false;
    bool isReverse = false;

    bool operator==(const AiCutSourceSnapshot&) const = default;
};
using AiCutFingerprint = AiCutSourceSnapshot;

AiCutSourceSnapshot aiCutSourceSnapshotOf(const VideoSlice& slice);
AiCutSourceSnapshot aiCutSourceSnapshotOf(const MusicItem& item);

} // namespace kx

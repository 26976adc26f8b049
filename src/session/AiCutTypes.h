#pragma once

// Records of the session's filler cuts: the cut plan of one clip, the outcome codes of the AI
// cut commit, the pauses the manual filler review offers and the outcome of a manual removal.

#include "project/captions/AiCutPlanning.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

using PieceSpan = ClipPiece;

// The cut of one clip: timeline windows [start, end) in microseconds, sorted and disjoint.
struct AiCutPlan {
    std::string clipId;
    bool audio = false;
    bool mainTrack = false; // a video slice of the main track (a cut there ripples the track)
    std::int64_t timelineStartUs = 0;
    std::vector<MicroRange> windows;
};

enum class AiCutCommitResult : int { Committed = 0, Failed = 1, SourceChanged = 2 };

// A silence between or around recognised words that the manual filler review may cut.
struct ManualFillerPause {
    QString key; // "pause#<clip uuid>#<start us>"
    std::string clipUuid;
    std::int64_t startUs = 0; // source time
    std::int64_t endUs = 0;
    bool betweenWords = false;
    std::string prevCaption;
    int prevWord = -1;
    std::string nextCaption;
    int nextWord = -1;
};

struct ManualFillerOutcome {
    enum Status : int { Done = 0, NothingToRemove = 1, Unsupported = 2, Failed = 3 };
    int status = Failed;
    bool anyClipCut = false;
    std::vector<std::string> editedCaptionIds;
};

// The planned change of one caption: its new text, the word timings it keeps and the source
// stretches (sorted, merged) its removed words occupied.
struct CaptionEdit {
    std::string captionUuid;
    QString newText;
    std::vector<WordTiming> keptWords;
    QList<MicroRange> removedRanges;
};

} // namespace kx

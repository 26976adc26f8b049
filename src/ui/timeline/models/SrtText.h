#pragma once

// The text of an SRT subtitle file built from caption rows: numbered cues, "HH:MM:SS,mmm" times,
// CR LF line ends, one empty line after each cue. Encoded as UTF-8 without byte-order mark.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kx {

struct SrtCaption {
    double startMs = 0.0; // rounded to the nearest millisecond, halves up
    std::int64_t endMs = 0; // raised to start + 1 when shorter
    QString text;
    QString pairedText; // written under text (a translation under its original)
};

// The non-blank lines of a caption text: CR LF and lone CR count as LF; lines that are empty after
// trimming are dropped, kept lines are not trimmed.
QStringList srtCaptionLines(const QString& text);

// "%1:%2:%3,%4": hours (two digits at least, no upper limit), minutes, seconds, milliseconds.
// A negative time is written as 0.
QString srtTimestamp(std::int64_t ms);

// The file text; captions without lines are skipped and take no number. `cueCount` receives the
// number of cues written.
QByteArray buildSrtText(const std::vector<SrtCaption>& captions, int* cueCount = nullptr);

} // namespace kx

#pragma once

// The words of a caption's text tied to its recognised word timings: tokens of the text (UTF-16
// offsets), the text without some words, the word timings that remain and the source stretches
// (microseconds of source media) that the removed words occupied. Free functions, no state.

#include "project/model/SubtitleItem.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace kx {

struct CaptionToken {
    QString text;
    int wordIndex = -1; // index into the word timings; -1 when none matched
    int start = 0; // UTF-16 offset of the first character
    int end = 0; // UTF-16 offset just behind the last character

    bool operator==(const CaptionToken&) const = default;
};

using MicroRange = std::pair<std::int64_t, std::int64_t>;

// Offset of `word` in `text` at or after `from`, ignoring case; whole words only when the word
// starts and ends with a letter or digit below U+2E80. -1 when absent.
int findWordInText(const QString& text, const QString& word, int from);

QList<CaptionToken> tokenizeCaptionText(const QString& text, const std::vector<WordTiming>& words);
QString textWithoutRemovedWords(const QString& text, const QList<CaptionToken>& tokens, const QSet<int>& removed);
std::vector<WordTiming> keptWordTimings(
    const std::vector<WordTiming>& words, const QList<CaptionToken>& tokens, const QSet<int>& removed);
QList<MicroRange> removedWordRanges(const std::vector<WordTiming>& words, const QSet<int>& removed);

} // namespace kx

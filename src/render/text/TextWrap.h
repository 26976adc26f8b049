#pragma once

// Word wrapping of text lines at a pixel width. One rule serves the drawn lines and the
// per-unit maps of styled runs, so both always break at the same places.

#include <QFont>
#include <QString>
#include <QStringList>

#include <vector>

namespace kx {

// One UTF-16 unit of a line and the index of the display-text unit it came from (-1 for a space
// the wrap inserted between words).
struct TextUnit {
    char16_t ch = 0;
    int index = -1;
    bool operator==(const TextUnit&) const = default;
};

// Splits `units` into paragraphs at U+000A (the newline is dropped). Without a positive
// `maxWidth` every paragraph is one line. With one, each paragraph is split into words at
// U+0020 (runs of spaces count as one gap), words are joined greedily with one inserted space
// while the line's advance stays within `maxWidth`, and a word wider than the width alone is cut
// at its longest fitting prefix (at least one unit). A paragraph without text always yields one
// empty line, wrapped or not, so a blank line the user typed is kept.
std::vector<std::vector<TextUnit>> wrapUnits(const std::vector<TextUnit>& units, const QFont& font, int maxWidth);

// The same rule on a string: the lines of `text` wrapped at `maxWidth` pixels with `font`.
QStringList wrapTextToWidth(const QString& text, const QFont& font, int maxWidth);

// Another spelling of wrapTextToWidth, used by the rasteriser.
QStringList wrapTextLines(const QString& text, const QFont& font, int maxWidth);

} // namespace kx

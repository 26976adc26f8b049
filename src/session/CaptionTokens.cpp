// Caption text tokens tied to word timings, and the text, timings and ranges after a removal.

#include "session/CaptionTokens.h"

#include <QRegularExpression>

#include <algorithm>

namespace kx {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('\'') || c == QLatin1Char('_');
}

bool hasLetterOrDigit(QStringView s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

bool boundaryLetter(QChar c)
{
    return c.isLetterOrNumber() && c.unicode() < 0x2E80;
}

void appendUnmatchedTokens(const QString& text, int from, int to, QList<CaptionToken>& out)
{
    static const QRegularExpression nonSpace(QStringLiteral("\\S+"));
    if (from >= to)
        return;
    const QString stretch = text.mid(from, to - from);
    auto it = nonSpace.globalMatch(stretch);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!hasLetterOrDigit(m.capturedView()))
            continue;
        const int b = from + static_cast<int>(m.capturedStart());
        out.push_back({ m.captured(), -1, b, b + static_cast<int>(m.capturedLength()) });
    }
}

} // namespace

int findWordInText(const QString& text, const QString& word, int from)
{
    if (word.isEmpty())
        return -1;
    const bool wholeWord = boundaryLetter(word.front()) && boundaryLetter(word.back());
    int at = std::max(0, from);
    while (true) {
        const int pos = static_cast<int>(text.indexOf(word, at, Qt::CaseInsensitive));
        if (pos < 0 || !wholeWord)
            return pos;
        const int after = pos + static_cast<int>(word.size());
        const bool okBefore = pos == 0 || !isWordChar(text.at(pos - 1));
        const bool okAfter = after >= text.size() || !isWordChar(text.at(after));
        if (okBefore && okAfter)
            return pos;
        at = pos + 1;
    }
}

QList<CaptionToken> tokenizeCaptionText(const QString& text, const std::vector<WordTiming>& words)
{
    QList<CaptionToken> tokens;
    int cursor = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const QString word = QString::fromStdString(words[i].text).trimmed();
        if (word.isEmpty())
            continue;
        const int b = findWordInText(text, word, cursor);
        if (b < 0)
            continue;
        appendUnmatchedTokens(text, cursor, b, tokens);
        const int e = b + static_cast<int>(word.size());
        tokens.push_back({ text.mid(b, e - b), static_cast<int>(i), b, e });
        cursor = e;
    }
    appendUnmatchedTokens(text, cursor, static_cast<int>(text.size()), tokens);
    return tokens;
}

QString textWithoutRemovedWords(const QString& text, const QList<CaptionToken>& tokens, const QSet<int>& removed)
{
    std::vector<std::pair<int, int>> spans;
    const int n = static_cast<int>(text.size());
    for (const CaptionToken& t : tokens) {
        if (t.wordIndex < 0 || !removed.contains(t.wordIndex))
            continue;
        int b = std::clamp(t.start, 0, n);
        int e = std::clamp(t.end, b, n);
        if (b > 0 && text.at(b - 1).isSpace()) {
            while (b > 0 && text.at(b - 1).isSpace())
                --b;
        } else {
            while (e < n && text.at(e).isSpace())
                ++e;
        }
        spans.emplace_back(b, e);
    }
    std::sort(spans.begin(), spans.end());
    QString out;
    int pos = 0;
    for (const auto& [b, e] : spans) {
        if (pos < b)
            out += text.mid(pos, b - pos);
        pos = std::max(pos, e);
    }
    if (pos < n)
        out += text.mid(pos);
    if (!hasLetterOrDigit(out))
        return {};
    return out.trimmed();
}

std::vector<WordTiming> keptWordTimings(
    const std::vector<WordTiming>& words, const QList<CaptionToken>& tokens, const QSet<int>& removed)
{
    std::vector<WordTiming> kept;
    for (const CaptionToken& t : tokens)
        if (t.wordIndex >= 0 && t.wordIndex < static_cast<int>(words.size()) && !removed.contains(t.wordIndex))
            kept.push_back(words[static_cast<std::size_t>(t.wordIndex)]);
    return kept;
}

QList<MicroRange> removedWordRanges(const std::vector<WordTiming>& words, const QSet<int>& removed)
{
    std::vector<MicroRange> ranges;
    for (const int i : removed)
        if (i >= 0 && i < static_cast<int>(words.size())
            && words[static_cast<std::size_t>(i)].startUs < words[static_cast<std::size_t>(i)].endUs)
            ranges.emplace_back(words[static_cast<std::size_t>(i)].startUs, words[static_cast<std::size_t>(i)].endUs);
    std::sort(ranges.begin(), ranges.end());
    QList<MicroRange> merged;
    for (const MicroRange& r : ranges) {
        if (!merged.isEmpty() && merged.back().second >= r.first)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

} // namespace kx

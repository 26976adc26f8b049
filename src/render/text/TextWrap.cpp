#include "render/text/TextWrap.h"

#include <QFontMetrics>

namespace kx {

namespace {

QString unitsToString(const std::vector<TextUnit>& units, std::size_t from, std::size_t count)
{
    QString s;
    s.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = from; i < from + count; ++i)
        s.append(QChar(units[i].ch));
    return s;
}

class Wrapper {
public:
    Wrapper(const QFont& font, int maxWidth)
        : m_fm(font)
        , m_maxWidth(maxWidth)
    {
    }

    bool fits(const std::vector<TextUnit>& units, std::size_t from, std::size_t count) const
    {
        return m_fm.horizontalAdvance(unitsToString(units, from, count)) <= m_maxWidth;
    }

    // The largest k in 1..length whose first k units fit (1 when none does). A galloping bound
    // first keeps very long words cheap; with advances that grow with the prefix this is the
    // same k as a bisection over the whole word.
    std::size_t longestFittingPrefix(const std::vector<TextUnit>& word, std::size_t from) const
    {
        const std::size_t length = word.size() - from;
        std::size_t lo = 1;
        std::size_t hi = 1;
        while (hi < length && fits(word, from, hi)) {
            lo = hi;
            hi = std::min(length, hi * 2);
        }
        if (hi == length && fits(word, from, hi))
            return hi;
        // lo fits (or is 1), hi does not: bisect in between.
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (fits(word, from, mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        return std::max<std::size_t>(lo, 1);
    }

    void wrapParagraph(const std::vector<TextUnit>& para, std::vector<std::vector<TextUnit>>& out) const
    {
        std::vector<TextUnit> line;
        const std::size_t before = out.size();
        std::size_t i = 0;
        while (i < para.size()) {
            if (para[i].ch == u' ') {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < para.size() && para[end].ch != u' ')
                ++end;
            std::vector<TextUnit> rest(
                para.begin() + static_cast<std::ptrdiff_t>(i), para.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
            while (!rest.empty()) {
                // The longest prefix of the word that fits alone; with advances that grow with
                // the text, the word fits beside the line only if it fits alone, so very long
                // words are never measured whole.
                const std::size_t alone = longestFittingPrefix(rest, 0);
                if (alone == rest.size()) {
                    std::vector<TextUnit> candidate = line;
                    if (!candidate.empty())
                        candidate.push_back(TextUnit { u' ', -1 });
                    candidate.insert(candidate.end(), rest.begin(), rest.end());
                    if (line.empty() || fits(candidate, 0, candidate.size())) {
                        line = std::move(candidate);
                        break;
                    }
                }
                if (!line.empty()) {
                    out.push_back(std::move(line));
                    line.clear();
                    continue;
                }
                out.emplace_back(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(alone));
                rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(alone));
            }
        }
        if (!line.empty())
            out.push_back(std::move(line));
        if (out.size() == before)
            out.emplace_back(); // a paragraph without text is one empty line
    }

private:
    QFontMetrics m_fm;
    int m_maxWidth;
};

} // namespace

std::vector<std::vector<TextUnit>> wrapUnits(const std::vector<TextUnit>& units, const QFont& font, int maxWidth)
{
    std::vector<std::vector<TextUnit>> paragraphs(1);
    for (const TextUnit& u : units) {
        if (u.ch == u'\n')
            paragraphs.emplace_back();
        else
            paragraphs.back().push_back(u);
    }
    if (maxWidth <= 0)
        return paragraphs;
    std::vector<std::vector<TextUnit>> out;
    const Wrapper wrapper(font, maxWidth);
    for (const auto& para : paragraphs)
        wrapper.wrapParagraph(para, out);
    return out;
}

QStringList wrapTextToWidth(const QString& text, const QFont& font, int maxWidth)
{
    if (maxWidth <= 0)
        return text.split(QLatin1Char('\n'));
    std::vector<TextUnit> units;
    units.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        units.push_back(TextUnit { text.at(i).unicode(), static_cast<int>(i) });
    QStringList lines;
    for (const auto& line : wrapUnits(units, font, maxWidth))
        lines.append(unitsToString(line, 0, line.size()));
    return lines;
}

QStringList wrapTextLines(const QString& text, const QFont& font, int maxWidth)
{
    return wrapTextToWidth(text, font, maxWidth);
}

} // namespace kx

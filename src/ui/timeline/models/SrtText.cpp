#include "ui/timeline/models/SrtText.h"

#include <cmath>

namespace kx {

QStringList srtCaptionLines(const QString& text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    for (const QString& line : normalised.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.push_back(line);
    return lines;
}

QString srtTimestamp(std::int64_t ms)
{
    if (ms < 0)
        ms = 0;
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QByteArray buildSrtText(const std::vector<SrtCaption>& captions, int* cueCount)
{
    const QString crlf = QStringLiteral("\r\n");
    QString out;
    int cues = 0;
    for (const SrtCaption& c : captions) {
        QStringList lines = srtCaptionLines(c.text);
        lines += srtCaptionLines(c.pairedText);
        if (lines.isEmpty())
            continue;
        const auto start = static_cast<std::int64_t>(std::floor(c.startMs + 0.5));
        const std::int64_t end = c.endMs < start + 1 ? start + 1 : c.endMs;
        ++cues;
        out += QString::number(cues) + crlf;
        out += srtTimestamp(start) + QStringLiteral(" --> ") + srtTimestamp(end) + crlf;
        out += lines.join(crlf) + crlf + crlf;
    }
    if (cueCount)
        *cueCount = cues;
    return out.toUtf8();
}

} // namespace kx

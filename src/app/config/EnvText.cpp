#include "app/config/EnvText.h"

namespace kx {

QList<EnvEntry> parseEnvText(QByteArrayView utf8)
{
    QList<EnvEntry> entries;
    const QString text = QString::fromUtf8(utf8);
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QString line = text.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        entries.append({ line.left(eq).trimmed(), line.mid(eq + 1).trimmed() });
    }
    return entries;
}

QByteArray formatEnvText(const QStringList& comments, const QList<EnvEntry>& entries)
{
    QString text;
    for (const QString& comment : comments)
        text += QStringLiteral("# ") + comment + QLatin1Char('\n');
    for (const EnvEntry& entry : entries)
        text += QStringLiteral("%1=%2\n").arg(entry.key, entry.value);
    return text.toUtf8();
}

bool parseEnvBool(const QString& text, bool* ok)
{
    const QString lower = text.toLower();
    *ok = true;
    if (lower == QLatin1String("1") || lower == QLatin1String("true") || lower == QLatin1String("yes"))
        return true;
    if (lower == QLatin1String("0") || lower == QLatin1String("false") || lower == QLatin1String("no"))
        return false;
    *ok = false;
    return false;
}

} // namespace kx

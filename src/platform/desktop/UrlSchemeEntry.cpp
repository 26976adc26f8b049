#include "platform/desktop/UrlSchemeEntry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace kx::platform {

namespace {

const QString kDefaultGroup = QStringLiteral("[Default Applications]");

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool writeText(const QString& path, const QString& text, QString* error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of '%1'").arg(path);
        return false;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        *error = QStringLiteral("'%1': %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool isGroupHeader(const QString& trimmed)
{
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

bool isSchemeKey(const QString& trimmed)
{
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    return eq > 0 && trimmed.left(eq).trimmed() == QLatin1String(kUrlSchemeMimeType);
}

} // namespace

QString quoteDesktopExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The value is itself a string of the key file: its backslashes and control characters are
    // escaped once more.
    QString value;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else
            value += c;
    }
    return value;
}

QString urlSchemeDesktopEntry(const QString& programPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=KX\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2;\n")
        .arg(quoteDesktopExecArgument(programPath), QLatin1String(kUrlSchemeMimeType));
}

QString schemeDefaultOf(const QString& mimeappsText)
{
    bool inGroup = false;
    for (const QString& line : mimeappsText.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (isGroupHeader(t))
            inGroup = t == kDefaultGroup;
        else if (inGroup && isSchemeKey(t))
            return t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    return {};
}

QString withSchemeDefault(const QString& mimeappsText)
{
    const QString entry = QLatin1String(kUrlSchemeMimeType) + QLatin1Char('=') + QLatin1String(kUrlSchemeDesktopFile);
    QStringList lines = mimeappsText.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    qsizetype groupAt = -1;
    qsizetype groupEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (!isGroupHeader(t))
            continue;
        if (groupAt >= 0) {
            groupEnd = i;
            break;
        }
        if (t == kDefaultGroup)
            groupAt = i;
    }
    if (groupAt < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(kDefaultGroup);
        lines.append(entry);
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    bool replaced = false;
    for (qsizetype i = groupAt + 1; i < groupEnd; ++i) {
        if (isSchemeKey(lines[i].trimmed())) {
            if (replaced) {
                lines.removeAt(i--);
                --groupEnd;
                continue;
            }
            lines[i] = entry;
            replaced = true;
        }
    }
    if (!replaced) {
        qsizetype at = groupEnd;
        while (at > groupAt + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, entry);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

UrlSchemeResult registerUrlScheme(const QString& programPath, const QString& dataHome, const QString& configHome)
{
    const QString desktopPath = dataHome + QStringLiteral("/applications/") + QLatin1String(kUrlSchemeDesktopFile);
    const QString mimeappsPath = configHome + QStringLiteral("/mimeapps.list");
    const QString entry = urlSchemeDesktopEntry(programPath);
    const QString mimeapps = readText(mimeappsPath);
    const bool entrySame = readText(desktopPath) == entry;
    const bool defaultSame = schemeDefaultOf(mimeapps) == QLatin1String(kUrlSchemeDesktopFile);
    if (entrySame && defaultSame)
        return { UrlSchemeOutcome::Unchanged, {} };
    UrlSchemeResult result { UrlSchemeOutcome::Written, {} };
    if (!entrySame && !writeText(desktopPath, entry, &result.error))
        result.outcome = UrlSchemeOutcome::Failed;
    else if (!defaultSame && !writeText(mimeappsPath, withSchemeDefault(mimeapps), &result.error))
        result.outcome = UrlSchemeOutcome::Failed;
    return result;
}

} // namespace kx::platform

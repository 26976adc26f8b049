#include "app/config/ProjectsSaveRoot.h"

#include <QDir>
#include <QFileInfo>

namespace kx {

namespace {

bool isSeparator(QChar c, PathSyntax syntax)
{
    return c == QLatin1Char('/') || (syntax == PathSyntax::Windows && c == QLatin1Char('\\'));
}

bool isBareDrive(const QString& path)
{
    return path.size() == 2 && path.at(0).isLetter() && path.at(0).unicode() < 128 && path.at(1) == QLatin1Char(':');
}

QString comparableForm(const QString& path, PathSyntax syntax)
{
    QString p = path;
    if (syntax == PathSyntax::Windows)
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(p);
    QString form = info.exists() ? info.canonicalFilePath() : QString();
    if (form.isEmpty())
        form = QDir::cleanPath(info.absoluteFilePath());
    return form;
}

} // namespace

QString trimProjectsRoot(const QString& path, PathSyntax syntax)
{
    QString p = path;
    while (p.size() > 1 && isSeparator(p.back(), syntax))
        p.chop(1);
    if (syntax == PathSyntax::Windows && isBareDrive(p))
        p += QLatin1Char('/');
    return p;
}

QString lastPathElement(const QString& path, PathSyntax syntax)
{
    qsizetype end = path.size();
    while (end > 0 && isSeparator(path.at(end - 1), syntax))
        --end;
    qsizetype begin = end;
    while (begin > 0 && !isSeparator(path.at(begin - 1), syntax))
        --begin;
    const QString element = path.mid(begin, end - begin);
    if (syntax == PathSyntax::Windows && isBareDrive(element) && begin == 0)
        return {};
    return element;
}

QString withProjectsSubfolder(const QString& trimmed, bool isKnownRoot, PathSyntax syntax)
{
    QString p = trimmed;
    if (!isKnownRoot && lastPathElement(p, syntax) != QLatin1String(kProjectsSubfolder)) {
        if (!p.isEmpty() && !isSeparator(p.back(), syntax))
            p += QLatin1Char('/');
        p += QLatin1String(kProjectsSubfolder);
    }
    if (syntax == PathSyntax::Windows)
        p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p;
}

bool sameFolder(const QString& a, const QString& b, PathSyntax syntax)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = syntax == PathSyntax::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return comparableForm(a, syntax).compare(comparableForm(b, syntax), cs) == 0;
}

QString normalizeProjectsSaveRoot(
    const QString& path, const QString& defaultRoot, const QString& currentRoot, PathSyntax syntax)
{
    if (path.isEmpty())
        return {};
    const QString trimmed = trimProjectsRoot(path, syntax);
    const bool known = sameFolder(trimmed, defaultRoot, syntax) || sameFolder(trimmed, currentRoot, syntax);
    return withProjectsSubfolder(trimmed, known, syntax);
}

} // namespace kx

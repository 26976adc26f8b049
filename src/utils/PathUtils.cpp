#include "utils/PathUtils.h"

#include "platform/RemovableDrive.h"

#include <spdlog/spdlog.h>

namespace kx {

PathUtils::PathUtils(QObject* parent)
    : QObject(parent)
{
}

QString PathUtils::urlToLocalPath(const QUrl& url)
{
    return url.toLocalFile();
}

QStringList PathUtils::urlsToLocalPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    paths.reserve(urls.size());
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());
    return paths;
}

bool PathUtils::isRemovablePath(const QString& path)
{
    const bool removable = platform::isPathOnRemovableDrive(path);
    SPDLOG_TRACE("PathUtils::isRemovablePath: '{}' -> {}", path.toStdString(), removable);
    return removable;
}

} // namespace kx

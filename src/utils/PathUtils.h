#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kx {

// Path helpers for QML (singleton "PathUtils" of the KX module): turning file URLs from dialogs
// and drops into local paths, and telling whether a path lies on removable storage.
class PathUtils : public QObject {
    Q_OBJECT

public:
    explicit PathUtils(QObject* parent = nullptr);

    // The local path of a "file:" URL (forward slashes, percent-decoded; "//host/share/..." for a
    // URL with a host); "" for a URL that is not a local file.
    Q_INVOKABLE static QString urlToLocalPath(const QUrl& url);

    // urlToLocalPath for each URL: same length and order, "" for the non-local ones.
    Q_INVOKABLE static QStringList urlsToLocalPaths(const QList<QUrl>& urls);

    // True when the path lies on a removable drive or a USB-attached disk; false otherwise and on
    // any failure to tell.
    Q_INVOKABLE static bool isRemovablePath(const QString& path);
};

} // namespace kx

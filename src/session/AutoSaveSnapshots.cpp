#include "session/AutoSaveSnapshots.h"

#include "utils/Paths.h"
#include "utils/json/JsonFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantMap>

#include <filesystem>

namespace kx {

namespace {

constexpr const char* kSuffix = ".autosave.kxproj";

QString jsonString(const nlohmann::json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QString autoSaveSessionsDir()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    return cache + QStringLiteral("/kx/sessions");
}

QString autoSaveSnapshotPath(const QString& uuid)
{
    const QString dir = autoSaveSessionsDir();
    if (dir.isEmpty() || uuid.isEmpty())
        return {};
    return dir + QLatin1Char('/') + uuid + QLatin1String(kSuffix);
}

QVariantList scanAutoSaveSnapshots(const QString& folder, const QString& excludedId, std::int64_t nowMs)
{
    QVariantList out;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return out;
    const QDir dir(folder);
    const QFileInfoList files
        = dir.entryInfoList({ QStringLiteral("*") + QLatin1String(kSuffix) }, QDir::Files | QDir::Readable, QDir::Time);
    for (const QFileInfo& info : files) {
        const QDateTime modified = info.lastModified();
        if (nowMs - modified.toMSecsSinceEpoch() > kAutoSaveSnapshotMaxAgeMs)
            continue;
        const auto json = readJsonFromFile(toFsPath(info.absoluteFilePath()));
        if (!json || !json->is_object())
            continue;
        QString id = jsonString(*json, "projectUuid");
        if (id.isEmpty()) {
            id = info.completeBaseName(); // up to the last dot
            if (id.endsWith(QLatin1String(".autosave")))
                id.chop(9);
        }
        const QString original = jsonString(*json, "originalPath");
        const bool originalExists = !original.isEmpty() && QFileInfo::exists(original);
        if (!originalExists && !excludedId.isEmpty() && excludedId == id)
            continue;
        QVariantMap entry;
        entry.insert(QStringLiteral("uuid"), id);
        entry.insert(QStringLiteral("snapshotPath"), info.absoluteFilePath());
        entry.insert(QStringLiteral("originalPath"), original);
        entry.insert(QStringLiteral("projectName"), jsonString(*json, "projectName"));
        entry.insert(QStringLiteral("savedAt"), modified.toUTC().toString(Qt::ISODate));
        out.push_back(entry);
    }
    return out;
}

} // namespace kx

#include "utils/i18n/LanguagePack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace kx {

LanguagePackParse parseLanguagePack(const QByteArray& bytes)
{
    LanguagePackParse result;
    if (bytes.size() > kMaxLanguagePackBytes) {
        result.error = QStringLiteral("pack larger than %1 bytes").arg(kMaxLanguagePackBytes);
        return result;
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, true, false);
    } catch (const nlohmann::json::exception& e) {
        result.error = QString::fromUtf8(e.what());
        return result;
    }
    if (!document.is_object()) {
        result.error = QStringLiteral("pack is not a JSON object");
        return result;
    }
    LanguageTable table;
    table.reserve(static_cast<qsizetype>(document.size()));
    for (auto it = document.begin(); it != document.end(); ++it) {
        const std::string& key = it.key();
        if (!key.empty() && key.front() == '@')
            continue;
        if (!it->is_string()) {
            ++result.skippedEntries;
            continue;
        }
        table.insert(QString::fromStdString(key), QString::fromStdString(it->get_ref<const std::string&>()));
    }
    result.table = std::move(table);
    return result;
}

QStringList languagePackSearchDirs(const QString& appDir, const QString& overrideDir)
{
    QStringList dirs;
    if (!overrideDir.isEmpty())
        dirs.append(overrideDir);
    if (!appDir.isEmpty()) {
        QString dir = QDir::cleanPath(QDir(appDir).absolutePath());
        for (int level = 0; level < 4; ++level) {
            dirs.append(QDir::cleanPath(dir + QStringLiteral("/resources/lang")));
            const QString parent = QDir::cleanPath(dir + QStringLiteral("/.."));
            if (parent == dir)
                break;
            dir = parent;
        }
    }
    dirs.append(QString::fromLatin1(kBuiltinLanguagePackDir));
    return dirs;
}

std::optional<LanguageTable> loadLanguagePack(const QString& code, const QStringList& searchDirs)
{
    for (const QString& dir : searchDirs) {
        const QString path = dir + QLatin1Char('/') + code + QStringLiteral(".pak");
        QFile file(path);
        if (!file.exists())
            continue;
        if (file.size() > kMaxLanguagePackBytes) {
            SPDLOG_WARN(
                "I18nManager: language pack '{}' is too large ({} bytes); skipped", path.toStdString(), file.size());
            continue;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            SPDLOG_WARN("I18nManager: cannot open language pack '{}': {}", path.toStdString(),
                file.errorString().toStdString());
            continue;
        }
        LanguagePackParse parsed = parseLanguagePack(file.read(kMaxLanguagePackBytes + 1));
        if (!parsed.table) {
            SPDLOG_WARN("I18nManager: language pack '{}' is damaged ({}); skipped", path.toStdString(),
                parsed.error.toStdString());
            continue;
        }
        if (parsed.skippedEntries > 0) {
            SPDLOG_WARN("I18nManager: language pack '{}': {} entries are not texts and were ignored",
                path.toStdString(), parsed.skippedEntries);
        }
        SPDLOG_INFO("I18nManager: loaded language pack '{}' ({} texts)", path.toStdString(), parsed.table->size());
        return std::move(parsed.table);
    }
    return std::nullopt;
}

} // namespace kx

#include "app/config/AppSettings.h"

#include "utils/Paths.h"
#include "utils/files/RegularFile.h"
#include "utils/json/JsonFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

namespace fs = std::filesystem;

fs::path defaultDataDir()
{
    try {
        return appDataDirectory();
    } catch (const std::exception& e) {
        SPDLOG_ERROR("AppSettings: no per-user data folder: {}", e.what());
        return {};
    }
}

} // namespace

AppSettings::AppSettings(QObject* parent)
    : AppSettings(defaultDataDir(), parent)
{
}

AppSettings::AppSettings(const std::filesystem::path& dataDir, QObject* parent)
    : QObject(parent)
    , m_file(dataDir.empty() ? fs::path() : dataDir / "app-settings.json")
{
    m_data = read();
}

AppSettingsData AppSettings::read() const
{
    if (m_file.empty())
        return {};
    std::error_code ec;
    if (!fs::exists(m_file, ec))
        return {};
    // Only a regular file is read, never blocking on a FIFO under the settings name.
    const std::optional<std::string> bytes = readRegularFile(m_file, kMaxJsonFileBytes);
    if (!bytes) {
        SPDLOG_WARN("AppSettings: open for read failed: {}", pathToUtf8(m_file));
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())), &error);
    if (error.error != QJsonParseError::NoError) {
        SPDLOG_WARN("AppSettings: parse failed: {}", error.errorString().toStdString());
        return {};
    }
    if (!document.isObject()) {
        SPDLOG_WARN("AppSettings: parse failed: {}", "not a JSON object");
        return {};
    }
    return appSettingsFromJson(document.object());
}

void AppSettings::save() const
{
    if (m_file.empty() || !QDir().mkpath(toQString(m_file.parent_path()))) {
        SPDLOG_WARN("AppSettings: save skipped, no writable location");
        return;
    }
    const QString path = toQString(m_file);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        SPDLOG_ERROR("AppSettings: open for write failed: {}", path.toStdString());
        return;
    }
    const QByteArray bytes = QJsonDocument(appSettingsToJson(m_data)).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.flush())
        SPDLOG_ERROR("AppSettings: write failed: {}: {}", path.toStdString(), file.errorString().toStdString());
}

void AppSettings::setCutoutSaveToLibrary(bool value)
{
    if (m_data.cutoutSaveToLibrary == value)
        return;
    m_data.cutoutSaveToLibrary = value;
    save();
    emit cutoutSaveToLibraryChanged();
}

void AppSettings::addCustomColor(const QColor& color)
{
    if (!color.isValid())
        return;
    const QString name = color.name(QColor::HexRgb).toUpper();
    if (m_data.customColors.contains(name, Qt::CaseInsensitive))
        return;
    m_data.customColors.prepend(name);
    save();
    emit customColorsChanged();
}

void AppSettings::removeCustomColorAt(int index)
{
    if (index < 0 || index >= m_data.customColors.size())
        return;
    m_data.customColors.removeAt(index);
    save();
    emit customColorsChanged();
}

void AppSettings::clearCustomColors()
{
    if (m_data.customColors.isEmpty())
        return;
    m_data.customColors.clear();
    save();
    emit customColorsChanged();
}

void AppSettings::reload()
{
    const AppSettingsData fresh = read();
    const bool colorsChanged = fresh.customColors != m_data.customColors;
    const bool cutoutChanged = fresh.cutoutSaveToLibrary != m_data.cutoutSaveToLibrary;
    m_data = fresh;
    if (colorsChanged)
        emit customColorsChanged();
    if (cutoutChanged)
        emit cutoutSaveToLibraryChanged();
}

bool AppSettings::shouldShowCopyrightTips(const QString& identifier, bool isDragImport)
{
    if (isDragImport) {
        if (m_askedByDrag.contains(identifier))
            return false;
        m_askedByDrag.insert(identifier);
    }
    return !m_data.copyrightTipsDismissed.contains(identifier);
}

void AppSettings::dismissCopyrightTips(const QString& identifier)
{
    if (identifier.isEmpty() || m_data.copyrightTipsDismissed.contains(identifier))
        return;
    m_data.copyrightTipsDismissed.insert(identifier);
    save();
}

void AppSettings::dismissProjectPathNotFound()
{
    if (m_data.projectPathNotFoundDismissed)
        return;
    m_data.projectPathNotFoundDismissed = true;
    save();
}

} // namespace kx

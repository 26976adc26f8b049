#pragma once
// Application settings ("app-settings.json" in the per-user data folder), the QML singleton
// "AppSettings" of module KX.
//
// The file is read once, when the object is built. Every change rewrites the whole file in
// place (opened with truncation, indented JSON) before the call returns; when that fails the
// change still holds for the run and its signal is still emitted. GUI thread only.
#include "app/config/AppSettingsData.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <filesystem>

namespace kx {

class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList customColors READ customColors NOTIFY customColorsChanged)
    Q_PROPERTY(bool cutoutSaveToLibrary READ cutoutSaveToLibrary WRITE setCutoutSaveToLibrary NOTIFY
            cutoutSaveToLibraryChanged)

public:
    // Reads "<per-user data folder>/app-settings.json".
    explicit AppSettings(QObject* parent = nullptr);
    // Reads "<dataDir>/app-settings.json"; an empty folder means no writable location.
    explicit AppSettings(const std::filesystem::path& dataDir, QObject* parent = nullptr);

    std::filesystem::path filePath() const { return m_file; }
    const AppSettingsData& data() const { return m_data; }

    QStringList customColors() const { return m_data.customColors; }
    bool cutoutSaveToLibrary() const { return m_data.cutoutSaveToLibrary; }
    void setCutoutSaveToLibrary(bool value);

    // A valid colour becomes "#RRGGBB" (upper case, alpha dropped) at the front of the list,
    // unless the list already holds it; an invalid one is ignored.
    Q_INVOKABLE void addCustomColor(const QColor& color);
    Q_INVOKABLE void removeCustomColorAt(int index);
    Q_INVOKABLE void clearCustomColors();
    // Reads the file again; signals the values that differ from the ones held.
    Q_INVOKABLE void reload();

    // Whether the import copyright tips for `identifier` are due. A drag import asks at most once
    // per run and identifier (remembered in memory only); a dismissed identifier never shows.
    Q_INVOKABLE bool shouldShowCopyrightTips(const QString& identifier, bool isDragImport);
    Q_INVOKABLE void dismissCopyrightTips(const QString& identifier);

    Q_INVOKABLE bool shouldShowProjectPathNotFound() const { return !m_data.projectPathNotFoundDismissed; }
    Q_INVOKABLE void dismissProjectPathNotFound();

signals:
    void customColorsChanged();
    void cutoutSaveToLibraryChanged();

private:
    AppSettingsData read() const;
    void save() const;

    std::filesystem::path m_file;
    AppSettingsData m_data;
    QSet<QString> m_askedByDrag;
};

} // namespace kx

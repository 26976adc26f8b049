#pragma once
// The user's persisted preferences ("preferences.json" in the per-user data folder).
//
// One object, owned by the composition root and handed to QML as `appPreferences`; GUI thread
// only. A missing file or key gives the default. Every setter ignores a value equal to the one
// stored; otherwise it stores it, logs it, emits the change signal and saves the whole file at
// once through the atomic JSON writer (which keeps the previous file as ".kxBackupLocal"). A
// failed save is only logged: the new value stays in effect for the run. A damaged file is read
// from its backup, and without a usable backup the defaults apply.
#include "app/config/PreferenceValues.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>

namespace kx {

class AppPreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by CompositionRoot")
    Q_PROPERTY(QString uiLanguage READ uiLanguage WRITE setUiLanguage NOTIFY uiLanguageChanged)
    Q_PROPERTY(QString mainTrackMode READ mainTrackMode WRITE setMainTrackMode NOTIFY mainTrackModeChanged)
    Q_PROPERTY(
        QString mainTrackPosition READ mainTrackPosition WRITE setMainTrackPosition NOTIFY mainTrackPositionChanged)
    Q_PROPERTY(
        QString overlayTrackHeight READ overlayTrackHeight WRITE setOverlayTrackHeight NOTIFY overlayTrackHeightChanged)
    Q_PROPERTY(bool allowOverlayExceedMainTrack READ allowOverlayExceedMainTrack WRITE setAllowOverlayExceedMainTrack
            NOTIFY allowOverlayExceedMainTrackChanged)
    Q_PROPERTY(bool autoRippleEnabled READ autoRippleEnabled WRITE setAutoRippleEnabled NOTIFY autoRippleEnabledChanged)
    Q_PROPERTY(bool hoverPreviewEnabled READ hoverPreviewEnabled WRITE setHoverPreviewEnabled NOTIFY
            hoverPreviewEnabledChanged)
    Q_PROPERTY(double timelineHeightRatio READ timelineHeightRatio WRITE setTimelineHeightRatio NOTIFY
            timelineHeightRatioChanged)
    Q_PROPERTY(bool timelineCollapsed READ timelineCollapsed WRITE setTimelineCollapsed NOTIFY timelineCollapsedChanged)
    Q_PROPERTY(bool linkLayersEnabled READ linkLayersEnabled WRITE setLinkLayersEnabled NOTIFY linkLayersEnabledChanged)
    Q_PROPERTY(bool proxiesEnabled READ proxiesEnabled WRITE setProxiesEnabled NOTIFY proxiesEnabledChanged)
    Q_PROPERTY(double defaultPhotoDurationSec READ defaultPhotoDurationSec WRITE setDefaultPhotoDurationSec NOTIFY
            defaultPhotoDurationSecChanged)
    Q_PROPERTY(QString mediaFillMode READ mediaFillMode WRITE setMediaFillMode NOTIFY mediaFillModeChanged)
    Q_PROPERTY(QString pipFillMode READ pipFillMode WRITE setPipFillMode NOTIFY pipFillModeChanged)
    Q_PROPERTY(QString audioPitchMode READ audioPitchMode WRITE setAudioPitchMode NOTIFY audioPitchModeChanged)
    Q_PROPERTY(bool backupUsedMaterials READ backupUsedMaterials WRITE setBackupUsedMaterials NOTIFY
            backupUsedMaterialsChanged)
    Q_PROPERTY(QString projectsSaveRoot READ projectsSaveRoot WRITE setProjectsSaveRoot NOTIFY projectsSaveRootChanged)
    Q_PROPERTY(double trimCustomDurationSec READ trimCustomDurationSec WRITE setTrimCustomDurationSec NOTIFY
            trimCustomDurationSecChanged)
    Q_PROPERTY(bool gpuLimitSupportReported READ gpuLimitSupportReported WRITE setGpuLimitSupportReported NOTIFY
            gpuLimitSupportReportedChanged)
    Q_PROPERTY(bool gpuNotSupportedReported READ gpuNotSupportedReported WRITE setGpuNotSupportedReported NOTIFY
            gpuNotSupportedReportedChanged)

public:
    // Reads "<per-user data folder>/preferences.json".
    explicit AppPreferences(QObject* parent = nullptr);
    // Reads "<dataDir>/preferences.json"; the default projects folder is "<dataDir>/Projects".
    explicit AppPreferences(const std::filesystem::path& dataDir, QObject* parent = nullptr);

    // The saved interface language, read without an object (start-up, before anything exists).
    // Empty when the file is missing or unreadable (also through its backup), the latter logged.
    static QString loadUiLanguageFromDisk();
    static QString loadUiLanguageFromDisk(const std::filesystem::path& preferencesFile);

    // Overlay row height in pixels for an `overlayTrackHeight` id: compact 20, small 20,
    // medium 30, xlarge 60, anything else 40.
    static int overlayTrackHeightFromString(const QString& id);
    // Main row and card size in pixels: xlarge 60, anything else 40.
    static int mainRowHeightFromString(const QString& id);

    std::filesystem::path filePath() const { return m_file; }
    const PreferenceValues& values() const { return m_values; }

    QString uiLanguage() const { return m_values.uiLanguage; }
    QString mainTrackMode() const { return m_values.mainTrackMode; }
    QString mainTrackPosition() const { return m_values.mainTrackPosition; }
    QString overlayTrackHeight() const { return m_values.overlayTrackHeight; }
    bool allowOverlayExceedMainTrack() const { return m_values.allowOverlayExceedMainTrack; }
    bool autoRippleEnabled() const { return m_values.autoRippleEnabled; }
    bool hoverPreviewEnabled() const { return m_values.hoverPreviewEnabled; }
    double timelineHeightRatio() const { return m_values.timelineHeightRatio; }
    bool timelineCollapsed() const { return m_values.timelineCollapsed; }
    bool linkLayersEnabled() const { return m_values.linkLayersEnabled; }
    bool proxiesEnabled() const { return m_values.proxiesEnabled; }
    double defaultPhotoDurationSec() const { return m_values.defaultPhotoDurationSec; }
    QString mediaFillMode() const { return m_values.mediaFillMode; }
    QString pipFillMode() const { return m_values.pipFillMode; }
    QString audioPitchMode() const { return m_values.audioPitchMode; }
    bool backupUsedMaterials() const { return m_values.backupUsedMaterials; }
    QString projectsSaveRoot() const { return m_values.projectsSaveRoot; }
    double trimCustomDurationSec() const { return m_values.trimCustomDurationSec; }
    bool gpuLimitSupportReported() const { return m_values.gpuLimitSupportReported; }
    bool gpuNotSupportedReported() const { return m_values.gpuNotSupportedReported; }

    void setUiLanguage(const QString& code);
    void setMainTrackMode(const QString& id);
    void setMainTrackPosition(const QString& id);
    void setOverlayTrackHeight(const QString& id);
    void setAllowOverlayExceedMainTrack(bool value);
    void setAutoRippleEnabled(bool value);
    void setHoverPreviewEnabled(bool value);
    void setTimelineHeightRatio(double ratio);
    void setTimelineCollapsed(bool value);
    void setLinkLayersEnabled(bool value);
    void setProxiesEnabled(bool value);
    void setDefaultPhotoDurationSec(double seconds);
    void setMediaFillMode(const QString& id);
    void setPipFillMode(const QString& id);
    void setAudioPitchMode(const QString& id);
    void setBackupUsedMaterials(bool value);
    void setProjectsSaveRoot(const QString& path);
    void setTrimCustomDurationSec(double seconds);
    void setGpuLimitSupportReported(bool value);
    void setGpuNotSupportedReported(bool value);

    // `defaultPhotoDurationSec` in microseconds, rounded to the nearest integer.
    std::int64_t effectivePhotoDurationUs() const;
    // Fill mode of main-track media: "fit" 1000, "fill" or anything else 1001.
    int effectiveMediaScaleMode() const;
    // Fill mode of overlay media: "default" 1002, otherwise as effectiveMediaScaleMode.
    int effectivePipScaleMode() const;
    // `projectsSaveRoot` when set, else "<data folder>/Projects" with native separators.
    // Creates nothing.
    Q_INVOKABLE QString effectiveProjectsSaveRoot() const;

signals:
    void uiLanguageChanged();
    void mainTrackModeChanged();
    void mainTrackPositionChanged();
    void overlayTrackHeightChanged();
    void allowOverlayExceedMainTrackChanged();
    void autoRippleEnabledChanged();
    void hoverPreviewEnabledChanged();
    void timelineHeightRatioChanged();
    void timelineCollapsedChanged();
    void linkLayersEnabledChanged();
    void proxiesEnabledChanged();
    void defaultPhotoDurationSecChanged();
    void mediaFillModeChanged();
    void pipFillModeChanged();
    void audioPitchModeChanged();
    void backupUsedMaterialsChanged();
    void projectsSaveRootChanged();
    void trimCustomDurationSecChanged();
    void gpuLimitSupportReportedChanged();
    void gpuNotSupportedReportedChanged();

private:
    using Signal = void (AppPreferences::*)();

    void load();
    void save();
    void setFlag(bool PreferenceValues::*field, bool value, const char* setterName, Signal changed);
    void setId(QString PreferenceValues::*field, const QString& id, const QStringList& ids, const char* setterName,
        Signal changed);
    void setReal(
        double PreferenceValues::*field, double value, const char* setterName, const char* unit, Signal changed);

    std::filesystem::path m_dataDir;
    std::filesystem::path m_file;
    PreferenceValues m_values;
    // The file's whole object: keys this version does not know are written back unchanged.
    nlohmann::json m_document = nlohmann::json::object();
};

} // namespace kx

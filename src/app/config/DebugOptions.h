#pragma once
// The debug switches for testers and developers (QML singleton "DebugOptions" of module KX).
//
// One object, created once at start-up on the GUI thread after applyDebugOptionsFromEnv() has
// read the ".env" file. The values themselves are process-wide (see DebugSwitches.h): the
// static getters below read them from any thread, and subsystems that keep their own copy
// subscribe a sink. A write of the value already held does nothing; any other write stores the
// value for the whole process, logs it, rewrites ".env" and emits the change signal, in this
// order. mockVersionEnabled / mockVersionValue are never stored in the file.
#include "app/config/InferenceDevices.h"
#include "utils/DebugSwitches.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace kx {

class DebugOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool videoCutoutEnabled READ videoCutoutEnabled WRITE setVideoCutoutEnabled NOTIFY videoCutoutEnabledChanged)
    Q_PROPERTY(
        int videoCutoutDeviceId READ videoCutoutDeviceId WRITE setVideoCutoutDeviceId NOTIFY videoCutoutDeviceIdChanged)
    Q_PROPERTY(int bodyFxInferencePixels READ bodyFxInferencePixels WRITE setBodyFxInferencePixels NOTIFY
            bodyFxInferencePixelsChanged)
    Q_PROPERTY(int bodyFxBackbonePixels READ bodyFxBackbonePixels WRITE setBodyFxBackbonePixels NOTIFY
            bodyFxBackbonePixelsChanged)
    Q_PROPERTY(
        int bodyFxInferenceStep READ bodyFxInferenceStep WRITE setBodyFxInferenceStep NOTIFY bodyFxInferenceStepChanged)
    Q_PROPERTY(int bodyFxMotionPerMille READ bodyFxMotionPerMille WRITE setBodyFxMotionPerMille NOTIFY
            bodyFxMotionPerMilleChanged)
    Q_PROPERTY(int bodyFxExportFollowsPreview READ bodyFxExportFollowsPreview WRITE setBodyFxExportFollowsPreview NOTIFY
            bodyFxExportFollowsPreviewChanged)
    Q_PROPERTY(
        int bodyFxBackboneWidth READ bodyFxBackboneWidth WRITE setBodyFxBackboneWidth NOTIFY bodyFxBackboneWidthChanged)
    Q_PROPERTY(int bodyFxMaskCacheFrames READ bodyFxMaskCacheFrames WRITE setBodyFxMaskCacheFrames NOTIFY
            bodyFxMaskCacheFramesChanged)
    Q_PROPERTY(int bodyFxMinInferenceIntervalMs READ bodyFxMinInferenceIntervalMs WRITE setBodyFxMinInferenceIntervalMs
            NOTIFY bodyFxMinInferenceIntervalMsChanged)
    Q_PROPERTY(qreal postFilterBetaOverride READ postFilterBetaOverride WRITE setPostFilterBetaOverride NOTIFY
            postFilterBetaOverrideChanged)
    Q_PROPERTY(bool postFilterBetaActive READ postFilterBetaActive NOTIFY postFilterBetaOverrideChanged)
    Q_PROPERTY(QString logLevel READ logLevel WRITE setLogLevel NOTIFY logLevelChanged)
    Q_PROPERTY(bool ignoreGpuBugList READ ignoreGpuBugList WRITE setIgnoreGpuBugList NOTIFY ignoreGpuBugListChanged)
    Q_PROPERTY(bool showBackupMaterialsOption READ showBackupMaterialsOption WRITE setShowBackupMaterialsOption NOTIFY
            showBackupMaterialsOptionChanged)
    Q_PROPERTY(bool importProgressIncludesThumbnails READ importProgressIncludesThumbnails WRITE
            setImportProgressIncludesThumbnails NOTIFY importProgressIncludesThumbnailsChanged)
    Q_PROPERTY(bool importProgressIncludesProxy READ importProgressIncludesProxy WRITE setImportProgressIncludesProxy
            NOTIFY importProgressIncludesProxyChanged)
    Q_PROPERTY(bool longGopAutoProxyDisabled READ longGopAutoProxyDisabled WRITE setLongGopAutoProxyDisabled NOTIFY
            longGopAutoProxyDisabledChanged)
    Q_PROPERTY(bool aiWorkflowMock READ aiWorkflowMock WRITE setAiWorkflowMock NOTIFY aiWorkflowMockChanged)
    Q_PROPERTY(
        bool mockVersionEnabled READ mockVersionEnabled WRITE setMockVersionEnabled NOTIFY mockVersionEnabledChanged)
    Q_PROPERTY(QString mockVersionValue READ mockVersionValue WRITE setMockVersionValue NOTIFY mockVersionValueChanged)

public:
    // Uses "<per-user data folder>/.env".
    explicit DebugOptions(QObject* parent = nullptr);
    // Uses the given options file (tests, or a relocated data folder).
    explicit DebugOptions(const QString& envFilePath, QObject* parent = nullptr);

    QString envFilePath() const { return m_envFilePath; }

    // Process-wide values, readable from any thread.
    static bool videoCutoutEnabled() { return debug::switches().videoCutoutEnabled.get(); }
    static int videoCutoutDeviceId() { return debug::switches().videoCutoutDeviceId.get(); }
    static int bodyFxInferencePixels() { return debug::switches().bodyFxInferencePixels.get(); }
    static int bodyFxBackbonePixels() { return debug::switches().bodyFxBackbonePixels.get(); }
    static int bodyFxInferenceStep() { return debug::switches().bodyFxInferenceStep.get(); }
    static int bodyFxMotionPerMille() { return debug::switches().bodyFxMotionPerMille.get(); }
    static int bodyFxExportFollowsPreview() { return debug::switches().bodyFxExportFollowsPreview.get(); }
    static int bodyFxBackboneWidth() { return debug::switches().bodyFxBackboneWidth.get(); }
    static int bodyFxMaskCacheFrames() { return debug::switches().bodyFxMaskCacheFrames.get(); }
    static int bodyFxMinInferenceIntervalMs() { return debug::switches().bodyFxMinInferenceIntervalMs.get(); }
    static qreal postFilterBetaOverride() { return debug::switches().postFilterBetaOverride.get(); }
    static bool postFilterBetaActive() { return debug::switches().postFilterBetaOverride.get() >= 0.0f; }
    static bool ignoreGpuBugList() { return debug::switches().ignoreGpuBugList.get(); }
    static bool showBackupMaterialsOption() { return debug::switches().showBackupMaterialsOption.get(); }
    static bool importProgressIncludesThumbnails() { return debug::switches().importProgressIncludesThumbnails.get(); }
    static bool importProgressIncludesProxy() { return debug::switches().importProgressIncludesProxy.get(); }
    static bool longGopAutoProxyDisabled() { return debug::switches().longGopAutoProxyDisabled.get(); }
    static bool aiWorkflowMock() { return debug::switches().aiWorkflowMock.get(); }
    static bool mockVersionEnabled() { return debug::switches().mockVersionEnabled.get(); }
    static QString mockVersionValue() { return debug::switches().mockVersionValue.get(); }
    QString logLevel() const { return m_logLevel; }

    void setVideoCutoutEnabled(bool value);
    void setVideoCutoutDeviceId(int value);
    void setBodyFxInferencePixels(int value);
    void setBodyFxBackbonePixels(int value);
    void setBodyFxInferenceStep(int value);
    void setBodyFxMotionPerMille(int value);
    void setBodyFxExportFollowsPreview(int value);
    void setBodyFxBackboneWidth(int value);
    void setBodyFxMaskCacheFrames(int value);
    void setBodyFxMinInferenceIntervalMs(int value);
    void setPostFilterBetaOverride(qreal value);
    void setLogLevel(const QString& value);
    void setIgnoreGpuBugList(bool value);
    void setShowBackupMaterialsOption(bool value);
    void setImportProgressIncludesThumbnails(bool value);
    void setImportProgressIncludesProxy(bool value);
    void setLongGopAutoProxyDisabled(bool value);
    void setAiWorkflowMock(bool value);
    void setMockVersionEnabled(bool value);
    void setMockVersionValue(const QString& value);

    // Registration hooks for subsystems that keep their own copy of a value. The sink is called
    // at once with the current value and again after every change; the result is the id for
    // the matching unsubscribe on debug::switches().
    static int onIgnoreGpuBugListChanged(std::function<void(bool)> sink);
    static int onVideoCutoutDeviceIdChanged(std::function<void(int)> sink);
    static int onPostFilterBetaOverrideChanged(std::function<void(float)> sink);
    static int onAiWorkflowMockChanged(std::function<void(bool)> sink);

    // Where the cutout debug history comes from (the cutout subsystem's store). Without a source
    // the history is empty and clearing does nothing but log.
    void setCutoutDebugHistorySource(std::function<QVariantList()> read, std::function<void()> clear);
    // Enumerates the graphics adapters for availableInferenceDevices(); std::nullopt when they
    // cannot be enumerated. Without an enumerator only the two fixed entries are offered.
    void setInferenceAdapterEnumerator(std::function<std::optional<QList<InferenceAdapter>>()> enumerate);
    // Opens a URL with the desktop's associated application (QDesktopServices by default).
    void setUrlOpener(std::function<bool(const QUrl&)> open);

    Q_INVOKABLE void requestOpenPanel();
    Q_INVOKABLE void openEnvFile();
    Q_INVOKABLE QVariantList availableInferenceDevices() const;
    Q_INVOKABLE void resetBodyFxTuning();
    Q_INVOKABLE void resetPostFilterBetaOverride();
    Q_INVOKABLE QVariantList cutoutDebugHistory() const;
    Q_INVOKABLE void clearCutoutDebugHistory();

signals:
    void videoCutoutEnabledChanged();
    void videoCutoutDeviceIdChanged();
    void bodyFxInferencePixelsChanged();
    void bodyFxBackbonePixelsChanged();
    void bodyFxInferenceStepChanged();
    void bodyFxMotionPerMilleChanged();
    void bodyFxExportFollowsPreviewChanged();
    void bodyFxBackboneWidthChanged();
    void bodyFxMaskCacheFramesChanged();
    void bodyFxMinInferenceIntervalMsChanged();
    void postFilterBetaOverrideChanged();
    void logLevelChanged();
    void ignoreGpuBugListChanged();
    void showBackupMaterialsOptionChanged();
    void importProgressIncludesThumbnailsChanged();
    void importProgressIncludesProxyChanged();
    void longGopAutoProxyDisabledChanged();
    void aiWorkflowMockChanged();
    void mockVersionEnabledChanged();
    void mockVersionValueChanged();
    void panelOpenRequested();

private:
    using Signal = void (DebugOptions::*)();

    void setBool(debug::SharedSwitch<bool>& sw, bool value, const char* name, Signal changed);
    // Compares before limiting: a different value that the limit maps back onto the stored one
    // is still stored, logged, saved and announced.
    void setTuning(debug::SharedSwitch<int>& sw, int value, int (*limit)(int), const char* name, Signal changed);
    void save();

    QString m_envFilePath;
    QString m_logLevel;
    std::function<QVariantList()> m_readHistory;
    std::function<void()> m_clearHistory;
    std::function<std::optional<QList<InferenceAdapter>>()> m_enumerateAdapters;
    std::function<bool(const QUrl&)> m_openUrl;
};

} // namespace kx

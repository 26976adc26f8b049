#include "app/config/DebugOptions.h"

#include "app/config/DebugOptionsState.h"

#include <QDesktopServices>
#include <QFileInfo>

#include <spdlog/spdlog.h>

namespace kx {

DebugOptions::DebugOptions(QObject* parent)
    : DebugOptions(defaultDebugEnvFilePath(), parent)
{
}

DebugOptions::DebugOptions(const QString& envFilePath, QObject* parent)
    : QObject(parent)
    , m_envFilePath(envFilePath)
    , m_logLevel(debugLogLevelName(spdlog::default_logger()->level()))
    , m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

void DebugOptions::save()
{
    saveDebugOptionsEnv(m_envFilePath);
}

void DebugOptions::setBool(debug::SharedSwitch<bool>& sw, bool value, const char* name, Signal changed)
{
    if (sw.get() == value)
        return;
    sw.set(value);
    SPDLOG_INFO("DebugOptions: {} = {}", name, value);
    save();
    emit(this->*changed)();
}

void DebugOptions::setTuning(
    debug::SharedSwitch<int>& sw, int value, int (*limit)(int), const char* name, Signal changed)
{
    if (sw.get() == value)
        return;
    const int stored = limit(value);
    sw.set(stored);
    SPDLOG_INFO("DebugOptions: {} = {}", name, stored);
    save();
    emit(this->*changed)();
}

void DebugOptions::setVideoCutoutEnabled(bool value)
{
    setBool(
        debug::switches().videoCutoutEnabled, value, "videoCutoutEnabled", &DebugOptions::videoCutoutEnabledChanged);
}

void DebugOptions::setVideoCutoutDeviceId(int value)
{
    setTuning(debug::switches().videoCutoutDeviceId, value, &debug::unclampedInt, "videoCutoutDeviceId",
        &DebugOptions::videoCutoutDeviceIdChanged);
}

void DebugOptions::setBodyFxInferencePixels(int value)
{
    setTuning(debug::switches().bodyFxInferencePixels, value, &debug::clampBodyFxInferencePixels,
        "bodyFxInferencePixels", &DebugOptions::bodyFxInferencePixelsChanged);
}

void DebugOptions::setBodyFxBackbonePixels(int value)
{
    setTuning(debug::switches().bodyFxBackbonePixels, value, &debug::clampBodyFxBackbonePixels, "bodyFxBackbonePixels",
        &DebugOptions::bodyFxBackbonePixelsChanged);
}

void DebugOptions::setBodyFxInferenceStep(int value)
{
    setTuning(debug::switches().bodyFxInferenceStep, value, &debug::clampBodyFxInferenceStep, "bodyFxInferenceStep",
        &DebugOptions::bodyFxInferenceStepChanged);
}

void DebugOptions::setBodyFxMotionPerMille(int value)
{
    setTuning(debug::switches().bodyFxMotionPerMille, value, &debug::clampBodyFxMotionPerMille, "bodyFxMotionPerMille",
        &DebugOptions::bodyFxMotionPerMilleChanged);
}

void DebugOptions::setBodyFxExportFollowsPreview(int value)
{
    // This one is a switch stored as 0 or 1; the comparison is made on that 0 or 1.
    setTuning(debug::switches().bodyFxExportFollowsPreview, debug::clampBodyFxExportFollowsPreview(value),
        &debug::clampBodyFxExportFollowsPreview, "bodyFxExportFollowsPreview",
        &DebugOptions::bodyFxExportFollowsPreviewChanged);
}

void DebugOptions::setBodyFxBackboneWidth(int value)
{
    setTuning(debug::switches().bodyFxBackboneWidth, value, &debug::clampBodyFxBackboneWidth, "bodyFxBackboneWidth",
        &DebugOptions::bodyFxBackboneWidthChanged);
}

void DebugOptions::setBodyFxMaskCacheFrames(int value)
{
    setTuning(debug::switches().bodyFxMaskCacheFrames, value, &debug::clampBodyFxMaskCacheFrames,
        "bodyFxMaskCacheFrames", &DebugOptions::bodyFxMaskCacheFramesChanged);
}

void DebugOptions::setBodyFxMinInferenceIntervalMs(int value)
{
    setTuning(debug::switches().bodyFxMinInferenceIntervalMs, value, &debug::clampBodyFxMinInferenceIntervalMs,
        "bodyFxMinInferenceIntervalMs", &DebugOptions::bodyFxMinInferenceIntervalMsChanged);
}

void DebugOptions::setPostFilterBetaOverride(qreal value)
{
    auto& sw = debug::switches().postFilterBetaOverride;
    const float normalized = debug::normalizePostFilterBeta(value);
    if (sw.get() == normalized)
        return;
    sw.set(normalized);
    SPDLOG_INFO("DebugOptions: postFilterBetaOverride = {}", normalized);
    save();
    emit postFilterBetaOverrideChanged();
}

void DebugOptions::resetPostFilterBetaOverride()
{
    setPostFilterBetaOverride(-1.0);
}

void DebugOptions::setLogLevel(const QString& value)
{
    if (value != QLatin1String("trace") && value != QLatin1String("debug") && value != QLatin1String("info")) {
        SPDLOG_WARN("DebugOptions: setLogLevel ignoring unknown level '{}'", value.toStdString());
        return;
    }
    if (value == m_logLevel)
        return;
    m_logLevel = value;
    spdlog::default_logger()->set_level(debugLogLevelValue(value));
    setSavedDebugLogLevel(value);
    SPDLOG_INFO("DebugOptions: logLevel = {}", value.toStdString());
    save();
    emit logLevelChanged();
}

void DebugOptions::setIgnoreGpuBugList(bool value)
{
    auto& sw = debug::switches().ignoreGpuBugList;
    if (sw.get() == value)
        return;
    sw.set(value);
    SPDLOG_WARN("DebugOptions: ignoreGpuBugList = {} (takes effect after a restart)", value);
    save();
    emit ignoreGpuBugListChanged();
}

void DebugOptions::setShowBackupMaterialsOption(bool value)
{
    setBool(debug::switches().showBackupMaterialsOption, value, "showBackupMaterialsOption",
        &DebugOptions::showBackupMaterialsOptionChanged);
}

void DebugOptions::setImportProgressIncludesThumbnails(bool value)
{
    setBool(debug::switches().importProgressIncludesThumbnails, value, "importProgressIncludesThumbnails",
        &DebugOptions::importProgressIncludesThumbnailsChanged);
}

void DebugOptions::setImportProgressIncludesProxy(bool value)
{
    setBool(debug::switches().importProgressIncludesProxy, value, "importProgressIncludesProxy",
        &DebugOptions::importProgressIncludesProxyChanged);
}

void DebugOptions::setLongGopAutoProxyDisabled(bool value)
{
    setBool(debug::switches().longGopAutoProxyDisabled, value, "longGopAutoProxyDisabled",
        &DebugOptions::longGopAutoProxyDisabledChanged);
}

void DebugOptions::setAiWorkflowMock(bool value)
{
    setBool(debug::switches().aiWorkflowMock, value, "aiWorkflowMock", &DebugOptions::aiWorkflowMockChanged);
}

void DebugOptions::setMockVersionEnabled(bool value)
{
    auto& sw = debug::switches().mockVersionEnabled;
    if (sw.get() == value)
        return;
    sw.set(value);
    SPDLOG_INFO("DebugOptions: mockVersionEnabled = {}", value);
    emit mockVersionEnabledChanged();
}

void DebugOptions::setMockVersionValue(const QString& value)
{
    auto& text = debug::switches().mockVersionValue;
    if (text.get() == value)
        return;
    text.set(value);
    SPDLOG_INFO("DebugOptions: mockVersionValue = {}", value.toStdString());
    emit mockVersionValueChanged();
}

int DebugOptions::onIgnoreGpuBugListChanged(std::function<void(bool)> sink)
{
    return debug::switches().ignoreGpuBugList.subscribe(std::move(sink));
}

int DebugOptions::onVideoCutoutDeviceIdChanged(std::function<void(int)> sink)
{
    return debug::switches().videoCutoutDeviceId.subscribe(std::move(sink));
}

int DebugOptions::onPostFilterBetaOverrideChanged(std::function<void(float)> sink)
{
    return debug::switches().postFilterBetaOverride.subscribe(std::move(sink));
}

int DebugOptions::onAiWorkflowMockChanged(std::function<void(bool)> sink)
{
    return debug::switches().aiWorkflowMock.subscribe(std::move(sink));
}

void DebugOptions::setCutoutDebugHistorySource(std::function<QVariantList()> read, std::function<void()> clear)
{
    m_readHistory = std::move(read);
    m_clearHistory = std::move(clear);
}

void DebugOptions::setInferenceAdapterEnumerator(std::function<std::optional<QList<InferenceAdapter>>()> enumerate)
{
    m_enumerateAdapters = std::move(enumerate);
}

void DebugOptions::setUrlOpener(std::function<bool(const QUrl&)> open)
{
    m_openUrl = std::move(open);
}

void DebugOptions::requestOpenPanel()
{
    emit panelOpenRequested();
}

void DebugOptions::openEnvFile()
{
    if (!m_envFilePath.isEmpty() && !QFileInfo::exists(m_envFilePath))
        save();
    if (!m_openUrl || !m_openUrl(QUrl::fromLocalFile(m_envFilePath)))
        SPDLOG_ERROR("DebugOptions: could not open {}", m_envFilePath.toStdString());
}

QVariantList DebugOptions::availableInferenceDevices() const
{
    if (!m_enumerateAdapters)
        return inferenceDeviceList(std::nullopt);
    return inferenceDeviceList(m_enumerateAdapters());
}

void DebugOptions::resetBodyFxTuning()
{
    debug::Switches& s = debug::switches();
    s.bodyFxBackboneWidth.set(s.bodyFxBackboneWidth.defaultValue());
    s.bodyFxMaskCacheFrames.set(s.bodyFxMaskCacheFrames.defaultValue());
    s.bodyFxMinInferenceIntervalMs.set(s.bodyFxMinInferenceIntervalMs.defaultValue());
    s.bodyFxInferencePixels.set(s.bodyFxInferencePixels.defaultValue());
    s.bodyFxBackbonePixels.set(s.bodyFxBackbonePixels.defaultValue());
    s.bodyFxInferenceStep.set(s.bodyFxInferenceStep.defaultValue());
    s.bodyFxMotionPerMille.set(s.bodyFxMotionPerMille.defaultValue());
    s.bodyFxExportFollowsPreview.set(s.bodyFxExportFollowsPreview.defaultValue());
    SPDLOG_INFO("DebugOptions: Body Effect tuning reset to defaults");
    save();
    emit bodyFxBackboneWidthChanged();
    emit bodyFxMaskCacheFramesChanged();
    emit bodyFxMinInferenceIntervalMsChanged();
    emit bodyFxInferencePixelsChanged();
    emit bodyFxBackbonePixelsChanged();
    emit bodyFxInferenceStepChanged();
    emit bodyFxMotionPerMilleChanged();
    emit bodyFxExportFollowsPreviewChanged();
}

QVariantList DebugOptions::cutoutDebugHistory() const
{
    if (!m_readHistory)
        return {};
    return m_readHistory();
}

void DebugOptions::clearCutoutDebugHistory()
{
    if (m_clearHistory)
        m_clearHistory();
    SPDLOG_INFO("DebugOptions: cutout debug history cleared");
}

} // namespace kx

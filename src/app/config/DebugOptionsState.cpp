#include "app/config/DebugOptionsState.h"

#include "utils/DebugSwitches.h"
#include "utils/Paths.h"
#include "utils/log/Logging.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <mutex>

namespace kx {

namespace {

// A hand-edited options file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxEnvFileBytes = 1024 * 1024;

struct FileBookkeeping {
    std::mutex mutex;
    QList<EnvEntry> preserved;
    QString savedLogLevel = QStringLiteral("info");
};

FileBookkeeping& bookkeeping()
{
    static FileBookkeeping instance;
    return instance;
}

template <class T> void storeIfChanged(debug::SharedSwitch<T>& sw, T value)
{
    if (sw.get() != value)
        sw.set(value);
}

// The level KX_SPDLOG_LEVEL names, when it names one.
std::optional<spdlog::level::level_enum> environmentLogLevel()
{
    const char* raw = std::getenv("KX_SPDLOG_LEVEL");
    if (!raw)
        return std::nullopt;
    return parseLogLevel(raw);
}

void applySavedLogLevel(const DebugEnvContents& contents)
{
    if (!contents.logLevel)
        return;
    if (environmentLogLevel()) {
        const auto current = spdlog::default_logger()->level();
        SPDLOG_INFO("DebugOptions: KX_SPDLOG_LEVEL is set; keeping log level {} and ignoring {}='{}'",
            spdlog::level::to_string_view(current), kEnvLogLevel, contents.logLevelText.toStdString());
        return;
    }
    spdlog::default_logger()->set_level(debugLogLevelValue(*contents.logLevel));
}

} // namespace

QString debugEnvFilePath(const std::filesystem::path& dataDir)
{
    if (dataDir.empty())
        return {};
    return toQString(dataDir / ".env");
}

QString defaultDebugEnvFilePath()
{
    try {
        return debugEnvFilePath(appDataDirectory());
    } catch (const std::exception& e) {
        SPDLOG_ERROR("DebugOptions: no per-user data folder: {}", e.what());
        return {};
    }
}

DebugOptionValues currentDebugOptionValues()
{
    const debug::Switches& s = debug::switches();
    DebugOptionValues v;
    v.videoCutoutEnabled = s.videoCutoutEnabled.get();
    v.videoCutoutDeviceId = s.videoCutoutDeviceId.get();
    v.bodyFxInferencePixels = s.bodyFxInferencePixels.get();
    v.bodyFxBackbonePixels = s.bodyFxBackbonePixels.get();
    v.bodyFxInferenceStep = s.bodyFxInferenceStep.get();
    v.bodyFxMotionPerMille = s.bodyFxMotionPerMille.get();
    v.bodyFxExportFollowsPreview = s.bodyFxExportFollowsPreview.get();
    v.bodyFxBackboneWidth = s.bodyFxBackboneWidth.get();
    v.bodyFxMaskCacheFrames = s.bodyFxMaskCacheFrames.get();
    v.bodyFxMinInferenceIntervalMs = s.bodyFxMinInferenceIntervalMs.get();
    v.postFilterBetaOverride = s.postFilterBetaOverride.get();
    v.logLevel = savedDebugLogLevel();
    v.ignoreGpuBugList = s.ignoreGpuBugList.get();
    v.showBackupMaterialsOption = s.showBackupMaterialsOption.get();
    v.importProgressIncludesThumbnails = s.importProgressIncludesThumbnails.get();
    v.importProgressIncludesProxy = s.importProgressIncludesProxy.get();
    v.longGopAutoProxyDisabled = s.longGopAutoProxyDisabled.get();
    v.aiWorkflowMock = s.aiWorkflowMock.get();
    return v;
}

void storeDebugOptionValues(const DebugOptionValues& v)
{
    debug::Switches& s = debug::switches();
    storeIfChanged(s.videoCutoutEnabled, v.videoCutoutEnabled);
    storeIfChanged(s.videoCutoutDeviceId, v.videoCutoutDeviceId);
    storeIfChanged(s.bodyFxInferencePixels, v.bodyFxInferencePixels);
    storeIfChanged(s.bodyFxBackbonePixels, v.bodyFxBackbonePixels);
    storeIfChanged(s.bodyFxInferenceStep, v.bodyFxInferenceStep);
    storeIfChanged(s.bodyFxMotionPerMille, v.bodyFxMotionPerMille);
    storeIfChanged(s.bodyFxExportFollowsPreview, v.bodyFxExportFollowsPreview);
    storeIfChanged(s.bodyFxBackboneWidth, v.bodyFxBackboneWidth);
    storeIfChanged(s.bodyFxMaskCacheFrames, v.bodyFxMaskCacheFrames);
    storeIfChanged(s.bodyFxMinInferenceIntervalMs, v.bodyFxMinInferenceIntervalMs);
    storeIfChanged(s.postFilterBetaOverride, v.postFilterBetaOverride);
    storeIfChanged(s.ignoreGpuBugList, v.ignoreGpuBugList);
    storeIfChanged(s.showBackupMaterialsOption, v.showBackupMaterialsOption);
    storeIfChanged(s.importProgressIncludesThumbnails, v.importProgressIncludesThumbnails);
    storeIfChanged(s.importProgressIncludesProxy, v.importProgressIncludesProxy);
    storeIfChanged(s.longGopAutoProxyDisabled, v.longGopAutoProxyDisabled);
    storeIfChanged(s.aiWorkflowMock, v.aiWorkflowMock);
}

QList<EnvEntry> preservedDebugEnvEntries()
{
    std::lock_guard lock(bookkeeping().mutex);
    return bookkeeping().preserved;
}

void setPreservedDebugEnvEntries(const QList<EnvEntry>& entries)
{
    std::lock_guard lock(bookkeeping().mutex);
    bookkeeping().preserved = entries;
}

QString savedDebugLogLevel()
{
    std::lock_guard lock(bookkeeping().mutex);
    return bookkeeping().savedLogLevel;
}

void setSavedDebugLogLevel(const QString& level)
{
    std::lock_guard lock(bookkeeping().mutex);
    bookkeeping().savedLogLevel = level;
}

bool saveDebugOptionsEnv(const QString& envFilePath)
{
    if (envFilePath.isEmpty()) {
        SPDLOG_ERROR("DebugOptions: cannot write .env: no per-user data folder");
        return false;
    }
    return writeDebugEnvFile(envFilePath, formatDebugEnvFile(currentDebugOptionValues(), preservedDebugEnvEntries()));
}

void applyDebugOptionsFromEnv()
{
    applyDebugOptionsFromEnv(defaultDebugEnvFilePath());
}

void applyDebugOptionsFromEnv(const QString& envFilePath)
{
    if (envFilePath.isEmpty())
        return;
    const QFileInfo info(envFilePath);
    if (!info.exists()) {
        SPDLOG_INFO("DebugOptions: no {} yet; creating it with the defaults", envFilePath.toStdString());
        saveDebugOptionsEnv(envFilePath);
        return;
    }
    QFile file(envFilePath);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        SPDLOG_WARN("DebugOptions: cannot read {}: {}", envFilePath.toStdString(),
            info.isFile() ? file.errorString().toStdString() : std::string("not a file"));
        return;
    }
    const QByteArray bytes = file.read(kMaxEnvFileBytes + 1);
    if (bytes.size() > kMaxEnvFileBytes) {
        SPDLOG_WARN("DebugOptions: {} is larger than {} bytes; keeping the defaults", envFilePath.toStdString(),
            kMaxEnvFileBytes);
        return;
    }
    const DebugEnvContents contents = readDebugEnvEntries(parseEnvText(bytes), currentDebugOptionValues());
    storeDebugOptionValues(contents.values);
    setPreservedDebugEnvEntries(contents.unknownEntries);
    if (contents.logLevel)
        setSavedDebugLogLevel(*contents.logLevel);
    applySavedLogLevel(contents);
}

QString debugLogLevelName(spdlog::level::level_enum level)
{
    if (level == spdlog::level::trace)
        return QStringLiteral("trace");
    if (level == spdlog::level::debug)
        return QStringLiteral("debug");
    return QStringLiteral("info");
}

spdlog::level::level_enum debugLogLevelValue(const QString& name)
{
    if (name == QLatin1String("trace"))
        return spdlog::level::trace;
    if (name == QLatin1String("debug"))
        return spdlog::level::debug;
    return spdlog::level::info;
}

void resetDebugOptionsState()
{
    debug::switches().resetAll();
    std::lock_guard lock(bookkeeping().mutex);
    bookkeeping().preserved.clear();
    bookkeeping().savedLogLevel = QStringLiteral("info");
}

} // namespace kx

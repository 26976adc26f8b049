#pragma once
// The debug options as they are stored in the per-user ".env" file.
#include "app/config/EnvText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kx {

// Keys of the options file.
inline constexpr const char* kEnvVideoCutoutEnabled = "KX_DEBUG_VIDEO_CUTOUT_ENABLED";
inline constexpr const char* kEnvCutoutDeviceId = "KX_DEBUG_CUTOUT_DEVICE_ID";
inline constexpr const char* kEnvBodyFxInferencePixels = "KX_DEBUG_BODYFX_INFERENCE_PIXELS";
inline constexpr const char* kEnvBodyFxBackbonePixels = "KX_DEBUG_BODYFX_BACKBONE_PIXELS";
inline constexpr const char* kEnvBodyFxInferenceStep = "KX_DEBUG_BODYFX_INFERENCE_STEP";
inline constexpr const char* kEnvBodyFxMotionPerMille = "KX_DEBUG_BODYFX_MOTION_PERMILLE";
inline constexpr const char* kEnvBodyFxExportFollowsPreview = "KX_DEBUG_BODYFX_EXPORT_FOLLOWS_PREVIEW";
inline constexpr const char* kEnvBodyFxBackboneWidth = "KX_DEBUG_BODYFX_BACKBONE_WIDTH";
inline constexpr const char* kEnvBodyFxMaskCacheFrames = "KX_DEBUG_BODYFX_MASK_CACHE_FRAMES";
inline constexpr const char* kEnvBodyFxMinInferenceIntervalMs = "KX_DEBUG_BODYFX_MIN_INFERENCE_INTERVAL_MS";
inline constexpr const char* kEnvPostFilterBeta = "KX_DEBUG_POST_FILTER_BETA";
inline constexpr const char* kEnvLogLevel = "KX_DEBUG_LOG_LEVEL";
inline constexpr const char* kEnvIgnoreGpuBugList = "KX_DEBUG_IGNORE_GPU_BUG_LIST";
inline constexpr const char* kEnvShowBackupMaterialsOption = "KX_DEBUG_SHOW_BACKUP_MATERIALS_OPTION";
inline constexpr const char* kEnvImportProgressIncludesThumbnails = "KX_DEBUG_IMPORT_PROGRESS_INCLUDES_THUMBNAILS";
inline constexpr const char* kEnvImportProgressIncludesProxy = "KX_DEBUG_IMPORT_PROGRESS_INCLUDES_PROXY";
inline constexpr const char* kEnvLongGopAutoProxyDisabled = "KX_DEBUG_LONG_GOP_AUTO_PROXY_DISABLED";
inline constexpr const char* kEnvAiWorkflowMock = "KX_DEBUG_DE_RODIZERO_RUVO";

// Every option that the file stores (the mocked version is not among them).
struct DebugOptionValues {
    bool videoCutoutEnabled = true;
    int videoCutoutDeviceId = -1;
    int bodyFxInferencePixels = 0;
    int bodyFxBackbonePixels = 0;
    int bodyFxInferenceStep = 1;
    int bodyFxMotionPerMille = 0;
    int bodyFxExportFollowsPreview = 0;
    int bodyFxBackboneWidth = 0;
    int bodyFxMaskCacheFrames = 48;
    int bodyFxMinInferenceIntervalMs = 0;
    float postFilterBetaOverride = -1.0f;
    QString logLevel = QStringLiteral("info");
    bool ignoreGpuBugList = false;
    bool showBackupMaterialsOption = false;
    bool importProgressIncludesThumbnails = false;
    bool importProgressIncludesProxy = false;
    bool longGopAutoProxyDisabled = false;
    bool aiWorkflowMock = false;

    bool operator==(const DebugOptionValues&) const = default;
};

// What a read of the file found.
struct DebugEnvContents {
    DebugOptionValues values;
    // The log level of the file ("trace", "debug" or "info") when it holds a valid one, and the
    // text as it was written there.
    std::optional<QString> logLevel;
    QString logLevelText;
    // Keys this version does not know: the last value of each, in order of first appearance.
    // They are written back unchanged, so a switch of another version survives a rewrite.
    QList<EnvEntry> unknownEntries;
};

// Applies the entries of a parsed file on top of `base`. Unparseable values keep the base value
// and are logged; integers are clamped as their setters clamp them; unknown keys are logged.
DebugEnvContents readDebugEnvEntries(const QList<EnvEntry>& entries, const DebugOptionValues& base);

// The file's lines for the values, in a fixed order, then the unknown entries.
QList<EnvEntry> debugEnvEntries(const DebugOptionValues& values, const QList<EnvEntry>& unknownEntries);

// The whole file: two comment lines, then the entries. Booleans are written as 1 or 0.
QByteArray formatDebugEnvFile(const DebugOptionValues& values, const QList<EnvEntry>& unknownEntries);

// Writes `content` to `path` through QSaveFile (creating the folder when needed). Failures are
// logged ("DebugOptions: cannot write ..." / "DebugOptions: cannot commit ...") and give false.
bool writeDebugEnvFile(const QString& path, const QByteArray& content);

// "trace", "debug" or "info" for a level name in any case; nothing for anything else.
std::optional<QString> canonicalDebugLogLevel(const QString& text);

// A decimal number (or "nan"/"inf") in single precision; nothing for anything else.
std::optional<float> parseEnvReal(const QString& text);

// The shortest decimal text that reads back as the same single-precision value.
QString formatEnvReal(float value);

} // namespace kx

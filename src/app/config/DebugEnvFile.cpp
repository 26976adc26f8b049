#include "app/config/DebugEnvFile.h"

#include "utils/DebugSwitches.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <system_error>

namespace kx {

namespace {

enum class EnvType { Bool, Int, Real, LogLevel };

// One stored option: its key, its type and where it lives in DebugOptionValues.
struct EnvField {
    const char* key;
    EnvType type;
    bool DebugOptionValues::*boolField = nullptr;
    int DebugOptionValues::*intField = nullptr;
    int (*clampInt)(int) = nullptr;
};

// The order of the file.
const std::array<EnvField, 18>& envFields()
{
    using V = DebugOptionValues;
    static const std::array<EnvField, 18> fields { {
        { kEnvVideoCutoutEnabled, EnvType::Bool, &V::videoCutoutEnabled },
        { kEnvCutoutDeviceId, EnvType::Int, nullptr, &V::videoCutoutDeviceId, &debug::unclampedInt },
        { kEnvBodyFxInferencePixels, EnvType::Int, nullptr, &V::bodyFxInferencePixels,
            &debug::clampBodyFxInferencePixels },
        { kEnvBodyFxBackbonePixels, EnvType::Int, nullptr, &V::bodyFxBackbonePixels,
            &debug::clampBodyFxBackbonePixels },
        { kEnvBodyFxInferenceStep, EnvType::Int, nullptr, &V::bodyFxInferenceStep, &debug::clampBodyFxInferenceStep },
        { kEnvBodyFxMotionPerMille, EnvType::Int, nullptr, &V::bodyFxMotionPerMille,
            &debug::clampBodyFxMotionPerMille },
        { kEnvBodyFxExportFollowsPreview, EnvType::Int, nullptr, &V::bodyFxExportFollowsPreview,
            &debug::clampBodyFxExportFollowsPreview },
        { kEnvBodyFxBackboneWidth, EnvType::Int, nullptr, &V::bodyFxBackboneWidth, &debug::clampBodyFxBackboneWidth },
        { kEnvBodyFxMaskCacheFrames, EnvType::Int, nullptr, &V::bodyFxMaskCacheFrames,
            &debug::clampBodyFxMaskCacheFrames },
        { kEnvBodyFxMinInferenceIntervalMs, EnvType::Int, nullptr, &V::bodyFxMinInferenceIntervalMs,
            &debug::clampBodyFxMinInferenceIntervalMs },
        { kEnvPostFilterBeta, EnvType::Real },
        { kEnvLogLevel, EnvType::LogLevel },
        { kEnvIgnoreGpuBugList, EnvType::Bool, &V::ignoreGpuBugList },
        { kEnvShowBackupMaterialsOption, EnvType::Bool, &V::showBackupMaterialsOption },
        { kEnvImportProgressIncludesThumbnails, EnvType::Bool, &V::importProgressIncludesThumbnails },
        { kEnvImportProgressIncludesProxy, EnvType::Bool, &V::importProgressIncludesProxy },
        { kEnvLongGopAutoProxyDisabled, EnvType::Bool, &V::longGopAutoProxyDisabled },
        { kEnvAiWorkflowMock, EnvType::Bool, &V::aiWorkflowMock },
    } };
    return fields;
}

const EnvField* findField(const QString& key)
{
    for (const EnvField& field : envFields()) {
        if (key == QLatin1String(field.key))
            return &field;
    }
    return nullptr;
}

void readField(const EnvField& field, const QString& text, DebugEnvContents& out)
{
    DebugOptionValues& v = out.values;
    switch (field.type) {
    case EnvType::Bool: {
        bool ok = false;
        const bool value = parseEnvBool(text, &ok);
        if (!ok) {
            SPDLOG_WARN("DebugOptions: ignoring unparseable boolean '{}' in .env", text.toStdString());
            return;
        }
        v.*field.boolField = value;
        return;
    }
    case EnvType::Int: {
        bool ok = false;
        int value = text.toInt(&ok, 10);
        // The export-follows-preview option is a switch stored as 0 or 1; a hand-edited file
        // may spell it as a boolean.
        if (!ok && field.intField == &DebugOptionValues::bodyFxExportFollowsPreview)
            value = parseEnvBool(text, &ok) ? 1 : 0;
        if (!ok) {
            SPDLOG_WARN(
                "DebugOptions: ignoring unparseable integer '{}' for {} in .env", text.toStdString(), field.key);
            return;
        }
        v.*field.intField = field.clampInt(value);
        return;
    }
    case EnvType::Real: {
        const std::optional<float> value = parseEnvReal(text);
        if (!value) {
            SPDLOG_WARN("DebugOptions: ignoring unparseable number '{}' for {} in .env", text.toStdString(), field.key);
            return;
        }
        v.postFilterBetaOverride = debug::normalizePostFilterBeta(*value);
        return;
    }
    case EnvType::LogLevel: {
        const auto level = canonicalDebugLogLevel(text);
        if (!level) {
            SPDLOG_WARN("DebugOptions: ignoring unknown log level '{}' in .env", text.toStdString());
            return;
        }
        v.logLevel = *level;
        out.logLevel = *level;
        out.logLevelText = text;
        return;
    }
    }
}

QString fieldText(const EnvField& field, const DebugOptionValues& v)
{
    switch (field.type) {
    case EnvType::Bool:
        return (v.*field.boolField) ? QStringLiteral("1") : QStringLiteral("0");
    case EnvType::Int:
        return QString::number(v.*field.intField);
    case EnvType::Real:
        return formatEnvReal(v.postFilterBetaOverride);
    case EnvType::LogLevel:
        return v.logLevel;
    }
    return {};
}

} // namespace

std::optional<QString> canonicalDebugLogLevel(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("trace") || lower == QLatin1String("debug") || lower == QLatin1String("info"))
        return lower;
    return std::nullopt;
}

std::optional<float> parseEnvReal(const QString& text)
{
    // Read straight into single precision, so the shortest text written for a value reads back
    // as exactly that value.
    std::string s = text.toStdString();
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    float value = 0.0f;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

QString formatEnvReal(float value)
{
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

DebugEnvContents readDebugEnvEntries(const QList<EnvEntry>& entries, const DebugOptionValues& base)
{
    DebugEnvContents out;
    out.values = base;
    for (const EnvEntry& entry : entries) {
        if (const EnvField* field = findField(entry.key)) {
            readField(*field, entry.value, out);
            continue;
        }
        SPDLOG_WARN("DebugOptions: ignoring unknown key '{}' in .env", entry.key.toStdString());
        auto it = std::find_if(out.unknownEntries.begin(), out.unknownEntries.end(),
            [&](const EnvEntry& e) { return e.key == entry.key; });
        if (it != out.unknownEntries.end())
            it->value = entry.value;
        else
            out.unknownEntries.append(entry);
    }
    return out;
}

QList<EnvEntry> debugEnvEntries(const DebugOptionValues& values, const QList<EnvEntry>& unknownEntries)
{
    QList<EnvEntry> entries;
    for (const EnvField& field : envFields())
        entries.append({ QString::fromLatin1(field.key), fieldText(field, values) });
    entries.append(unknownEntries);
    return entries;
}

QByteArray formatDebugEnvFile(const DebugOptionValues& values, const QList<EnvEntry>& unknownEntries)
{
    static const QStringList comments {
        QStringLiteral("KX debug options, read once at start-up and rewritten on every change."),
        QStringLiteral("Booleans are 1 or 0. Set KX_SPDLOG_LEVEL in the environment to override the log level."),
    };
    return formatEnvText(comments, debugEnvEntries(values, unknownEntries));
}

bool writeDebugEnvFile(const QString& path, const QByteArray& content)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        SPDLOG_ERROR("DebugOptions: cannot write {}: {}", path.toStdString(), file.errorString().toStdString());
        return false;
    }
    if (file.write(content) != content.size()) {
        SPDLOG_ERROR("DebugOptions: cannot write {}: {}", path.toStdString(), file.errorString().toStdString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        SPDLOG_ERROR("DebugOptions: cannot commit {}: {}", path.toStdString(), file.errorString().toStdString());
        return false;
    }
    return true;
}

} // namespace kx

#include "app/config/AppPreferences.h"

#include "app/config/ProjectsSaveRoot.h"
#include "utils/Paths.h"
#include "utils/i18n/I18nManager.h"
#include "utils/json/JsonFile.h"

#include <QDir>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

namespace kx {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kFileName = "preferences.json";

enum class ReadOutcome { Missing, Read, Unreadable };

struct PreferencesRead {
    ReadOutcome outcome = ReadOutcome::Missing;
    json object;
};

bool fileExists(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

// The preferences object of the file, else of its backup. A first start (neither file exists)
// is not an error and reads nothing.
PreferencesRead readPreferencesObject(const fs::path& file)
{
    PreferencesRead read;
    if (file.empty() || (!fileExists(file) && !fileExists(backupPathFor(file))))
        return read;
    std::optional<json> doc = readJsonFromFile(file);
    if (doc && doc->is_object()) {
        read.outcome = ReadOutcome::Read;
        read.object = std::move(*doc);
        return read;
    }
    if (doc) {
        // Valid JSON but not an object: the reader took it from the file, so try the backup too.
        SPDLOG_WARN("AppPreferences: '{}' does not hold a JSON object", pathToUtf8(file));
        const fs::path backup = backupPathFor(file);
        if (fileExists(backup)) {
            std::optional<json> fromBackup = parseJsonFile(backup);
            if (fromBackup && fromBackup->is_object()) {
                SPDLOG_WARN("AppPreferences: recovered preferences from backup '{}'", pathToUtf8(backup));
                read.outcome = ReadOutcome::Read;
                read.object = std::move(*fromBackup);
                return read;
            }
        }
    }
    read.outcome = ReadOutcome::Unreadable;
    return read;
}

fs::path defaultDataDir()
{
    try {
        return appDataDirectory();
    } catch (const std::exception& e) {
        SPDLOG_ERROR("AppPreferences: no per-user data folder: {}", e.what());
        return {};
    }
}

fs::path preferencesFileIn(const fs::path& dataDir)
{
    return dataDir.empty() ? fs::path() : dataDir / kFileName;
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

} // namespace

AppPreferences::AppPreferences(QObject* parent)
    : AppPreferences(defaultDataDir(), parent)
{
}

AppPreferences::AppPreferences(const std::filesystem::path& dataDir, QObject* parent)
    : QObject(parent)
    , m_dataDir(dataDir)
    , m_file(preferencesFileIn(dataDir))
{
    load();
}

void AppPreferences::load()
{
    const PreferencesRead read = readPreferencesObject(m_file);
    switch (read.outcome) {
    case ReadOutcome::Missing:
        SPDLOG_INFO("AppPreferences: no preferences file yet; using the defaults");
        return;
    case ReadOutcome::Unreadable:
        SPDLOG_WARN("AppPreferences: '{}' and its backup are unreadable; using the defaults", pathToUtf8(m_file));
        return;
    case ReadOutcome::Read:
        m_document = read.object;
        m_values = preferenceValuesFromJson(m_document);
        return;
    }
}

void AppPreferences::save()
{
    if (m_file.empty()) {
        SPDLOG_ERROR("AppPreferences: cannot save preferences: no per-user data folder");
        return;
    }
    std::error_code ec;
    fs::create_directories(m_file.parent_path(), ec);
    json document = preferenceValuesToJson(m_values, m_document);
    bool saved = false;
    try {
        saved = writeJsonToFile(m_file, document);
    } catch (const std::exception& e) {
        SPDLOG_ERROR("AppPreferences: cannot serialise preferences: {}", e.what());
    }
    m_document = std::move(document);
    if (!saved)
        SPDLOG_ERROR("AppPreferences: saving '{}' failed; the change stays in effect for this run", pathToUtf8(m_file));
}

QString AppPreferences::loadUiLanguageFromDisk()
{
    return loadUiLanguageFromDisk(preferencesFileIn(defaultDataDir()));
}

QString AppPreferences::loadUiLanguageFromDisk(const std::filesystem::path& preferencesFile)
{
    const PreferencesRead read = readPreferencesObject(preferencesFile);
    if (read.outcome == ReadOutcome::Unreadable) {
        SPDLOG_WARN("AppPreferences::loadUiLanguageFromDisk: preferences.json corrupt");
        return {};
    }
    if (read.outcome == ReadOutcome::Missing)
        return {};
    const auto it = read.object.find("uiLanguage");
    if (it == read.object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

int AppPreferences::overlayTrackHeightFromString(const QString& id)
{
    if (id == QLatin1String("compact") || id == QLatin1String("small"))
        return 20;
    if (id == QLatin1String("medium"))
        return 30;
    if (id == QLatin1String("xlarge"))
        return 60;
    return 40;
}

int AppPreferences::mainRowHeightFromString(const QString& id)
{
    return id == QLatin1String("xlarge") ? 60 : 40;
}

void AppPreferences::setFlag(bool PreferenceValues::*field, bool value, const char* setterName, Signal changed)
{
    if (m_values.*field == value)
        return;
    m_values.*field = value;
    SPDLOG_INFO("AppPreferences::{}: {}", setterName, value);
    emit(this->*changed)();
    save();
}

void AppPreferences::setId(
    QString PreferenceValues::*field, const QString& id, const QStringList& ids, const char* setterName, Signal changed)
{
    if (!ids.contains(id)) {
        SPDLOG_WARN("AppPreferences::{}: ignoring invalid id '{}'", setterName, utf8(id));
        return;
    }
    if (m_values.*field == id)
        return;
    m_values.*field = id;
    SPDLOG_INFO("AppPreferences::{}: {}", setterName, utf8(id));
    emit(this->*changed)();
    save();
}

void AppPreferences::setReal(
    double PreferenceValues::*field, double value, const char* setterName, const char* unit, Signal changed)
{
    if (std::fabs(m_values.*field - value) < prefs::kRealEpsilon)
        return;
    m_values.*field = value;
    SPDLOG_INFO("AppPreferences::{}: {}{}", setterName, value, unit);
    emit(this->*changed)();
    save();
}

void AppPreferences::setUiLanguage(const QString& code)
{
    QString value = code.trimmed();
    if (!value.isEmpty() && !I18nManager::isSupportedLocale(value)) {
        SPDLOG_WARN("AppPreferences: unsupported uiLanguage '{}'; falling back to system locale", utf8(value));
        value.clear();
    }
    if (value == m_values.uiLanguage)
        return;
    m_values.uiLanguage = value;
    SPDLOG_INFO("AppPreferences::setUiLanguage: {}", utf8(value));
    emit uiLanguageChanged();
    save();
}

void AppPreferences::setMainTrackMode(const QString& id)
{
    setId(&PreferenceValues::mainTrackMode, id, prefs::mainTrackModeIds(), "setMainTrackMode",
        &AppPreferences::mainTrackModeChanged);
}

void AppPreferences::setMainTrackPosition(const QString& id)
{
    setId(&PreferenceValues::mainTrackPosition, id, prefs::mainTrackPositionIds(), "setMainTrackPosition",
        &AppPreferences::mainTrackPositionChanged);
}

void AppPreferences::setOverlayTrackHeight(const QString& id)
{
    setId(&PreferenceValues::overlayTrackHeight, id, prefs::overlayTrackHeightIds(), "setOverlayTrackHeight",
        &AppPreferences::overlayTrackHeightChanged);
}

void AppPreferences::setAllowOverlayExceedMainTrack(bool value)
{
    setFlag(&PreferenceValues::allowOverlayExceedMainTrack, value, "setAllowOverlayExceedMainTrack",
        &AppPreferences::allowOverlayExceedMainTrackChanged);
}

void AppPreferences::setAutoRippleEnabled(bool value)
{
    setFlag(
        &PreferenceValues::autoRippleEnabled, value, "setAutoRippleEnabled", &AppPreferences::autoRippleEnabledChanged);
}

void AppPreferences::setHoverPreviewEnabled(bool value)
{
    setFlag(&PreferenceValues::hoverPreviewEnabled, value, "setHoverPreviewEnabled",
        &AppPreferences::hoverPreviewEnabledChanged);
}

void AppPreferences::setTimelineHeightRatio(double ratio)
{
    const double value = std::isfinite(ratio) ? std::clamp(ratio, 0.0, prefs::kMaxTimelineHeightRatio) : 0.0;
    setReal(&PreferenceValues::timelineHeightRatio, value, "setTimelineHeightRatio", "",
        &AppPreferences::timelineHeightRatioChanged);
}

void AppPreferences::setTimelineCollapsed(bool value)
{
    setFlag(
        &PreferenceValues::timelineCollapsed, value, "setTimelineCollapsed", &AppPreferences::timelineCollapsedChanged);
}

void AppPreferences::setLinkLayersEnabled(bool value)
{
    setFlag(
        &PreferenceValues::linkLayersEnabled, value, "setLinkLayersEnabled", &AppPreferences::linkLayersEnabledChanged);
}

void AppPreferences::setProxiesEnabled(bool value)
{
    setFlag(&PreferenceValues::proxiesEnabled, value, "setProxiesEnabled", &AppPreferences::proxiesEnabledChanged);
}

void AppPreferences::setDefaultPhotoDurationSec(double seconds)
{
    if (std::isnan(seconds)) {
        SPDLOG_WARN("AppPreferences::setDefaultPhotoDurationSec: ignoring a value that is not a number");
        return;
    }
    const double value = std::clamp(seconds, prefs::kMinPhotoDurationSec, prefs::kMaxPhotoDurationSec);
    setReal(&PreferenceValues::defaultPhotoDurationSec, value, "setDefaultPhotoDurationSec", "",
        &AppPreferences::defaultPhotoDurationSecChanged);
}

void AppPreferences::setMediaFillMode(const QString& id)
{
    setId(&PreferenceValues::mediaFillMode, id, prefs::mediaFillModeIds(), "setMediaFillMode",
        &AppPreferences::mediaFillModeChanged);
}

void AppPreferences::setPipFillMode(const QString& id)
{
    setId(&PreferenceValues::pipFillMode, id, prefs::pipFillModeIds(), "setPipFillMode",
        &AppPreferences::pipFillModeChanged);
}

void AppPreferences::setAudioPitchMode(const QString& id)
{
    setId(&PreferenceValues::audioPitchMode, id, prefs::audioPitchModeIds(), "setAudioPitchMode",
        &AppPreferences::audioPitchModeChanged);
}

void AppPreferences::setBackupUsedMaterials(bool value)
{
    setFlag(&PreferenceValues::backupUsedMaterials, value, "setBackupUsedMaterials",
        &AppPreferences::backupUsedMaterialsChanged);
}

void AppPreferences::setProjectsSaveRoot(const QString& path)
{
    const QString defaultRoot = m_dataDir.empty() ? QString() : toQString(m_dataDir / "Projects");
    const QString root = normalizeProjectsSaveRoot(path, defaultRoot, m_values.projectsSaveRoot);
    if (!root.isEmpty()) {
        std::error_code ec;
        const fs::path folder = toFsPath(root);
        fs::create_directories(folder, ec);
        if (!ec && !fs::is_directory(folder, ec))
            ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            SPDLOG_WARN("AppPreferences::setProjectsSaveRoot: cannot create '{}': {}", utf8(root), ec.message());
            return;
        }
    }
    if (root == m_values.projectsSaveRoot)
        return;
    m_values.projectsSaveRoot = root;
    SPDLOG_INFO("AppPreferences::setProjectsSaveRoot: {}", utf8(root));
    emit projectsSaveRootChanged();
    save();
}

void AppPreferences::setTrimCustomDurationSec(double seconds)
{
    if (std::isnan(seconds)) {
        SPDLOG_WARN("AppPreferences::setTrimCustomDurationSec: ignoring a value that is not a number");
        return;
    }
    const double value = std::clamp(seconds, 0.0, prefs::kMaxTrimCustomDurationSec);
    setReal(&PreferenceValues::trimCustomDurationSec, value, "setTrimCustomDurationSec", "s",
        &AppPreferences::trimCustomDurationSecChanged);
}

void AppPreferences::setGpuLimitSupportReported(bool value)
{
    setFlag(&PreferenceValues::gpuLimitSupportReported, value, "setGpuLimitSupportReported",
        &AppPreferences::gpuLimitSupportReportedChanged);
}

void AppPreferences::setGpuNotSupportedReported(bool value)
{
    setFlag(&PreferenceValues::gpuNotSupportedReported, value, "setGpuNotSupportedReported",
        &AppPreferences::gpuNotSupportedReportedChanged);
}

std::int64_t AppPreferences::effectivePhotoDurationUs() const
{
    return static_cast<std::int64_t>(std::llround(m_values.defaultPhotoDurationSec * 1e6));
}

int AppPreferences::effectiveMediaScaleMode() const
{
    const int resolved = m_values.mediaFillMode == QLatin1String("fit") ? 1000 : 1001;
    SPDLOG_DEBUG("[FILL-STYLE] effectiveMediaScaleMode raw='{}' resolved={}", utf8(m_values.mediaFillMode), resolved);
    return resolved;
}

int AppPreferences::effectivePipScaleMode() const
{
    const QString& raw = m_values.pipFillMode;
    int resolved = 1001;
    if (raw == QLatin1String("default"))
        resolved = 1002;
    else if (raw == QLatin1String("fit"))
        resolved = 1000;
    SPDLOG_DEBUG("[FILL-STYLE] effectivePipScaleMode raw='{}' resolved={}", utf8(raw), resolved);
    return resolved;
}

QString AppPreferences::effectiveProjectsSaveRoot() const
{
    if (!m_values.projectsSaveRoot.isEmpty())
        return m_values.projectsSaveRoot;
    if (m_dataDir.empty())
        return {};
    return QDir::toNativeSeparators(toQString(m_dataDir / "Projects"));
}

} // namespace kx

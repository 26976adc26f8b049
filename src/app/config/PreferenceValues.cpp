#include "app/config/PreferenceValues.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace prefs {

const QStringList& mainTrackModeIds()
{
    static const QStringList ids { QStringLiteral("quick"), QStringLiteral("pro") };
    return ids;
}

const QStringList& mainTrackPositionIds()
{
    static const QStringList ids { QStringLiteral("bottom"), QStringLiteral("top") };
    return ids;
}

const QStringList& overlayTrackHeightIds()
{
    static const QStringList ids { QStringLiteral("compact"), QStringLiteral("small"), QStringLiteral("medium"),
        QStringLiteral("large"), QStringLiteral("xlarge") };
    return ids;
}

const QStringList& mediaFillModeIds()
{
    static const QStringList ids { QStringLiteral("fill"), QStringLiteral("fit") };
    return ids;
}

const QStringList& pipFillModeIds()
{
    static const QStringList ids { QStringLiteral("default"), QStringLiteral("fill"), QStringLiteral("fit") };
    return ids;
}

const QStringList& audioPitchModeIds()
{
    static const QStringList ids { QStringLiteral("follow"), QStringLiteral("remain") };
    return ids;
}

} // namespace prefs

namespace {

using nlohmann::json;

void warnType(const char* key, const char* expected)
{
    SPDLOG_WARN("AppPreferences: ignoring '{}' in preferences.json: not a {}", key, expected);
}

void readBool(const json& object, const char* key, bool& out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    if (!it->is_boolean()) {
        warnType(key, "boolean");
        return;
    }
    out = it->get<bool>();
}

// Returns false when the key is missing or not a string.
bool readString(const json& object, const char* key, QString& out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return false;
    if (!it->is_string()) {
        warnType(key, "string");
        return false;
    }
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

// A stored id outside its list is ignored and the default stays.
void readId(const json& object, const char* key, const QStringList& ids, QString& out)
{
    QString value;
    if (!readString(object, key, value))
        return;
    if (!ids.contains(value)) {
        SPDLOG_WARN("AppPreferences: ignoring invalid {} '{}' in preferences.json", key, value.toStdString());
        return;
    }
    out = value;
}

// Only finite numbers are taken, limited to [lo, hi].
void readReal(const json& object, const char* key, double lo, double hi, double& out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    if (!it->is_number()) {
        warnType(key, "number");
        return;
    }
    const double value = it->get<double>();
    if (!std::isfinite(value))
        return;
    out = std::clamp(value, lo, hi);
}

} // namespace

PreferenceValues preferenceValuesFromJson(const nlohmann::json& object)
{
    PreferenceValues v;
    if (!object.is_object())
        return v;
    readString(object, "uiLanguage", v.uiLanguage);
    readId(object, "mainTrackMode", prefs::mainTrackModeIds(), v.mainTrackMode);
    readId(object, "mainTrackPosition", prefs::mainTrackPositionIds(), v.mainTrackPosition);
    readId(object, "overlayTrackHeight", prefs::overlayTrackHeightIds(), v.overlayTrackHeight);
    readBool(object, "allowOverlayExceedMainTrack", v.allowOverlayExceedMainTrack);
    readBool(object, "autoRippleEnabled", v.autoRippleEnabled);
    readBool(object, "hoverPreviewEnabled", v.hoverPreviewEnabled);
    readReal(object, "timelineHeightRatio", 0.0, prefs::kMaxTimelineHeightRatio, v.timelineHeightRatio);
    readBool(object, "timelineCollapsed", v.timelineCollapsed);
    readBool(object, "linkLayersEnabled", v.linkLayersEnabled);
    readBool(object, "proxiesEnabled", v.proxiesEnabled);
    readReal(object, "defaultPhotoDurationSec", prefs::kMinPhotoDurationSec, prefs::kMaxPhotoDurationSec,
        v.defaultPhotoDurationSec);
    readString(object, "mediaFillMode", v.mediaFillMode);
    readString(object, "pipFillMode", v.pipFillMode);
    readString(object, "audioPitchMode", v.audioPitchMode);
    readBool(object, "backupUsedMaterials", v.backupUsedMaterials);
    readString(object, "projectsSaveRoot", v.projectsSaveRoot);
    readReal(object, "trimCustomDurationSec", 0.0, prefs::kMaxTrimCustomDurationSec, v.trimCustomDurationSec);
    readBool(object, "gpuLimitSupportReported", v.gpuLimitSupportReported);
    readBool(object, "gpuNotSupportedReported", v.gpuNotSupportedReported);
    return v;
}

nlohmann::json preferenceValuesToJson(const PreferenceValues& v, nlohmann::json base)
{
    if (!base.is_object())
        base = json::object();
    base["uiLanguage"] = v.uiLanguage.toStdString();
    base["mainTrackMode"] = v.mainTrackMode.toStdString();
    base["mainTrackPosition"] = v.mainTrackPosition.toStdString();
    base["overlayTrackHeight"] = v.overlayTrackHeight.toStdString();
    base["allowOverlayExceedMainTrack"] = v.allowOverlayExceedMainTrack;
    base["autoRippleEnabled"] = v.autoRippleEnabled;
    base["hoverPreviewEnabled"] = v.hoverPreviewEnabled;
    base["timelineHeightRatio"] = v.timelineHeightRatio;
    base["timelineCollapsed"] = v.timelineCollapsed;
    base["linkLayersEnabled"] = v.linkLayersEnabled;
    base["proxiesEnabled"] = v.proxiesEnabled;
    base["defaultPhotoDurationSec"] = v.defaultPhotoDurationSec;
    base["mediaFillMode"] = v.mediaFillMode.toStdString();
    base["pipFillMode"] = v.pipFillMode.toStdString();
    base["audioPitchMode"] = v.audioPitchMode.toStdString();
    base["backupUsedMaterials"] = v.backupUsedMaterials;
    base["projectsSaveRoot"] = v.projectsSaveRoot.toStdString();
    base["trimCustomDurationSec"] = v.trimCustomDurationSec;
    base["gpuLimitSupportReported"] = v.gpuLimitSupportReported;
    base["gpuNotSupportedReported"] = v.gpuNotSupportedReported;
    return base;
}

} // namespace kx

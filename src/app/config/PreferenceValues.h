#pragma once
// The user preferences as a value, and their form in "preferences.json" (one JSON object, the
// key of each preference being its property name).
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace kx {

struct PreferenceValues {
    QString uiLanguage; // empty: follow the system locale
    QString mainTrackMode = QStringLiteral("quick");
    QString mainTrackPosition = QStringLiteral("bottom");
    QString overlayTrackHeight = QStringLiteral("large");
    bool allowOverlayExceedMainTrack = true;
    bool autoRippleEnabled = false;
    bool hoverPreviewEnabled = true;
    double timelineHeightRatio = 0.0;
    bool timelineCollapsed = false;
    bool linkLayersEnabled = true;
    bool proxiesEnabled = false;
    double defaultPhotoDurationSec = 3.0;
    QString mediaFillMode = QStringLiteral("fit");
    QString pipFillMode = QStringLiteral("default");
    QString audioPitchMode = QStringLiteral("follow");
    bool backupUsedMaterials = true;
    QString projectsSaveRoot; // empty: the default projects folder
    double trimCustomDurationSec = 0.0; // not above 0: unset
    bool gpuLimitSupportReported = false;
    bool gpuNotSupportedReported = false;

    bool operator==(const PreferenceValues&) const = default;
};

namespace prefs {

// Accepted ids of the string preferences.
const QStringList& mainTrackModeIds();
const QStringList& mainTrackPositionIds();
const QStringList& overlayTrackHeightIds();
const QStringList& mediaFillModeIds();
const QStringList& pipFillModeIds();
const QStringList& audioPitchModeIds();

inline constexpr double kMinPhotoDurationSec = 0.1;
inline constexpr double kMaxPhotoDurationSec = 10.0;
inline constexpr double kMaxTimelineHeightRatio = 0.95;
inline constexpr double kMaxTrimCustomDurationSec = 86400.0;
// Real-valued preferences that move by less than this count as unchanged.
inline constexpr double kRealEpsilon = 1e-6;

} // namespace prefs

// Reads the known keys of a preferences object over the defaults. A key that is missing, of the
// wrong type, or (for the timeline ids) not a valid id keeps its default; numbers are limited to
// their ranges. The fill modes and the pitch mode are taken as stored, without a check.
PreferenceValues preferenceValuesFromJson(const nlohmann::json& object);

// Writes every preference into `base` (a JSON object; other keys in it are kept) and returns it.
nlohmann::json preferenceValuesToJson(const PreferenceValues& values, nlohmann::json base = nlohmann::json::object());

} // namespace kx

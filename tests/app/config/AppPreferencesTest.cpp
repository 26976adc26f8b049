// Preferences: defaults, validation and limits of every key, what reaches the file, and reading
// damaged files.
#include "app/config/AppPreferences.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/json/JsonFile.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace kx {
namespace {

using nlohmann::json;
using test::LogCapture;
using test::TempDir;

json readPreferencesFile(const TempDir& dir)
{
    return json::parse(test::readFile(dir / "preferences.json"));
}

// ---------------------------------------------------------------- boolean keys

struct BoolKey {
    const char* key;
    bool defaultValue;
    bool (AppPreferences::*get)() const;
    void (AppPreferences::*set)(bool);
    void (AppPreferences::*changed)();
    const char* setterName;
};

class BoolPreference : public ::testing::TestWithParam<BoolKey> { };

TEST_P(BoolPreference, DefaultChangeNoOpAndPersistence)
{
    const BoolKey& k = GetParam();
    TempDir dir("kx-prefs");
    {
        AppPreferences prefs(dir.path());
        EXPECT_EQ((prefs.*k.get)(), k.defaultValue);

        QSignalSpy spy(&prefs, k.changed);
        (prefs.*k.set)(k.defaultValue);
        EXPECT_EQ(spy.count(), 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "preferences.json")) << "an unchanged value must not save";

        LogCapture log;
        (prefs.*k.set)(!k.defaultValue);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ((prefs.*k.get)(), !k.defaultValue);
        EXPECT_EQ(log.count(spdlog::level::info,
                      std::string("AppPreferences::") + k.setterName + ": " + (!k.defaultValue ? "true" : "false")),
            1);
        EXPECT_EQ(readPreferencesFile(dir).at(k.key), !k.defaultValue);

        (prefs.*k.set)(!k.defaultValue);
        EXPECT_EQ(spy.count(), 1);
    }
    AppPreferences reloaded(dir.path());
    EXPECT_EQ((reloaded.*k.get)(), !k.defaultValue);
}

TEST_P(BoolPreference, WrongTypeInFileKeepsDefault)
{
    const BoolKey& k = GetParam();
    TempDir dir("kx-prefs");
    test::writeFile(dir / "preferences.json", json { { k.key, "yes" } }.dump());
    LogCapture log;
    AppPreferences prefs(dir.path());
    EXPECT_EQ((prefs.*k.get)(), k.defaultValue);
    EXPECT_EQ(log.count(spdlog::level::warn, std::string("ignoring '") + k.key + "'"), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, BoolPreference,
    ::testing::Values(BoolKey { "allowOverlayExceedMainTrack", true, &AppPreferences::allowOverlayExceedMainTrack,
                          &AppPreferences::setAllowOverlayExceedMainTrack,
                          &AppPreferences::allowOverlayExceedMainTrackChanged, "setAllowOverlayExceedMainTrack" },
        BoolKey { "autoRippleEnabled", false, &AppPreferences::autoRippleEnabled, &AppPreferences::setAutoRippleEnabled,
            &AppPreferences::autoRippleEnabledChanged, "setAutoRippleEnabled" },
        BoolKey { "hoverPreviewEnabled", true, &AppPreferences::hoverPreviewEnabled,
            &AppPreferences::setHoverPreviewEnabled, &AppPreferences::hoverPreviewEnabledChanged,
            "setHoverPreviewEnabled" },
        BoolKey { "timelineCollapsed", false, &AppPreferences::timelineCollapsed, &AppPreferences::setTimelineCollapsed,
            &AppPreferences::timelineCollapsedChanged, "setTimelineCollapsed" },
        BoolKey { "linkLayersEnabled", true, &AppPreferences::linkLayersEnabled, &AppPreferences::setLinkLayersEnabled,
            &AppPreferences::linkLayersEnabledChanged, "setLinkLayersEnabled" },
        BoolKey { "proxiesEnabled", false, &AppPreferences::proxiesEnabled, &AppPreferences::setProxiesEnabled,
            &AppPreferences::proxiesEnabledChanged, "setProxiesEnabled" },
        BoolKey { "backupUsedMaterials", true, &AppPreferences::backupUsedMaterials,
            &AppPreferences::setBackupUsedMaterials, &AppPreferences::backupUsedMaterialsChanged,
            "setBackupUsedMaterials" },
        BoolKey { "gpuLimitSupportReported", false, &AppPreferences::gpuLimitSupportReported,
            &AppPreferences::setGpuLimitSupportReported, &AppPreferences::gpuLimitSupportReportedChanged,
            "setGpuLimitSupportReported" },
        BoolKey { "gpuNotSupportedReported", false, &AppPreferences::gpuNotSupportedReported,
            &AppPreferences::setGpuNotSupportedReported, &AppPreferences::gpuNotSupportedReportedChanged,
            "setGpuNotSupportedReported" }),
    [](const auto& info) { return std::string(info.param.key); });

// ---------------------------------------------------------------- string id keys

struct IdKey {
    const char* key;
    const char* defaultValue;
    const char* otherValid;
    bool validatedAtLoad;
    QString (AppPreferences::*get)() const;
    void (AppPreferences::*set)(const QString&);
    void (AppPreferences::*changed)();
    const char* setterName;
};

class IdPreference : public ::testing::TestWithParam<IdKey> { };

TEST_P(IdPreference, InvalidIdsAreRefusedWithAWarning)
{
    const IdKey& k = GetParam();
    TempDir dir("kx-prefs");
    AppPreferences prefs(dir.path());
    EXPECT_EQ((prefs.*k.get)(), QString::fromLatin1(k.defaultValue));
    QSignalSpy spy(&prefs, k.changed);
    LogCapture log;
    for (const char* bad : { "bogus", "", "FIT", " pro" }) {
        if (QString::fromLatin1(bad) == QLatin1String(k.otherValid))
            continue;
        (prefs.*k.set)(QString::fromLatin1(bad));
        EXPECT_EQ(log.count(spdlog::level::warn,
                      std::string("AppPreferences::") + k.setterName + ": ignoring invalid id '" + bad + "'"),
            1)
            << bad;
    }
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ((prefs.*k.get)(), QString::fromLatin1(k.defaultValue));
    EXPECT_FALSE(std::filesystem::exists(dir / "preferences.json"));
}

TEST_P(IdPreference, ValidChangeIsSignalledOnceAndSaved)
{
    const IdKey& k = GetParam();
    TempDir dir("kx-prefs");
    AppPreferences prefs(dir.path());
    QSignalSpy spy(&prefs, k.changed);
    LogCapture log;
    (prefs.*k.set)(QString::fromLatin1(k.defaultValue));
    EXPECT_EQ(spy.count(), 0);
    (prefs.*k.set)(QString::fromLatin1(k.otherValid));
    (prefs.*k.set)(QString::fromLatin1(k.otherValid));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(log.count(spdlog::level::info, std::string("AppPreferences::") + k.setterName + ": " + k.otherValid), 1);
    EXPECT_EQ(readPreferencesFile(dir).at(k.key), k.otherValid);
    EXPECT_EQ((AppPreferences(dir.path()).*k.get)(), QString::fromLatin1(k.otherValid));
}

TEST_P(IdPreference, StoredInvalidIdFollowsTheLoadRule)
{
    const IdKey& k = GetParam();
    TempDir dir("kx-prefs");
    test::writeFile(dir / "preferences.json", json { { k.key, "bogus" } }.dump());
    AppPreferences prefs(dir.path());
    // The timeline ids are checked when loaded; the fill and pitch modes are taken as stored.
    EXPECT_EQ((prefs.*k.get)(), k.validatedAtLoad ? QString::fromLatin1(k.defaultValue) : QStringLiteral("bogus"));
}

INSTANTIATE_TEST_SUITE_P(Keys, IdPreference,
    ::testing::Values(
        IdKey { "mainTrackMode", "quick", "pro", true, &AppPreferences::mainTrackMode,
            &AppPreferences::setMainTrackMode, &AppPreferences::mainTrackModeChanged, "setMainTrackMode" },
        IdKey { "mainTrackPosition", "bottom", "top", true, &AppPreferences::mainTrackPosition,
            &AppPreferences::setMainTrackPosition, &AppPreferences::mainTrackPositionChanged, "setMainTrackPosition" },
        IdKey { "overlayTrackHeight", "large", "xlarge", true, &AppPreferences::overlayTrackHeight,
            &AppPreferences::setOverlayTrackHeight, &AppPreferences::overlayTrackHeightChanged,
            "setOverlayTrackHeight" },
        IdKey { "mediaFillMode", "fit", "fill", false, &AppPreferences::mediaFillMode,
            &AppPreferences::setMediaFillMode, &AppPreferences::mediaFillModeChanged, "setMediaFillMode" },
        IdKey { "pipFillMode", "default", "fit", false, &AppPreferences::pipFillMode, &AppPreferences::setPipFillMode,
            &AppPreferences::pipFillModeChanged, "setPipFillMode" },
        IdKey { "audioPitchMode", "follow", "remain", false, &AppPreferences::audioPitchMode,
            &AppPreferences::setAudioPitchMode, &AppPreferences::audioPitchModeChanged, "setAudioPitchMode" }),
    [](const auto& info) { return std::string(info.param.key); });

// ---------------------------------------------------------------- real-valued keys

struct RealCase {
    const char* name;
    double (AppPreferences::*get)() const;
    void (AppPreferences::*set)(double);
    void (AppPreferences::*changed)();
    double written;
    double expected;
    bool expectSignal;
};

class RealPreference : public ::testing::TestWithParam<RealCase> { };

TEST_P(RealPreference, WriteIsLimitedAndSmallChangesIgnored)
{
    const RealCase& c = GetParam();
    TempDir dir("kx-prefs");
    AppPreferences prefs(dir.path());
    QSignalSpy spy(&prefs, c.changed);
    (prefs.*c.set)(c.written);
    EXPECT_DOUBLE_EQ((prefs.*c.get)(), c.expected);
    EXPECT_EQ(spy.count(), c.expectSignal ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(dir / "preferences.json"), c.expectSignal);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Cases, RealPreference,
    ::testing::Values(
        RealCase { "ratio_in_range", &AppPreferences::timelineHeightRatio, &AppPreferences::setTimelineHeightRatio,
            &AppPreferences::timelineHeightRatioChanged, 0.4, 0.4, true },
        RealCase { "ratio_above", &AppPreferences::timelineHeightRatio, &AppPreferences::setTimelineHeightRatio,
            &AppPreferences::timelineHeightRatioChanged, 2.0, 0.95, true },
        RealCase { "ratio_below_is_default", &AppPreferences::timelineHeightRatio,
            &AppPreferences::setTimelineHeightRatio, &AppPreferences::timelineHeightRatioChanged, -1.0, 0.0, false },
        RealCase { "ratio_infinite_is_zero", &AppPreferences::timelineHeightRatio,
            &AppPreferences::setTimelineHeightRatio, &AppPreferences::timelineHeightRatioChanged, kInf, 0.0, false },
        RealCase { "ratio_tiny_change", &AppPreferences::timelineHeightRatio, &AppPreferences::setTimelineHeightRatio,
            &AppPreferences::timelineHeightRatioChanged, 5e-7, 0.0, false },
        RealCase { "photo_in_range", &AppPreferences::defaultPhotoDurationSec,
            &AppPreferences::setDefaultPhotoDurationSec, &AppPreferences::defaultPhotoDurationSecChanged, 4.0, 4.0,
            true },
        RealCase { "photo_above", &AppPreferences::defaultPhotoDurationSec, &AppPreferences::setDefaultPhotoDurationSec,
            &AppPreferences::defaultPhotoDurationSecChanged, 25.0, 10.0, true },
        RealCase { "photo_below", &AppPreferences::defaultPhotoDurationSec, &AppPreferences::setDefaultPhotoDurationSec,
            &AppPreferences::defaultPhotoDurationSecChanged, 0.05, 0.1, true },
        RealCase { "photo_tiny_change", &AppPreferences::defaultPhotoDurationSec,
            &AppPreferences::setDefaultPhotoDurationSec, &AppPreferences::defaultPhotoDurationSecChanged, 3.0000005,
            3.0, false },
        RealCase { "photo_nan", &AppPreferences::defaultPhotoDurationSec, &AppPreferences::setDefaultPhotoDurationSec,
            &AppPreferences::defaultPhotoDurationSecChanged, kNaN, 3.0, false },
        RealCase { "trim_in_range", &AppPreferences::trimCustomDurationSec, &AppPreferences::setTrimCustomDurationSec,
            &AppPreferences::trimCustomDurationSecChanged, 12.5, 12.5, true },
        RealCase { "trim_above", &AppPreferences::trimCustomDurationSec, &AppPreferences::setTrimCustomDurationSec,
            &AppPreferences::trimCustomDurationSecChanged, 1e9, 86400.0, true },
        RealCase { "trim_negative", &AppPreferences::trimCustomDurationSec, &AppPreferences::setTrimCustomDurationSec,
            &AppPreferences::trimCustomDurationSecChanged, -5.0, 0.0, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppPreferences, RealLogLinesNameTheValue)
{
    TempDir dir("kx-prefs");
    AppPreferences prefs(dir.path());
    LogCapture log;
    prefs.setTrimCustomDurationSec(12.5);
    prefs.setTimelineHeightRatio(0.25);
    EXPECT_EQ(log.count(spdlog::level::info, "AppPreferences::setTrimCustomDurationSec: 12.5s"), 1);
    EXPECT_EQ(log.count(spdlog::level::info, "AppPreferences::setTimelineHeightRatio: 0.25"), 1);
}

struct RealLoadCase {
    const char* name;
    json stored;
    double ratio;
    double photo;
    double trim;
};

class RealPreferenceLoad : public ::testing::TestWithParam<RealLoadCase> { };

TEST_P(RealPreferenceLoad, LoadedValuesAreLimited)
{
    const RealLoadCase& c = GetParam();
    TempDir dir("kx-prefs");
    test::writeFile(dir / "preferences.json", c.stored.dump());
    AppPreferences prefs(dir.path());
    EXPECT_DOUBLE_EQ(prefs.timelineHeightRatio(), c.ratio);
    EXPECT_DOUBLE_EQ(prefs.defaultPhotoDurationSec(), c.photo);
    EXPECT_DOUBLE_EQ(prefs.trimCustomDurationSec(), c.trim);
}

INSTANTIATE_TEST_SUITE_P(Cases, RealPreferenceLoad,
    ::testing::Values(
        RealLoadCase { "in_range",
            { { "timelineHeightRatio", 0.5 }, { "defaultPhotoDurationSec", 2 }, { "trimCustomDurationSec", 7 } }, 0.5,
            2.0, 7.0 },
        RealLoadCase { "above",
            { { "timelineHeightRatio", 5 }, { "defaultPhotoDurationSec", 50 }, { "trimCustomDurationSec", 1e7 } }, 0.95,
            10.0, 86400.0 },
        RealLoadCase { "below",
            { { "timelineHeightRatio", -2 }, { "defaultPhotoDurationSec", 0 }, { "trimCustomDurationSec", -1 } }, 0.0,
            0.1, 0.0 },
        RealLoadCase { "not_numbers",
            { { "timelineHeightRatio", "0.5" }, { "defaultPhotoDurationSec", nullptr },
                { "trimCustomDurationSec", true } },
            0.0, 3.0, 0.0 }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- interface language

TEST(AppPreferences, UiLanguageIsTrimmedAndChecked)
{
    TempDir dir("kx-prefs");
    AppPreferences prefs(dir.path());
    QSignalSpy spy(&prefs, &AppPreferences::uiLanguageChanged);
    LogCapture log;

    prefs.setUiLanguage(QStringLiteral("  ja "));
    EXPECT_EQ(prefs.uiLanguage(), QStringLiteral("ja"));
    EXPECT_EQ(log.count(spdlog::level::info, "AppPreferences::setUiLanguage: ja"), 1);
    prefs.setUiLanguage(QStringLiteral("ja"));
    EXPECT_EQ(spy.count(), 1);

    prefs.setUiLanguage(QStringLiteral("zh-CN")); // pack codes use "_": unsupported
    EXPECT_EQ(prefs.uiLanguage(), QString());
    EXPECT_EQ(
        log.count(spdlog::level::warn, "AppPreferences: unsupported uiLanguage 'zh-CN'; falling back to system locale"),
        1);
    EXPECT_EQ(spy.count(), 2);

    prefs.setUiLanguage(QStringLiteral("xx")); // unsupported and already empty: nothing changes
    EXPECT_EQ(spy.count(), 2);

    prefs.setUiLanguage(QStringLiteral("zh_TW"));
    EXPECT_EQ(readPreferencesFile(dir).at("uiLanguage"), "zh_TW");
    EXPECT_EQ(AppPreferences::loadUiLanguageFromDisk(dir / "preferences.json"), QStringLiteral("zh_TW"));
}

TEST(AppPreferences, LoadUiLanguageFromDisk)
{
    TempDir dir("kx-prefs");
    const auto file = dir / "preferences.json";
    EXPECT_EQ(AppPreferences::loadUiLanguageFromDisk(file), QString()) << "missing file";

    test::writeFile(file, R"({"uiLanguage": 7})");
    EXPECT_EQ(AppPreferences::loadUiLanguageFromDisk(file), QString()) << "not a string";

    test::writeFile(file, R"({"uiLanguage": "de", "proxiesEnabled": true})");
    EXPECT_EQ(AppPreferences::loadUiLanguageFromDisk(file), QStringLiteral("de"));

    // A damaged file falls back to its backup, like the preferences object does.
    test::writeFile(backupPathFor(file), R"({"uiLanguage": "fr"})");
    test::writeFile(file, R"({"uiLanguage": )");
    EXPECT_EQ(AppPreferences::loadUiLanguageFromDisk(file), QStringLiteral("fr"));

    test::writeFile(backupPathFor(file), "garbage");
    LogCapture log;
    EXPECT_EQ(AppPreferences::loadUiLanguageFromDisk(file), QString());
    EXPECT_EQ(log.count(spdlog::level::warn, "AppPreferences::loadUiLanguageFromDisk: preferences.json corrupt"), 1);
}

// ---------------------------------------------------------------- damaged and missing files

TEST(AppPreferences, MissingFileGivesDefaultsAndWritesNothing)
{
    TempDir dir("kx-prefs");
    AppPreferences prefs(dir.path());
    EXPECT_EQ(prefs.values(), PreferenceValues {});
    EXPECT_FALSE(std::filesystem::exists(dir / "preferences.json"));
}

TEST(AppPreferences, CorruptFileFallsBackToBackup)
{
    TempDir dir("kx-prefs");
    {
        AppPreferences prefs(dir.path());
        prefs.setProxiesEnabled(true); // first write: no backup yet
        prefs.setMainTrackMode(QStringLiteral("pro")); // second write: the first is the backup now
    }
    ASSERT_TRUE(std::filesystem::exists(backupPathFor(dir / "preferences.json")));
    // A torn write, and a number out of range (which threw past the reader and ended the program).
    for (const char* damaged : { "{\"proxiesEnabled\": tr", "{\"proxiesEnabled\": false, \"zoom\": 1e400}" }) {
        SCOPED_TRACE(damaged);
        test::writeFile(dir / "preferences.json", damaged);
        LogCapture log;
        AppPreferences prefs(dir.path());
        EXPECT_TRUE(prefs.proxiesEnabled());
        EXPECT_EQ(prefs.mainTrackMode(), QStringLiteral("quick")) << "the backup holds the state before the last save";
        EXPECT_TRUE(log.contains("recovered from backup"));
    }
}

TEST(AppPreferences, FileThatIsNotAnObjectFallsBackToBackup)
{
    TempDir dir("kx-prefs");
    test::writeFile(backupPathFor(dir / "preferences.json"), R"({"autoRippleEnabled": true})");
    test::writeFile(dir / "preferences.json", "[1, 2, 3]");
    AppPreferences prefs(dir.path());
    EXPECT_TRUE(prefs.autoRippleEnabled());
}

TEST(AppPreferences, CorruptFileWithoutBackupGivesDefaultsAndIsRepairedBySave)
{
    TempDir dir("kx-prefs");
    test::writeFile(dir / "preferences.json", std::string("\xff\xfe{{{", 5));
    LogCapture log;
    AppPreferences prefs(dir.path());
    EXPECT_EQ(prefs.values(), PreferenceValues {});
    EXPECT_EQ(log.count(spdlog::level::warn, "and its backup are unreadable; using the defaults"), 1);

    prefs.setHoverPreviewEnabled(false);
    EXPECT_EQ(readPreferencesFile(dir).at("hoverPreviewEnabled"), false);
}

TEST(AppPreferences, FileContentAfterAWriteHoldsEveryKeyAndKeepsUnknownOnes)
{
    TempDir dir("kx-prefs");
    test::writeFile(dir / "preferences.json", R"({"someFutureKey": {"a": 1}, "proxiesEnabled": false})");
    AppPreferences prefs(dir.path());
    prefs.setProxiesEnabled(true);
    const json file = readPreferencesFile(dir);
    EXPECT_EQ(file.at("someFutureKey"), json({ { "a", 1 } }));
    EXPECT_EQ(file, preferenceValuesToJson(prefs.values(), json { { "someFutureKey", { { "a", 1 } } } }));
    for (const char* key : { "uiLanguage", "mainTrackMode", "mainTrackPosition", "overlayTrackHeight",
             "allowOverlayExceedMainTrack", "autoRippleEnabled", "hoverPreviewEnabled", "timelineHeightRatio",
             "timelineCollapsed", "linkLayersEnabled", "proxiesEnabled", "defaultPhotoDurationSec", "mediaFillMode",
             "pipFillMode", "audioPitchMode", "backupUsedMaterials", "projectsSaveRoot", "trimCustomDurationSec",
             "gpuLimitSupportReported", "gpuNotSupportedReported" })
        EXPECT_TRUE(file.contains(key)) << key;
    EXPECT_EQ(AppPreferences(dir.path()).values(), prefs.values());
}

TEST(AppPreferences, FailedSaveKeepsTheValueForTheRun)
{
    TempDir dir("kx-prefs");
    test::writeFile(dir / "not-a-folder", "x");
    AppPreferences prefs(dir / "not-a-folder");
    QSignalSpy spy(&prefs, &AppPreferences::autoRippleEnabledChanged);
    LogCapture log;
    prefs.setAutoRippleEnabled(true);
    EXPECT_TRUE(prefs.autoRippleEnabled());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_GE(log.count(spdlog::level::err, "AppPreferences: saving"), 1);
}

// ---------------------------------------------------------------- derived values

TEST(AppPreferences, EffectiveValues)
{
    TempDir dir("kx-prefs");
    test::writeFile(dir / "preferences.json",
        R"({"defaultPhotoDurationSec": 0.1234567, "mediaFillMode": "stretch", "pipFillMode": "fit"})");
    AppPreferences prefs(dir.path());
    EXPECT_EQ(prefs.effectivePhotoDurationUs(), 123457);
    EXPECT_EQ(prefs.effectiveMediaScaleMode(), 1001) << "an unknown loaded mode counts as fill";
    EXPECT_EQ(prefs.effectivePipScaleMode(), 1000);

    LogCapture log;
    prefs.setMediaFillMode(QStringLiteral("fit"));
    prefs.setPipFillMode(QStringLiteral("default"));
    EXPECT_EQ(prefs.effectiveMediaScaleMode(), 1000);
    EXPECT_EQ(prefs.effectivePipScaleMode(), 1002);
    prefs.setPipFillMode(QStringLiteral("fill"));
    EXPECT_EQ(prefs.effectivePipScaleMode(), 1001);
    EXPECT_EQ(log.count(spdlog::level::debug, "[FILL-STYLE] effectiveMediaScaleMode raw='fit' resolved=1000"), 1);
    EXPECT_EQ(log.count(spdlog::level::debug, "[FILL-STYLE] effectivePipScaleMode raw='default' resolved=1002"), 1);

    prefs.setDefaultPhotoDurationSec(3.0);
    EXPECT_EQ(prefs.effectivePhotoDurationUs(), 3'000'000);
}

TEST(AppPreferences, RowHeightsFromIds)
{
    const struct {
        const char* id;
        int overlay;
        int main;
    } cases[] = { { "compact", 20, 40 }, { "small", 20, 40 }, { "medium", 30, 40 }, { "large", 40, 40 },
        { "xlarge", 60, 60 }, { "bogus", 40, 40 }, { "", 40, 40 }, { "XLARGE", 40, 40 } };
    for (const auto& c : cases) {
        EXPECT_EQ(AppPreferences::overlayTrackHeightFromString(QString::fromLatin1(c.id)), c.overlay) << c.id;
        EXPECT_EQ(AppPreferences::mainRowHeightFromString(QString::fromLatin1(c.id)), c.main) << c.id;
    }
}

} // namespace
} // namespace kx

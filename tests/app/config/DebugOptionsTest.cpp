// The debug options object: every property's write rule, what reaches the process-wide copy,
// the log and the file, and the invokables.
#include "app/config/DebugOptions.h"
#include "app/config/DebugOptionsState.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kx {
namespace {

using test::LogCapture;
using test::TempDir;

class DebugOptionsFixture : public ::testing::Test {
protected:
    void SetUp() override { resetDebugOptionsState(); }
    void TearDown() override { resetDebugOptionsState(); }

    QString envPath() const { return QString::fromStdString((m_dir / ".env").string()); }
    bool envExists() const { return std::filesystem::exists(m_dir / ".env"); }
    QList<EnvEntry> envEntries() const
    {
        return parseEnvText(QByteArray::fromStdString(test::readFile(m_dir / ".env")));
    }
    QString envValue(const char* key) const
    {
        for (const EnvEntry& e : envEntries()) {
            if (e.key == QLatin1String(key))
                return e.value;
        }
        return QStringLiteral("<missing>");
    }

    TempDir m_dir { "kx-debug" };
};

// ---------------------------------------------------------------- boolean options

struct BoolOption {
    const char* property;
    const char* key;
    bool defaultValue;
    bool (*get)();
    void (DebugOptions::*set)(bool);
    void (DebugOptions::*changed)();
};

class DebugBoolOption : public DebugOptionsFixture, public ::testing::WithParamInterface<BoolOption> { };

TEST_P(DebugBoolOption, WriteRule)
{
    const BoolOption& o = GetParam();
    DebugOptions options(envPath());
    EXPECT_EQ(o.get(), o.defaultValue);
    QSignalSpy spy(&options, o.changed);
    LogCapture log;

    (options.*o.set)(o.defaultValue);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(envExists());
    EXPECT_TRUE(log.records().empty());

    (options.*o.set)(!o.defaultValue);
    EXPECT_EQ(o.get(), !o.defaultValue) << "process-wide copy";
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(envValue(o.key), !o.defaultValue ? "1" : "0");
    const std::string line = std::string("DebugOptions: ") + o.property + " = " + (!o.defaultValue ? "true" : "false");
    if (std::string(o.property) == "ignoreGpuBugList")
        EXPECT_EQ(log.count(spdlog::level::warn, line + " (takes effect after a restart)"), 1);
    else
        EXPECT_EQ(log.count(spdlog::level::info, line), 1);

    (options.*o.set)(!o.defaultValue);
    EXPECT_EQ(spy.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Options, DebugBoolOption,
    ::testing::Values(
        BoolOption { "videoCutoutEnabled", "KX_DEBUG_VIDEO_CUTOUT_ENABLED", true, &DebugOptions::videoCutoutEnabled,
            &DebugOptions::setVideoCutoutEnabled, &DebugOptions::videoCutoutEnabledChanged },
        BoolOption { "ignoreGpuBugList", "KX_DEBUG_IGNORE_GPU_BUG_LIST", false, &DebugOptions::ignoreGpuBugList,
            &DebugOptions::setIgnoreGpuBugList, &DebugOptions::ignoreGpuBugListChanged },
        BoolOption { "showBackupMaterialsOption", "KX_DEBUG_SHOW_BACKUP_MATERIALS_OPTION", false,
            &DebugOptions::showBackupMaterialsOption, &DebugOptions::setShowBackupMaterialsOption,
            &DebugOptions::showBackupMaterialsOptionChanged },
        BoolOption { "importProgressIncludesThumbnails", "KX_DEBUG_IMPORT_PROGRESS_INCLUDES_THUMBNAILS", false,
            &DebugOptions::importProgressIncludesThumbnails, &DebugOptions::setImportProgressIncludesThumbnails,
            &DebugOptions::importProgressIncludesThumbnailsChanged },
        BoolOption { "importProgressIncludesProxy", "KX_DEBUG_IMPORT_PROGRESS_INCLUDES_PROXY", false,
            &DebugOptions::importProgressIncludesProxy, &DebugOptions::setImportProgressIncludesProxy,
            &DebugOptions::importProgressIncludesProxyChanged },
        BoolOption { "longGopAutoProxyDisabled", "KX_DEBUG_LONG_GOP_AUTO_PROXY_DISABLED", false,
            &DebugOptions::longGopAutoProxyDisabled, &DebugOptions::setLongGopAutoProxyDisabled,
            &DebugOptions::longGopAutoProxyDisabledChanged },
        BoolOption { "aiWorkflowMock", "KX_DEBUG_DE_RODIZERO_RUVO", false, &DebugOptions::aiWorkflowMock,
            &DebugOptions::setAiWorkflowMock, &DebugOptions::aiWorkflowMockChanged }),
    [](const auto& info) { return std::string(info.param.property); });

// ---------------------------------------------------------------- integer options

struct IntCase {
    const char* name;
    const char* key;
    int (*get)();
    void (DebugOptions::*set)(int);
    void (DebugOptions::*changed)();
    int written;
    int stored;
    bool announced;
};

class DebugIntOption : public DebugOptionsFixture, public ::testing::WithParamInterface<IntCase> { };

TEST_P(DebugIntOption, LimitsAndCompareBeforeLimiting)
{
    const IntCase& c = GetParam();
    DebugOptions options(envPath());
    QSignalSpy spy(&options, c.changed);
    LogCapture log;
    (options.*c.set)(c.written);
    EXPECT_EQ(c.get(), c.stored);
    EXPECT_EQ(spy.count(), c.announced ? 1 : 0);
    EXPECT_EQ(envExists(), c.announced);
    if (c.announced) {
        EXPECT_EQ(envValue(c.key), QString::number(c.stored));
        EXPECT_EQ(log.count(spdlog::level::info, " = " + std::to_string(c.stored)), 1) << "logs the stored value";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DebugIntOption,
    ::testing::Values(
        IntCase { "device_any_value", "KX_DEBUG_CUTOUT_DEVICE_ID", &DebugOptions::videoCutoutDeviceId,
            &DebugOptions::setVideoCutoutDeviceId, &DebugOptions::videoCutoutDeviceIdChanged, -7, -7, true },
        IntCase { "device_default", "KX_DEBUG_CUTOUT_DEVICE_ID", &DebugOptions::videoCutoutDeviceId,
            &DebugOptions::setVideoCutoutDeviceId, &DebugOptions::videoCutoutDeviceIdChanged, -1, -1, false },
        IntCase { "inference_pixels_low", "KX_DEBUG_BODYFX_INFERENCE_PIXELS", &DebugOptions::bodyFxInferencePixels,
            &DebugOptions::setBodyFxInferencePixels, &DebugOptions::bodyFxInferencePixelsChanged, 5, 16384, true },
        IntCase { "inference_pixels_high", "KX_DEBUG_BODYFX_INFERENCE_PIXELS", &DebugOptions::bodyFxInferencePixels,
            &DebugOptions::setBodyFxInferencePixels, &DebugOptions::bodyFxInferencePixelsChanged, 2000000, 1048576,
            true },
        // Different from the stored 0 before limiting, 0 after it: still stored, logged, saved, announced.
        IntCase { "inference_pixels_negative", "KX_DEBUG_BODYFX_INFERENCE_PIXELS", &DebugOptions::bodyFxInferencePixels,
            &DebugOptions::setBodyFxInferencePixels, &DebugOptions::bodyFxInferencePixelsChanged, -3, 0, true },
        IntCase { "backbone_pixels_low", "KX_DEBUG_BODYFX_BACKBONE_PIXELS", &DebugOptions::bodyFxBackbonePixels,
            &DebugOptions::setBodyFxBackbonePixels, &DebugOptions::bodyFxBackbonePixelsChanged, 100, 4096, true },
        IntCase { "step_zero", "KX_DEBUG_BODYFX_INFERENCE_STEP", &DebugOptions::bodyFxInferenceStep,
            &DebugOptions::setBodyFxInferenceStep, &DebugOptions::bodyFxInferenceStepChanged, 0, 1, true },
        IntCase { "step_high", "KX_DEBUG_BODYFX_INFERENCE_STEP", &DebugOptions::bodyFxInferenceStep,
            &DebugOptions::setBodyFxInferenceStep, &DebugOptions::bodyFxInferenceStepChanged, 9, 4, true },
        IntCase { "motion_high", "KX_DEBUG_BODYFX_MOTION_PERMILLE", &DebugOptions::bodyFxMotionPerMille,
            &DebugOptions::setBodyFxMotionPerMille, &DebugOptions::bodyFxMotionPerMilleChanged, 600, 500, true },
        IntCase { "export_nonzero", "KX_DEBUG_BODYFX_EXPORT_FOLLOWS_PREVIEW", &DebugOptions::bodyFxExportFollowsPreview,
            &DebugOptions::setBodyFxExportFollowsPreview, &DebugOptions::bodyFxExportFollowsPreviewChanged, 7, 1,
            true },
        IntCase { "width_negative", "KX_DEBUG_BODYFX_BACKBONE_WIDTH", &DebugOptions::bodyFxBackboneWidth,
            &DebugOptions::setBodyFxBackboneWidth, &DebugOptions::bodyFxBackboneWidthChanged, -5, 0, true },
        IntCase { "width_low", "KX_DEBUG_BODYFX_BACKBONE_WIDTH", &DebugOptions::bodyFxBackboneWidth,
            &DebugOptions::setBodyFxBackboneWidth, &DebugOptions::bodyFxBackboneWidthChanged, 10, 64, true },
        IntCase { "width_high", "KX_DEBUG_BODYFX_BACKBONE_WIDTH", &DebugOptions::bodyFxBackboneWidth,
            &DebugOptions::setBodyFxBackboneWidth, &DebugOptions::bodyFxBackboneWidthChanged, 1000, 512, true },
        IntCase { "cache_zero", "KX_DEBUG_BODYFX_MASK_CACHE_FRAMES", &DebugOptions::bodyFxMaskCacheFrames,
            &DebugOptions::setBodyFxMaskCacheFrames, &DebugOptions::bodyFxMaskCacheFramesChanged, 0, 1, true },
        IntCase { "cache_high", "KX_DEBUG_BODYFX_MASK_CACHE_FRAMES", &DebugOptions::bodyFxMaskCacheFrames,
            &DebugOptions::setBodyFxMaskCacheFrames, &DebugOptions::bodyFxMaskCacheFramesChanged,
            std::numeric_limits<int>::max(), 600, true },
        IntCase { "cache_default", "KX_DEBUG_BODYFX_MASK_CACHE_FRAMES", &DebugOptions::bodyFxMaskCacheFrames,
            &DebugOptions::setBodyFxMaskCacheFrames, &DebugOptions::bodyFxMaskCacheFramesChanged, 48, 48, false },
        IntCase { "interval_high", "KX_DEBUG_BODYFX_MIN_INFERENCE_INTERVAL_MS",
            &DebugOptions::bodyFxMinInferenceIntervalMs, &DebugOptions::setBodyFxMinInferenceIntervalMs,
            &DebugOptions::bodyFxMinInferenceIntervalMsChanged, 900, 500, true },
        IntCase { "interval_negative", "KX_DEBUG_BODYFX_MIN_INFERENCE_INTERVAL_MS",
            &DebugOptions::bodyFxMinInferenceIntervalMs, &DebugOptions::setBodyFxMinInferenceIntervalMs,
            &DebugOptions::bodyFxMinInferenceIntervalMsChanged, -1, 0, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebugOptionsFixture, ExportFollowsPreviewComparesOnTheSwitchValue)
{
    DebugOptions options(envPath());
    QSignalSpy spy(&options, &DebugOptions::bodyFxExportFollowsPreviewChanged);
    options.setBodyFxExportFollowsPreview(7);
    options.setBodyFxExportFollowsPreview(5); // also 1: unchanged
    EXPECT_EQ(spy.count(), 1);
    options.setBodyFxExportFollowsPreview(0);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(DebugOptionsFixture, ResetBodyFxTuningEmitsAllEightInOrderEvenAtDefaults)
{
    DebugOptions options(envPath());
    options.setBodyFxMaskCacheFrames(100);
    options.setBodyFxInferenceStep(3);
    std::vector<std::string> order;
    const std::pair<void (DebugOptions::*)(), const char*> signalNames[] = {
        { &DebugOptions::bodyFxBackboneWidthChanged, "width" },
        { &DebugOptions::bodyFxMaskCacheFramesChanged, "cache" },
        { &DebugOptions::bodyFxMinInferenceIntervalMsChanged, "interval" },
        { &DebugOptions::bodyFxInferencePixelsChanged, "pixels" },
        { &DebugOptions::bodyFxBackbonePixelsChanged, "backbonePixels" },
        { &DebugOptions::bodyFxInferenceStepChanged, "step" },
        { &DebugOptions::bodyFxMotionPerMilleChanged, "motion" },
        { &DebugOptions::bodyFxExportFollowsPreviewChanged, "export" },
    };
    for (const auto& [signal, name] : signalNames)
        QObject::connect(&options, signal, [&order, n = std::string(name)] { order.push_back(n); });

    LogCapture log;
    options.resetBodyFxTuning();
    EXPECT_EQ(DebugOptions::bodyFxMaskCacheFrames(), 48);
    EXPECT_EQ(DebugOptions::bodyFxInferenceStep(), 1);
    EXPECT_EQ(envValue("KX_DEBUG_BODYFX_MASK_CACHE_FRAMES"), "48");
    EXPECT_EQ(log.count(spdlog::level::info, "DebugOptions: Body Effect tuning reset to defaults"), 1);
    const std::vector<std::string> expected { "width", "cache", "interval", "pixels", "backbonePixels", "step",
        "motion", "export" };
    EXPECT_EQ(order, expected);

    order.clear();
    std::filesystem::remove(m_dir / ".env");
    options.resetBodyFxTuning();
    EXPECT_EQ(order, expected) << "all eight, also when nothing changed";
    EXPECT_TRUE(envExists());
}

TEST_F(DebugOptionsFixture, ResetLeavesTheCutoutSwitchAndDeviceAlone)
{
    DebugOptions options(envPath());
    options.setVideoCutoutEnabled(false);
    options.setVideoCutoutDeviceId(2);
    options.resetBodyFxTuning();
    EXPECT_FALSE(DebugOptions::videoCutoutEnabled());
    EXPECT_EQ(DebugOptions::videoCutoutDeviceId(), 2);
}

// ---------------------------------------------------------------- post-filter beta

TEST_F(DebugOptionsFixture, PostFilterBetaIsNormalisedBeforeTheComparison)
{
    DebugOptions options(envPath());
    QSignalSpy spy(&options, &DebugOptions::postFilterBetaOverrideChanged);
    EXPECT_DOUBLE_EQ(options.postFilterBetaOverride(), -1.0);
    EXPECT_FALSE(options.postFilterBetaActive());

    options.setPostFilterBetaOverride(-5.0); // also "no override"
    options.setPostFilterBetaOverride(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(spy.count(), 0);

    options.setPostFilterBetaOverride(0.02);
    EXPECT_TRUE(options.postFilterBetaActive());
    EXPECT_EQ(DebugOptions::postFilterBetaOverride(), static_cast<double>(0.02f)) << "kept in single precision";
    EXPECT_EQ(envValue("KX_DEBUG_POST_FILTER_BETA"), "0.02");

    options.setPostFilterBetaOverride(0.3);
    EXPECT_EQ(DebugOptions::postFilterBetaOverride(), static_cast<double>(0.05f));
    options.setPostFilterBetaOverride(0.07); // limited to the same 0.05
    EXPECT_EQ(spy.count(), 2);

    options.resetPostFilterBetaOverride();
    EXPECT_FALSE(options.postFilterBetaActive());
    EXPECT_EQ(envValue("KX_DEBUG_POST_FILTER_BETA"), "-1");
    EXPECT_EQ(spy.count(), 3);
}

// ---------------------------------------------------------------- log level

TEST_F(DebugOptionsFixture, LogLevelStartsFromTheLogger)
{
    const struct {
        spdlog::level::level_enum level;
        const char* name;
    } cases[] = { { spdlog::level::trace, "trace" }, { spdlog::level::debug, "debug" }, { spdlog::level::info, "info" },
        { spdlog::level::warn, "info" }, { spdlog::level::off, "info" } };
    for (const auto& c : cases) {
        LogCapture log(c.level);
        DebugOptions options(envPath());
        EXPECT_EQ(options.logLevel(), c.name);
    }
}

TEST_F(DebugOptionsFixture, LogLevelAcceptsExactlyThreeNames)
{
    LogCapture log(spdlog::level::info);
    DebugOptions options(envPath());
    QSignalSpy spy(&options, &DebugOptions::logLevelChanged);
    for (const char* bad : { "DEBUG", "warn", "", "verbose" }) {
        options.setLogLevel(QString::fromLatin1(bad));
        EXPECT_EQ(log.count(spdlog::level::warn,
                      std::string("DebugOptions: setLogLevel ignoring unknown level '") + bad + "'"),
            1);
    }
    EXPECT_EQ(spy.count(), 0);
    options.setLogLevel(QStringLiteral("info"));
    EXPECT_EQ(spy.count(), 0);

    options.setLogLevel(QStringLiteral("trace"));
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::trace);
    EXPECT_EQ(options.logLevel(), "trace");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(envValue("KX_DEBUG_LOG_LEVEL"), "trace");
    EXPECT_EQ(log.count(spdlog::level::info, "DebugOptions: logLevel = trace"), 1);

    options.setLogLevel(QStringLiteral("info"));
    SPDLOG_DEBUG("filtered out now");
    EXPECT_EQ(log.count("filtered out now"), 0);
}

// ---------------------------------------------------------------- mocked version

TEST_F(DebugOptionsFixture, MockVersionIsProcessWideButNeverWritten)
{
    DebugOptions options(envPath());
    QSignalSpy enabled(&options, &DebugOptions::mockVersionEnabledChanged);
    QSignalSpy value(&options, &DebugOptions::mockVersionValueChanged);
    LogCapture log;
    options.setMockVersionEnabled(true);
    options.setMockVersionValue(QStringLiteral(" 1.0.0 "));
    options.setMockVersionValue(QStringLiteral(" 1.0.0 "));
    EXPECT_TRUE(DebugOptions::mockVersionEnabled());
    EXPECT_EQ(DebugOptions::mockVersionValue(), " 1.0.0 ") << "stored as written";
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_EQ(value.count(), 1);
    EXPECT_EQ(log.count(spdlog::level::info, "DebugOptions: mockVersionEnabled = true"), 1);
    EXPECT_EQ(log.count(spdlog::level::info, "DebugOptions: mockVersionValue =  1.0.0 "), 1);
    EXPECT_FALSE(envExists());

    options.setIgnoreGpuBugList(true); // any stored option writes the file, without the mock
    const QByteArray text = QByteArray::fromStdString(test::readFile(m_dir / ".env"));
    EXPECT_FALSE(text.contains("1.0.0"));
    EXPECT_FALSE(text.toLower().contains("mock_version"));
}

// ---------------------------------------------------------------- invokables and hooks

TEST_F(DebugOptionsFixture, RequestOpenPanelOnlyEmits)
{
    DebugOptions options(envPath());
    QSignalSpy spy(&options, &DebugOptions::panelOpenRequested);
    options.requestOpenPanel();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(envExists());
}

TEST_F(DebugOptionsFixture, OpenEnvFileWritesAMissingFileFirst)
{
    DebugOptions options(envPath());
    options.setUrlOpener([&](const QUrl& url) {
        EXPECT_TRUE(envExists()) << "written before it is opened";
        EXPECT_EQ(url, QUrl::fromLocalFile(envPath()));
        return true;
    });
    LogCapture log;
    options.openEnvFile();
    EXPECT_EQ(envValue("KX_DEBUG_BODYFX_MASK_CACHE_FRAMES"), "48");
    EXPECT_EQ(log.count(spdlog::level::err, "could not open"), 0);

    options.setUrlOpener([](const QUrl&) { return false; });
    options.openEnvFile();
    EXPECT_EQ(log.count(spdlog::level::err, "DebugOptions: could not open " + envPath().toStdString()), 1);
}

TEST_F(DebugOptionsFixture, AvailableInferenceDevices)
{
    DebugOptions options(envPath());
    const auto ids = [](const QVariantList& list) {
        std::vector<std::pair<int, QString>> out;
        for (const QVariant& v : list)
            out.emplace_back(v.toMap().value("id").toInt(), v.toMap().value("label").toString());
        return out;
    };
    using Devices = std::vector<std::pair<int, QString>>;
    const Devices fixed { { -1, "Auto (default)" }, { -2, "CPU only" } };
    EXPECT_EQ(ids(options.availableInferenceDevices()), fixed);

    options.setInferenceAdapterEnumerator([] { return std::optional<QList<InferenceAdapter>>(); });
    EXPECT_EQ(ids(options.availableInferenceDevices()), fixed);

    options.setInferenceAdapterEnumerator([] {
        return std::optional<QList<InferenceAdapter>>(QList<InferenceAdapter> { { "Basic Render Driver", true, true },
            { "", false, false }, { "Card A", false, true }, { "Card B", false, true } });
    });
    EXPECT_EQ(ids(options.availableInferenceDevices()),
        (Devices { { -1, "Auto (default)" }, { -2, "CPU only" }, { 2, "GPU 1: Card A" }, { 3, "GPU 2: Card B" } }));
}

TEST_F(DebugOptionsFixture, CutoutDebugHistoryGoesThroughItsSource)
{
    DebugOptions options(envPath());
    LogCapture log;
    EXPECT_TRUE(options.cutoutDebugHistory().isEmpty());
    options.clearCutoutDebugHistory();
    EXPECT_EQ(log.count(spdlog::level::info, "DebugOptions: cutout debug history cleared"), 1);

    QVariantList store { QVariantMap { { "sourcePath", "/a.mp4" } } };
    int clears = 0;
    options.setCutoutDebugHistorySource([&] { return store; },
        [&] {
            ++clears;
            store.clear();
        });
    EXPECT_EQ(options.cutoutDebugHistory().size(), 1);
    options.clearCutoutDebugHistory();
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(options.cutoutDebugHistory().isEmpty());
}

TEST_F(DebugOptionsFixture, SinksHearTheCurrentValueThenEveryChange)
{
    std::vector<bool> gpu;
    std::vector<int> device;
    std::vector<float> beta;
    std::vector<bool> mock;
    DebugOptions::onIgnoreGpuBugListChanged([&](bool v) { gpu.push_back(v); });
    DebugOptions::onVideoCutoutDeviceIdChanged([&](int v) { device.push_back(v); });
    DebugOptions::onPostFilterBetaOverrideChanged([&](float v) { beta.push_back(v); });
    DebugOptions::onAiWorkflowMockChanged([&](bool v) { mock.push_back(v); });

    DebugOptions options(envPath());
    options.setIgnoreGpuBugList(true);
    options.setIgnoreGpuBugList(true);
    options.setVideoCutoutDeviceId(-2);
    options.setPostFilterBetaOverride(0.01);
    options.resetPostFilterBetaOverride();
    options.setAiWorkflowMock(true);

    EXPECT_EQ(gpu, (std::vector<bool> { false, true }));
    EXPECT_EQ(device, (std::vector<int> { -1, -2 }));
    EXPECT_EQ(beta, (std::vector<float> { -1.0f, 0.01f, -1.0f }));
    EXPECT_EQ(mock, (std::vector<bool> { false, true }));
}

TEST_F(DebugOptionsFixture, FailedSaveKeepsTheValueInForce)
{
    test::writeFile(m_dir / "blocker", "x");
    DebugOptions options(QString::fromStdString((m_dir / "blocker" / ".env").string()));
    QSignalSpy spy(&options, &DebugOptions::longGopAutoProxyDisabledChanged);
    LogCapture log;
    options.setLongGopAutoProxyDisabled(true);
    EXPECT_TRUE(DebugOptions::longGopAutoProxyDisabled());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(log.count(spdlog::level::err, "DebugOptions: cannot write "), 1);
}

TEST_F(DebugOptionsFixture, PropertiesReachQmlThroughTheMetaObject)
{
    DebugOptions options(envPath());
    EXPECT_TRUE(options.setProperty("bodyFxMaskCacheFrames", 100));
    EXPECT_EQ(options.property("bodyFxMaskCacheFrames").toInt(), 100);
    EXPECT_EQ(DebugOptions::bodyFxMaskCacheFrames(), 100);
    EXPECT_TRUE(options.setProperty("postFilterBetaOverride", 0.01));
    EXPECT_TRUE(options.property("postFilterBetaActive").toBool());
    EXPECT_FALSE(options.setProperty("postFilterBetaActive", false)) << "read only";
    EXPECT_TRUE(QMetaObject::invokeMethod(&options, "resetBodyFxTuning"));
    EXPECT_EQ(options.property("bodyFxMaskCacheFrames").toInt(), 48);
}

} // namespace
} // namespace kx

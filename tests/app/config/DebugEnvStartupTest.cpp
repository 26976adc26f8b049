// Start-up reading of ".env": missing file, round trip through the object, unknown keys and
// comments, bad values, and the KX_SPDLOG_LEVEL precedence of the log level.
#include "app/config/DebugOptions.h"
#include "app/config/DebugOptionsState.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kx {
namespace {

using test::LogCapture;
using test::TempDir;

// Sets or clears KX_SPDLOG_LEVEL for one test and restores the previous state.
class ScopedLevelVariable {
public:
    explicit ScopedLevelVariable(const char* value)
    {
        if (const char* old = std::getenv(kName))
            m_old = old;
        if (value)
            ::setenv(kName, value, 1);
        else
            ::unsetenv(kName);
    }
    ~ScopedLevelVariable()
    {
        if (m_old)
            ::setenv(kName, m_old->c_str(), 1);
        else
            ::unsetenv(kName);
    }

private:
    static constexpr const char* kName = "KX_SPDLOG_LEVEL";
    std::optional<std::string> m_old;
};

class DebugEnvStartup : public ::testing::Test {
protected:
    void SetUp() override { resetDebugOptionsState(); }
    void TearDown() override { resetDebugOptionsState(); }

    QString envPath() const { return QString::fromStdString((m_dir / ".env").string()); }
    std::string envText() const { return test::readFile(m_dir / ".env"); }
    void writeEnv(const std::string& text) const { test::writeFile(m_dir / ".env", text); }

    TempDir m_dir { "kx-env" };
};

TEST_F(DebugEnvStartup, MissingFileIsCreatedWithTheDefaults)
{
    LogCapture log;
    applyDebugOptionsFromEnv(envPath());
    EXPECT_EQ(log.count(spdlog::level::info,
                  "DebugOptions: no " + envPath().toStdString() + " yet; creating it with the defaults"),
        1);
    const QByteArray text = QByteArray::fromStdString(envText());
    EXPECT_EQ(text, formatDebugEnvFile(DebugOptionValues {}, {}));
    EXPECT_EQ(currentDebugOptionValues(), DebugOptionValues {});
}

TEST_F(DebugEnvStartup, EveryStoredOptionSurvivesARestartButTheMockVersionDoesNot)
{
    {
        LogCapture log(spdlog::level::info);
        DebugOptions options(envPath());
        options.setVideoCutoutEnabled(false);
        options.setVideoCutoutDeviceId(3);
        options.setBodyFxInferencePixels(65536);
        options.setBodyFxBackbonePixels(8192);
        options.setBodyFxInferenceStep(2);
        options.setBodyFxMotionPerMille(5);
        options.setBodyFxExportFollowsPreview(1);
        options.setBodyFxBackboneWidth(192);
        options.setBodyFxMaskCacheFrames(120);
        options.setBodyFxMinInferenceIntervalMs(33);
        options.setPostFilterBetaOverride(0.0125);
        options.setLogLevel(QStringLiteral("debug"));
        options.setIgnoreGpuBugList(true);
        options.setShowBackupMaterialsOption(true);
        options.setImportProgressIncludesThumbnails(true);
        options.setImportProgressIncludesProxy(true);
        options.setLongGopAutoProxyDisabled(true);
        options.setAiWorkflowMock(true);
        options.setMockVersionEnabled(true);
        options.setMockVersionValue(QStringLiteral("9.9.9"));
    }
    const DebugOptionValues saved = currentDebugOptionValues();

    resetDebugOptionsState(); // a new process
    ScopedLevelVariable noOverride(nullptr);
    LogCapture log(spdlog::level::info);
    applyDebugOptionsFromEnv(envPath());
    EXPECT_EQ(currentDebugOptionValues(), saved);
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::debug);
    EXPECT_FALSE(DebugOptions::mockVersionEnabled());
    EXPECT_EQ(DebugOptions::mockVersionValue(), QString());

    DebugOptions options(envPath());
    EXPECT_EQ(options.logLevel(), "debug");
    EXPECT_EQ(options.bodyFxBackboneWidth(), 192);
    EXPECT_DOUBLE_EQ(options.postFilterBetaOverride(), static_cast<double>(0.0125f));
    EXPECT_EQ(log.count(spdlog::level::warn, ".env"), 0) << "a file the program wrote reads back cleanly";
}

TEST_F(DebugEnvStartup, UnknownKeysAreKeptAndCommentsReplacedOnRewrite)
{
    writeEnv("# my own note\n"
             "SOMETHING_ELSE = a=b \n"
             "KX_DEBUG_FROM_A_NEWER_BUILD=5\n"
             "KX_DEBUG_BODYFX_INFERENCE_STEP=3\n");
    LogCapture log;
    applyDebugOptionsFromEnv(envPath());
    EXPECT_EQ(DebugOptions::bodyFxInferenceStep(), 3);
    EXPECT_EQ(log.count(spdlog::level::warn, "DebugOptions: ignoring unknown key 'SOMETHING_ELSE' in .env"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "DebugOptions: ignoring unknown key 'KX_DEBUG_FROM_A_NEWER_BUILD'"), 1);
    EXPECT_EQ(envText().find("# my own note"), 0u) << "reading leaves the file alone";

    DebugOptions options(envPath());
    options.setVideoCutoutEnabled(false);
    const std::string text = envText();
    EXPECT_EQ(text.find("my own note"), std::string::npos);
    EXPECT_NE(text.find("\nSOMETHING_ELSE=a=b\n"), std::string::npos);
    EXPECT_NE(text.find("\nKX_DEBUG_FROM_A_NEWER_BUILD=5\n"), std::string::npos);
    EXPECT_NE(text.find("\nKX_DEBUG_BODYFX_INFERENCE_STEP=3\n"), std::string::npos);
    EXPECT_NE(text.find("\nKX_DEBUG_VIDEO_CUTOUT_ENABLED=0\n"), std::string::npos);
}

TEST_F(DebugEnvStartup, BadValuesKeepDefaultsAndIntegersAreLimited)
{
    writeEnv("KX_DEBUG_VIDEO_CUTOUT_ENABLED=maybe\n"
             "KX_DEBUG_IMPORT_PROGRESS_INCLUDES_PROXY=YES\n"
             "KX_DEBUG_BODYFX_MASK_CACHE_FRAMES=100000\n"
             "KX_DEBUG_BODYFX_INFERENCE_PIXELS=100000\n"
             "KX_DEBUG_BODYFX_BACKBONE_WIDTH=99999999999999\n"
             "KX_DEBUG_POST_FILTER_BETA=abc\n"
             "KX_DEBUG_CUTOUT_DEVICE_ID=1\n"
             "KX_DEBUG_CUTOUT_DEVICE_ID=0\n"
             "KX_DEBUG_LOG_LEVEL=loud\n"
             "garbage line\n"
             "=orphan\n");
    LogCapture log(spdlog::level::info);
    applyDebugOptionsFromEnv(envPath());
    EXPECT_TRUE(DebugOptions::videoCutoutEnabled());
    EXPECT_TRUE(DebugOptions::importProgressIncludesProxy());
    EXPECT_EQ(DebugOptions::bodyFxMaskCacheFrames(), 600);
    EXPECT_EQ(DebugOptions::bodyFxInferencePixels(), 100000) << "inside its range: kept as written";
    EXPECT_EQ(DebugOptions::bodyFxBackboneWidth(), 0) << "not an int: default";
    EXPECT_DOUBLE_EQ(DebugOptions::postFilterBetaOverride(), -1.0);
    EXPECT_EQ(DebugOptions::videoCutoutDeviceId(), 0) << "the last line of a key wins";
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::info);
    EXPECT_EQ(log.count(spdlog::level::warn, "DebugOptions: ignoring unparseable boolean 'maybe' in .env"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "DebugOptions: ignoring unknown log level 'loud' in .env"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "unparseable"), 3);
}

TEST_F(DebugEnvStartup, SinksHearStartUpValues)
{
    writeEnv("KX_DEBUG_IGNORE_GPU_BUG_LIST=1\nKX_DEBUG_CUTOUT_DEVICE_ID=-2\nKX_DEBUG_POST_FILTER_BETA=0.03\n");
    std::vector<bool> gpu;
    std::vector<int> device;
    std::vector<float> beta;
    DebugOptions::onIgnoreGpuBugListChanged([&](bool v) { gpu.push_back(v); });
    DebugOptions::onVideoCutoutDeviceIdChanged([&](int v) { device.push_back(v); });
    applyDebugOptionsFromEnv(envPath());
    // A sink registered after start-up hears the value at once.
    DebugOptions::onPostFilterBetaOverrideChanged([&](float v) { beta.push_back(v); });
    EXPECT_EQ(gpu, (std::vector<bool> { false, true }));
    EXPECT_EQ(device, (std::vector<int> { -1, -2 }));
    EXPECT_EQ(beta, (std::vector<float> { 0.03f }));
}

// ---------------------------------------------------------------- log level precedence

struct LevelCase {
    const char* name;
    const char* variable; // nullptr: unset
    const char* saved;
    spdlog::level::level_enum expected;
    bool overridden;
};

class DebugEnvLogLevel : public DebugEnvStartup, public ::testing::WithParamInterface<LevelCase> { };

TEST_P(DebugEnvLogLevel, SavedLevelYieldsOnlyToALevelNameInTheEnvironment)
{
    const LevelCase& c = GetParam();
    writeEnv(std::string("KX_DEBUG_LOG_LEVEL=") + c.saved + "\n");
    ScopedLevelVariable variable(c.variable);
    // Start-up logger as opened by the file log (info here); the capture keeps every record.
    LogCapture log(spdlog::level::info);
    applyDebugOptionsFromEnv(envPath());
    EXPECT_EQ(spdlog::default_logger()->level(), c.expected);
    const std::string notice = std::string("DebugOptions: KX_SPDLOG_LEVEL is set; keeping log level info and ignoring "
                                           "KX_DEBUG_LOG_LEVEL='")
        + c.saved + "'";
    EXPECT_EQ(log.count(spdlog::level::info, notice), c.overridden ? 1 : 0);

    // The saved choice stays in the file even while the environment overrides it.
    DebugOptions options(envPath());
    options.setBodyFxInferenceStep(2);
    EXPECT_NE(envText().find(std::string("KX_DEBUG_LOG_LEVEL=") + QString::fromLatin1(c.saved).toLower().toStdString()),
        std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, DebugEnvLogLevel,
    ::testing::Values(LevelCase { "unset", nullptr, "Debug", spdlog::level::debug, false },
        LevelCase { "set_to_level", "warn", "debug", spdlog::level::info, true },
        LevelCase { "set_to_off", "off", "trace", spdlog::level::info, true },
        LevelCase { "set_with_case_and_blanks", " ERROR ", "trace", spdlog::level::info, true },
        LevelCase { "set_to_nonsense", "loud", "trace", spdlog::level::trace, false },
        LevelCase { "set_empty", "", "trace", spdlog::level::trace, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebugEnvStartup, DebugSwitchesAreNotReadFromTheEnvironment)
{
    ::setenv("KX_DEBUG_LONG_GOP_AUTO_PROXY_DISABLED", "1", 1);
    writeEnv("KX_DEBUG_LONG_GOP_AUTO_PROXY_DISABLED=0\n");
    applyDebugOptionsFromEnv(envPath());
    ::unsetenv("KX_DEBUG_LONG_GOP_AUTO_PROXY_DISABLED");
    EXPECT_FALSE(DebugOptions::longGopAutoProxyDisabled());
}

TEST_F(DebugEnvStartup, UnreadableOrOversizedFileKeepsDefaults)
{
    std::filesystem::create_directories(m_dir / ".env");
    LogCapture log;
    applyDebugOptionsFromEnv(envPath());
    EXPECT_EQ(log.count(spdlog::level::warn, "DebugOptions: cannot read "), 1);
    std::filesystem::remove(m_dir / ".env");

    std::string big(2 * 1024 * 1024, '#');
    big += "\nKX_DEBUG_BODYFX_INFERENCE_STEP=4\n";
    writeEnv(big);
    applyDebugOptionsFromEnv(envPath());
    EXPECT_EQ(DebugOptions::bodyFxInferenceStep(), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "bytes; keeping the defaults"), 1);
}

} // namespace
} // namespace kx

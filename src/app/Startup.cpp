#include "app/Startup.h"

#include "app/config/AppPreferences.h"
#include "app/config/AppSettings.h"
#include "app/config/DebugOptions.h"
#include "app/config/DebugOptionsState.h"
#include "av/GpuVendor.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "ui/editor/resource/LibraryQmlTypes.h"
#include "utils/PathUtils.h"
#include "utils/Paths.h"
#include "utils/RegionHelper.h"
#include "utils/crash/CrashReports.h"
#include "utils/i18n/I18nManager.h"
#include "utils/log/Logging.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <system_error>

namespace kx {

void startFoundationServices()
{
    namespace fs = std::filesystem;
    const fs::path dataDir = appDataDirectory();
    std::error_code ec;
    fs::create_directories(dataDir / "Projects", ec); // a failure here is not fatal

    fs::path logsDir = dataDir / "Logs";
    if (!fs::create_directories(logsDir, ec) && ec) {
        logsDir = fs::temp_directory_path(ec) / "KX" / "Logs";
        fs::create_directories(logsDir, ec);
    }
    try {
        initLogging(logsDir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KX: file logging unavailable (%s); continuing without it\n", e.what());
    }
    SPDLOG_INFO("[startup] KX Editor {} starting, data folder '{}'",
        QCoreApplication::applicationVersion().toStdString(), stripBaseDirPrefix(dataDir.string()));

    const fs::path crashes = crashesDirectory().empty() ? dataDir / "Crashes" : crashesDirectory();
    for (const CrashRecord& record : collectUnreportedCrashes(crashes))
        SPDLOG_WARN("[startup] crash of an earlier run: type={} code={} addr={} {}", record.crashType,
            record.exceptionCode, record.exceptionAddress, record.message);

    applyDebugOptionsFromEnv();
}

void startRenderTables()
{
    registerTransitionShaders();
    SPDLOG_INFO("[startup] transition shaders registered: {} types", transitionShaderRegistry().size());
}

void startTranslation()
{
    I18nManager::instance().initialize(AppPreferences::loadUiLanguageFromDisk(), QString());
}

ConfigurationObjects::ConfigurationObjects()
    : preferences(std::make_unique<AppPreferences>())
    , settings(std::make_unique<AppSettings>())
    , debugOptions(std::make_unique<DebugOptions>())
{
    // The GPU bug list of the decode routing follows the debug option for as long as the
    // program runs.
    DebugOptions::onIgnoreGpuBugListChanged([](bool ignored) { setGpuBugListIgnored(ignored); });
}

ConfigurationObjects::~ConfigurationObjects() = default;

void registerFoundationWithQml(QQmlEngine& engine, ConfigurationObjects& objects)
{
    qmlRegisterSingletonInstance("KX", 1, 0, "AppPreferences", objects.preferences.get());
    qmlRegisterSingletonInstance("KX", 1, 0, "AppSettings", objects.settings.get());
    qmlRegisterSingletonInstance("KX", 1, 0, "DebugOptions", objects.debugOptions.get());
    qmlRegisterSingletonType<PathUtils>(
        "KX", 1, 0, "PathUtils", [](QQmlEngine*, QJSEngine*) -> QObject* { return new PathUtils; });
    qmlRegisterSingletonType<RegionHelper>(
        "KX", 1, 0, "RegionHelper", [](QQmlEngine*, QJSEngine*) -> QObject* { return new RegionHelper; });
    registerLibraryQmlTypes();
    engine.rootContext()->setContextProperty(QStringLiteral("i18n"), &I18nManager::instance());
}

} // namespace kx

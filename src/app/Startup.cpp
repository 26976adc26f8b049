#include "app/Startup.h"

#include "analytics/AnalyticsEvents.h"
#include "app/config/AppPreferences.h"
#include "app/config/DebugOptionsState.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "utils/Paths.h"
#include "utils/crash/CrashReports.h"
#include "utils/i18n/I18nManager.h"
#include "utils/log/Logging.h"

#include <QCoreApplication>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <system_error>

namespace kx {

void startFileLogging()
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
}

void reportEarlierCrashes()
{
    const std::filesystem::path crashes
        = crashesDirectory().empty() ? appDataDirectory() / "Crashes" : crashesDirectory();
    for (const CrashRecord& record : collectUnreportedCrashes(crashes)) {
        SPDLOG_WARN("[startup] crash of an earlier run: type={} code={} addr={} {}", record.crashType,
            record.exceptionCode, record.exceptionAddress, record.message);
        analytics::CrashInfo info;
        info.exceptionCode = record.exceptionCode.c_str();
        info.exceptionAddr = record.exceptionAddress.c_str();
        info.crashType = record.crashType.c_str();
        info.message = record.message.c_str();
        analytics::logKxAppCrash(info);
    }
}

void startFoundationServices()
{
    startFileLogging();
    reportEarlierCrashes();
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

} // namespace kx

#include "utils/log/Logging.h"

#include "utils/Paths.h"
#include "utils/StringUtils.h"
#include "utils/crash/CrashHandler.h"

#include <spdlog/sinks/rotating_file_sink.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace kx {

namespace {

constexpr const char* kMainPattern = "%Y-%m-%d %H:%M:%S.%e%z #%t [%l] [%s:%#] %v";
// The operation log also names the function, so a user operation reads on one line.
constexpr const char* kOperationPattern = "%Y-%m-%d %H:%M:%S.%e%z #%t [%l] [%s:%#] [%!] %v";

std::mutex g_stateMutex;
std::filesystem::path g_crashesDir;

std::string trimAscii(std::string_view s)
{
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t' || s[begin] == '\r' || s[begin] == '\n'))
        ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r' || s[end - 1] == '\n'))
        --end;
    return std::string(s.substr(begin, end - begin));
}

} // namespace

std::optional<spdlog::level::level_enum> parseLogLevel(std::string_view text)
{
    const std::string name = toLowerAscii(trimAscii(text));
    if (name == "trace")
        return spdlog::level::trace;
    if (name == "debug")
        return spdlog::level::debug;
    if (name == "info")
        return spdlog::level::info;
    if (name == "warn" || name == "warning")
        return spdlog::level::warn;
    if (name == "error" || name == "err")
        return spdlog::level::err;
    if (name == "critical")
        return spdlog::level::critical;
    if (name == "off")
        return spdlog::level::off;
    return std::nullopt;
}

spdlog::level::level_enum logLevelFromEnvironment()
{
    const char* value = std::getenv("KX_SPDLOG_LEVEL");
    if (!value)
        return spdlog::level::info;
    return parseLogLevel(value).value_or(spdlog::level::info);
}

void initLogging(const std::filesystem::path& logsDir)
{
    initLogging(logsDir, LogFileLimits {});
}

void initLogging(const std::filesystem::path& logsDir, const LogFileLimits& limits)
{
    std::filesystem::path crashesDir = logsDir.parent_path() / "Crashes";
    std::error_code ec;
    std::filesystem::create_directories(crashesDir, ec);
    {
        std::lock_guard lock(g_stateMutex);
        g_crashesDir = crashesDir;
    }

    // Both sinks are opened before anything is replaced, so a failure leaves logging as it was.
    auto mainSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (logsDir / "kx.log").string(), limits.maxFileSize, limits.maxFiles);
    auto operationSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (logsDir / "operation.log").string(), limits.maxFileSize, limits.maxFiles);

    const spdlog::level::level_enum level = logLevelFromEnvironment();

    auto mainLogger = std::make_shared<spdlog::logger>("kx", mainSink);
    mainLogger->set_pattern(kMainPattern);
    mainLogger->set_level(level);
    mainLogger->flush_on(spdlog::level::warn);

    auto opLogger = std::make_shared<spdlog::logger>(kOperationLoggerName, operationSink);
    opLogger->set_pattern(kOperationPattern);
    // User operations are recorded at info even when the main log is set quieter.
    opLogger->set_level(std::min(level, spdlog::level::info));
    opLogger->flush_on(spdlog::level::warn);

    spdlog::drop(kOperationLoggerName);
    spdlog::register_logger(opLogger);
    spdlog::set_default_logger(mainLogger);
    spdlog::flush_every(std::chrono::seconds(3));

    const char* rawLevel = std::getenv("KX_SPDLOG_LEVEL");
    if (rawLevel && !parseLogLevel(rawLevel))
        SPDLOG_WARN("initLogging: KX_SPDLOG_LEVEL '{}' is not a log level; using info", rawLevel);

    installCrashHandlers(crashesDir);
}

std::shared_ptr<spdlog::logger> operationLogger()
{
    if (auto logger = spdlog::get(kOperationLoggerName))
        return logger;
    return spdlog::default_logger();
}

std::filesystem::path crashesDirectory()
{
    std::lock_guard lock(g_stateMutex);
    return g_crashesDir;
}

} // namespace kx

#include "utils/log/Logging.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using kx::test::readFile;
using kx::test::TempDir;
using kx::test::writeFile;

namespace {

// Puts the process's logging back as it was after each test.
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = spdlog::default_logger();
        m_previousLevelEnv = std::getenv("KX_SPDLOG_LEVEL") ? std::getenv("KX_SPDLOG_LEVEL") : "";
        ::unsetenv("KX_SPDLOG_LEVEL");
    }
    void TearDown() override
    {
        spdlog::drop(kx::kOperationLoggerName);
        spdlog::set_default_logger(m_previous);
        if (!m_previousLevelEnv.empty())
            ::setenv("KX_SPDLOG_LEVEL", m_previousLevelEnv.c_str(), 1);
    }
    fs::path makeLogsDir()
    {
        const fs::path logs = m_dir / "KX" / "Logs";
        fs::create_directories(logs);
        return logs;
    }

    TempDir m_dir;
    std::shared_ptr<spdlog::logger> m_previous;
    std::string m_previousLevelEnv;
};

std::string firstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

TEST_F(LoggingTest, WritesKxLogWithThePatternAndCreatesCrashes)
{
    const fs::path logs = makeLogsDir();
    kx::initLogging(logs);
    SPDLOG_INFO("[startup] hello {}", 42);
    spdlog::default_logger()->flush();

    EXPECT_TRUE(fs::is_directory(m_dir / "KX" / "Crashes"));
    EXPECT_EQ(kx::crashesDirectory(), m_dir / "KX" / "Crashes");
    const std::regex pattern(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d #\d+ \[info\] )"
                             R"(\[LoggingTest\.cpp:\d+\] \[startup\] hello 42$)");
    const std::string line = firstLine(logs / "kx.log");
    EXPECT_TRUE(std::regex_match(line, pattern)) << line;
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::info);
    EXPECT_EQ(spdlog::default_logger()->flush_level(), spdlog::level::warn);
}

TEST_F(LoggingTest, OperationLoggerWritesOperationLog)
{
    const fs::path logs = makeLogsDir();
    kx::initLogging(logs);
    auto op = kx::operationLogger();
    ASSERT_EQ(op->name(), kx::kOperationLoggerName);
    SPDLOG_LOGGER_INFO(op, "EditorSession::split: clip={}", "c1");
    SPDLOG_DEBUG("not in the operation log");
    op->flush();
    const std::string text = readFile(logs / "operation.log");
    EXPECT_NE(text.find("[LoggingTest.cpp:"), std::string::npos);
    EXPECT_NE(text.find("] EditorSession::split: clip=c1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("not in the operation log"), std::string::npos);

    spdlog::drop(kx::kOperationLoggerName);
    EXPECT_EQ(kx::operationLogger(), spdlog::default_logger());
}

TEST_F(LoggingTest, RotatesAtTheSizeLimitKeepingThreeFiles)
{
    const fs::path logs = makeLogsDir();
    const kx::LogFileLimits limits { 4096, 3 };
    kx::initLogging(logs, limits);
    for (int i = 0; i < 400; ++i)
        SPDLOG_INFO("record {:04d} {}", i, std::string(60, 'x'));
    spdlog::default_logger()->flush();

    for (const char* name : { "kx.log", "kx.1.log", "kx.2.log", "kx.3.log" }) {
        ASSERT_TRUE(fs::exists(logs / name)) << name;
        EXPECT_LE(fs::file_size(logs / name), limits.maxFileSize) << name;
    }
    EXPECT_FALSE(fs::exists(logs / "kx.4.log"));
    // The newest record is in kx.log, older ones in the rotated files.
    EXPECT_NE(readFile(logs / "kx.log").find("record 0399"), std::string::npos);
    EXPECT_EQ(readFile(logs / "kx.log").find("record 0000"), std::string::npos);
}

TEST_F(LoggingTest, LevelComesFromTheEnvironment)
{
    struct Case {
        const char* value;
        spdlog::level::level_enum level;
    };
    const Case cases[] = {
        { "debug", spdlog::level::debug },
        { "TRACE", spdlog::level::trace },
        { " warn ", spdlog::level::warn },
        { "bogus", spdlog::level::info },
        { "", spdlog::level::info },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        const fs::path logs = dir / "Logs";
        fs::create_directories(logs);
        ::setenv("KX_SPDLOG_LEVEL", c.value, 1);
        kx::initLogging(logs);
        EXPECT_EQ(spdlog::default_logger()->level(), c.level);
        // User operations are kept at info even when the main log is quieter.
        EXPECT_LE(kx::operationLogger()->level(), spdlog::level::info);
        spdlog::set_default_logger(m_previous);
    }
    ::unsetenv("KX_SPDLOG_LEVEL");
}

TEST_F(LoggingTest, ParseLogLevelTable)
{
    struct Case {
        const char* text;
        std::optional<spdlog::level::level_enum> level;
    };
    const Case cases[] = {
        { "trace", spdlog::level::trace },
        { "Debug", spdlog::level::debug },
        { "info", spdlog::level::info },
        { "warn", spdlog::level::warn },
        { "warning", spdlog::level::warn },
        { "err", spdlog::level::err },
        { "ERROR", spdlog::level::err },
        { "critical", spdlog::level::critical },
        { "off", spdlog::level::off },
        { "", std::nullopt },
        { "verbose", std::nullopt },
        { "3", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::parseLogLevel(c.text), c.level) << c.text;
}

TEST_F(LoggingTest, UnopenableLogFileThrowsAndKeepsPreviousLogger)
{
    // "Logs" is a file, so no log file can be created inside it.
    writeFile(m_dir / "Logs", "not a folder");
    const auto before = spdlog::default_logger();
    EXPECT_THROW(kx::initLogging(m_dir / "Logs"), std::exception);
    EXPECT_EQ(spdlog::default_logger(), before);
    EXPECT_EQ(spdlog::get(kx::kOperationLoggerName), nullptr);
}

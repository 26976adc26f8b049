#include "utils/crash/CrashReports.h"
#include "support/TempDir.h"
#include "utils/crash/CrashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kx::test::readFile;
using kx::test::TempDir;
using kx::test::writeFile;

namespace {

std::vector<std::string> namesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `crash` in a child process with the crash handlers installed; returns the signal that
// ended the child (0 when it exited normally).
int crashInChild(const fs::path& crashesDir, const std::function<void()>& crash)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        kx::installCrashHandlers(crashesDir);
        // An exception must reach std::terminate, not the test framework of the child.
        [&]() noexcept { crash(); }();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The sanitizers must not intercept the fault: the test is about our own handler.
__attribute__((noinline, no_sanitize("undefined"))) void crashByNullWrite()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

__attribute__((noinline)) void throwUncaught()
{
    throw std::runtime_error("model file is corrupt");
}

} // namespace

TEST(CrashReports, SegfaultLeavesAReportCollectedOnce)
{
    TempDir dir;
    const long long before = kx::crashClockMs1601();
    ASSERT_EQ(crashInChild(dir.path(), crashByNullWrite), SIGSEGV);
    const long long after = kx::crashClockMs1601();

    const auto names = namesIn(dir.path());
    ASSERT_EQ(names.size(), 2u);
    const std::string stem = names[0].substr(0, names[0].find('.'));
    EXPECT_EQ(names, (std::vector<std::string> { stem + ".dmp", stem + ".meta" }));
    const long long ms = std::stoll(stem);
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, after);

    const std::string meta = readFile(dir / (stem + ".meta"));
    EXPECT_NE(meta.find("code=11\n"), std::string::npos) << meta;
    EXPECT_NE(meta.find("addr=0x0000000000000000\n"), std::string::npos) << meta;
    EXPECT_NE(meta.find("type=SIGSEGV\n"), std::string::npos) << meta;

    const std::string dump = readFile(dir / (stem + ".dmp"));
    EXPECT_NE(dump.find("signal: 11\n"), std::string::npos);
    EXPECT_NE(dump.find("\nbacktrace:\n"), std::string::npos);
    EXPECT_NE(dump.find("\nframes:\n0x"), std::string::npos);
    EXPECT_NE(dump.find("\nmaps:\n"), std::string::npos);
    EXPECT_NE(dump.find("kx_test_utils_runtime"), std::string::npos);

    const auto records = kx::collectUnreportedCrashes(dir.path());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].exceptionCode, "11");
    EXPECT_EQ(records[0].exceptionAddress, "0x0000000000000000");
    EXPECT_EQ(records[0].crashType, "SIGSEGV");
    EXPECT_NE(records[0].message.find("Segmentation fault"), std::string::npos);

    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string> { stem + ".dmp.reported", stem + ".reported" }));
    EXPECT_TRUE(kx::collectUnreportedCrashes(dir.path()).empty());

    if (kx::crashSymbolizationAvailable()) {
        const std::string reported = readFile(dir / (stem + ".dmp.reported"));
        const auto section = reported.find("\nsymbolized:\n");
        ASSERT_NE(section, std::string::npos);
        const std::string frames = reported.substr(section);
        EXPECT_NE(frames.find("crashByNullWrite"), std::string::npos) << frames;
        EXPECT_NE(frames.find("CrashReportsTest.cpp:"), std::string::npos) << frames;
    }
}

TEST(CrashReports, SignalTable)
{
    struct Case {
        const char* name;
        std::function<void()> crash;
        int signal;
        const char* type;
        const char* code;
    };
    const Case cases[] = {
        { "abort", [] { std::abort(); }, SIGABRT, "SIGABRT", "6" },
        { "raise SIGFPE", [] { ::raise(SIGFPE); }, SIGFPE, "SIGFPE", "8" },
        { "raise SIGILL", [] { ::raise(SIGILL); }, SIGILL, "SIGILL", "4" },
        { "raise SIGBUS", [] { ::raise(SIGBUS); }, SIGBUS, "SIGBUS", "7" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        EXPECT_EQ(crashInChild(dir.path(), c.crash), c.signal);
        const auto records = kx::collectUnreportedCrashes(dir.path());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].crashType, c.type);
        EXPECT_EQ(records[0].exceptionCode, c.code);
    }
}

TEST(CrashReports, UncaughtExceptionWritesOneTerminateReport)
{
    TempDir dir;
    EXPECT_EQ(crashInChild(dir.path(), throwUncaught), SIGABRT);
    const auto records = kx::collectUnreportedCrashes(dir.path());
    // The abort() after the terminate report does not add a second one.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].crashType, "terminate");
    EXPECT_NE(records[0].message.find("std::runtime_error"), std::string::npos) << records[0].message;
    EXPECT_NE(records[0].message.find("model file is corrupt"), std::string::npos) << records[0].message;
}

TEST(CrashReports, CollectHandlesOddFolders)
{
    TempDir dir;
    // Already reported files, a stray file and a dump whose .meta never got written.
    writeFile(dir / "13380000000000.dmp.reported", "old");
    writeFile(dir / "5.reported", "code=11\n");
    writeFile(dir / "notes.txt", "x");
    writeFile(dir / "13380000000001.dmp", "KX crash report\nframes:\nmaps:\nend\n");
    writeFile(dir / "13380000000002.dmp", "");
    writeFile(dir / "13380000000002.meta", "code=6\r\naddr=0x0\r\ntype=SIGABRT\r\nmessage=Aborted\r\njunk line\n");

    const auto records = kx::collectUnreportedCrashes(dir.path());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].crashType, "unknown");
    EXPECT_EQ(records[1].crashType, "SIGABRT");
    EXPECT_EQ(records[1].exceptionCode, "6");
    EXPECT_EQ(records[1].message, "Aborted");
    EXPECT_EQ(namesIn(dir.path()),
        (std::vector<std::string> { "13380000000000.dmp.reported", "13380000000001.dmp.reported",
            "13380000000002.dmp.reported", "13380000000002.reported", "5.reported", "notes.txt" }));

    EXPECT_TRUE(kx::collectUnreportedCrashes(dir / "missing").empty());
    EXPECT_TRUE(kx::collectUnreportedCrashes({}).empty());
}

TEST(CrashReports, SymbolizerIgnoresGarbage)
{
    for (const char* text : { "", "frames:\n", "\nframes:\nzzz\n0x\n\nmaps:\nnot a map line\nend\n",
             "\nframes:\n0x1000\nmaps:\n1000-0fff r-xp 0 0:0 0 /nonexistent\nend\n" })
        EXPECT_EQ(kx::symbolizeCrashDump(text), "") << text;
}

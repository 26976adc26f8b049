// The export runner around stand-in exports: the software-encoder retry as a table of result codes
// and chains, exceptions turned into codes, cancel, a second start, the file standing at the output
// path surviving every failure byte for byte, and destruction of a runner whose export still runs.

#include "export/ExportRunner.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace kx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The runner's signals as the owner's thread receives them (queued).
struct Recorder {
    QObject context;
    int started = -2;
    int retrying = 0;
    int progress = 0;
    int finished = 0;
    bool success = false;
    int code = 1;
    QString path;

    explicit Recorder(ExportRunner& runner)
    {
        QObject::connect(&runner, &ExportRunner::started, &context, [this](int total) { started = total; });
        QObject::connect(&runner, &ExportRunner::retrying, &context, [this] { ++retrying; });
        QObject::connect(&runner, &ExportRunner::progress, &context, [this](int, int, double) { ++progress; });
        QObject::connect(&runner, &ExportRunner::finished, &context, [this](bool ok, int rc, const QString& p) {
            ++finished;
            success = ok;
            code = rc;
            path = p;
        });
    }
};

template <typename Pred> bool waitUntil(Pred pred, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

int filesIn(const fs::path& dir)
{
    return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

ExportConfig configFor(const test::TempDir& dir, std::vector<std::string> chain = {})
{
    ExportConfig c;
    c.outputPath = (dir.path() / "out.mp4").string();
    c.codecPreference = std::move(chain);
    return c;
}

struct RetryCase {
    const char* name;
    std::vector<std::string> chain;
    std::function<int()> firstRun; // result or throw of the first run
    int secondResult;
    int expectRetries;
    int expectCode;
};

TEST(ExportRunner, SoftwareRetryFollowsCodeChainAndCancel)
{
    const std::vector<RetryCase> cases = {
        { "hardware chain fails", { "h264_nvenc", "libopenh264" }, [] { return -130; }, -141, 1, -141 },
        { "retry succeeds", { "h264_nvenc" }, [] { return -130; }, 0, 1, 0 },
        { "empty chain", {}, [] { return -130; }, 0, 0, -130 },
        { "software only", { "libopenh264" }, [] { return -130; }, 0, 0, -130 },
        { "other code", { "h264_nvenc" }, [] { return -131; }, 0, 0, -131 },
        { "exception counts as encoder failure", { "h264_nvenc" }, []() -> int { throw std::runtime_error("boom"); }, 0,
            1, 0 },
        { "unknown exception", { "libopenh264" }, []() -> int { throw 7; }, 0, 0, -130 },
        { "out of memory: no retry", { "h264_nvenc" }, []() -> int { throw std::bad_alloc(); }, 0, 0, -123 },
    };
    for (const RetryCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::TempDir dir;
        std::vector<std::vector<std::string>> chainsSeen;
        ExportRunner runner(configFor(dir, tc.chain), [&](const ExportConfig& c, const ExportRunner::Progress& p) {
            chainsSeen.push_back(c.codecPreference);
            p(0, 1, 0.0);
            writeFile(c.outputPath, "partial");
            return chainsSeen.size() == 1 ? tc.firstRun() : tc.secondResult;
        });
        Recorder rec(runner);
        runner.start();
        ASSERT_TRUE(waitUntil([&] { return rec.finished == 1; }));
        EXPECT_EQ(rec.started, -1);
        EXPECT_EQ(rec.retrying, tc.expectRetries);
        EXPECT_EQ(rec.code, tc.expectCode);
        EXPECT_EQ(rec.success, tc.expectCode == 0);
        ASSERT_EQ(static_cast<int>(chainsSeen.size()), 1 + tc.expectRetries);
        if (tc.expectRetries == 1) {
            EXPECT_EQ(chainsSeen[1], std::vector<std::string> { "libopenh264" });
        }
        EXPECT_EQ(fs::exists(dir.path() / "out.mp4"), tc.expectCode == 0);
        EXPECT_EQ(filesIn(dir.path()), tc.expectCode == 0 ? 1 : 0) << "no partial file is left behind";
        EXPECT_TRUE(waitUntil([&] { return !runner.isRunning(); }));
    }
}

TEST(ExportRunner, RetryIsSkippedAfterCancel)
{
    test::TempDir dir;
    int runs = 0;
    ExportRunner* self = nullptr;
    ExportRunner runner(configFor(dir, { "h264_nvenc" }), [&](const ExportConfig&, const ExportRunner::Progress&) {
        ++runs;
        self->requestCancel();
        return -130;
    });
    self = &runner;
    Recorder rec(runner);
    runner.start();
    ASSERT_TRUE(waitUntil([&] { return rec.finished == 1; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(rec.retrying, 0);
    EXPECT_EQ(rec.code, -130);
}

// A file already at the output path survives a failed or cancelled export byte for byte and is
// replaced only by a successful one; the export never writes the output path itself.
TEST(ExportRunner, StandingOutputSurvivesFailureAndIsReplacedOnSuccess)
{
    struct Case {
        const char* name;
        int code;
        bool writes;
    };
    const std::string original(4096, '\x5a');
    for (const Case& tc : { Case { "validation failure", -101, false }, Case { "cancelled", -100, true },
             Case { "encoder failure", -130, true }, Case { "success", 0, true } }) {
        SCOPED_TRACE(tc.name);
        test::TempDir dir;
        const ExportConfig config = configFor(dir, { "libopenh264" });
        writeFile(config.outputPath, original);
        std::string writtenTo;
        ExportRunner runner(config, [&](const ExportConfig& c, const ExportRunner::Progress&) {
            writtenTo = c.outputPath;
            if (tc.writes)
                writeFile(c.outputPath, "new export");
            return tc.code;
        });
        Recorder rec(runner);
        test::LogCapture log;
        runner.start();
        ASSERT_TRUE(waitUntil([&] { return rec.finished == 1; }));
        EXPECT_NE(writtenTo, config.outputPath);
        EXPECT_EQ(fs::path(writtenTo).parent_path(), fs::path(config.outputPath).parent_path());
        EXPECT_EQ(fs::path(writtenTo).extension(), ".mp4");
        EXPECT_EQ(rec.path.toStdString(), config.outputPath);
        EXPECT_EQ(rec.code, tc.code);
        EXPECT_EQ(readAll(config.outputPath), tc.code == 0 ? "new export" : original);
        EXPECT_EQ(filesIn(dir.path()), 1);
        EXPECT_EQ(log.contains("ExportRunner: removed partial output"), tc.code != 0 && tc.writes);
    }
}

TEST(ExportRunner, CancelEndsWithMinus100AndNoOutput)
{
    test::TempDir dir;
    std::atomic<bool> inExport { false };
    ExportRunner runner(configFor(dir), [&](const ExportConfig& c, const ExportRunner::Progress& p) {
        writeFile(c.outputPath, "partial");
        inExport = true;
        for (int f = 0;; ++f) {
            if (!p(f, 1000000, 0.0))
                return -100;
            std::this_thread::sleep_for(1ms);
        }
    });
    Recorder rec(runner);
    runner.start();
    ASSERT_TRUE(waitUntil([&] { return inExport.load() && rec.progress > 3; }));
    runner.requestCancel();
    runner.requestCancel();
    ASSERT_TRUE(waitUntil([&] { return rec.finished == 1; }));
    EXPECT_FALSE(rec.success);
    EXPECT_EQ(rec.code, -100);
    EXPECT_EQ(filesIn(dir.path()), 0);
}

TEST(ExportRunner, SecondStartIsIgnoredWithWarning)
{
    test::TempDir dir;
    std::atomic<int> runs { 0 };
    std::atomic<bool> release { false };
    ExportRunner runner(configFor(dir), [&](const ExportConfig&, const ExportRunner::Progress&) {
        ++runs;
        while (!release)
            std::this_thread::sleep_for(1ms);
        return 0;
    });
    Recorder rec(runner);
    test::LogCapture log;
    runner.start();
    runner.start();
    EXPECT_TRUE(runner.isRunning());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return rec.finished == 1 && !runner.isRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(log.count("ExportRunner::start called twice; ignored"), 1);
}

TEST(ExportRunner, DestroyingRunningRunnerCancelsIt)
{
    test::TempDir dir;
    std::atomic<bool> sawCancel { false };
    std::atomic<bool> inExport { false };
    auto runner
        = std::make_unique<ExportRunner>(configFor(dir), [&](const ExportConfig& c, const ExportRunner::Progress& p) {
              writeFile(c.outputPath, "partial");
              inExport = true;
              while (p(0, 10, 0.0))
                  std::this_thread::sleep_for(1ms);
              sawCancel = true;
              return -100;
          });
    runner->start();
    ASSERT_TRUE(waitUntil([&] { return inExport.load(); }));
    runner.reset();
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(filesIn(dir.path()), 0);
}

// An export that does not stop within the destructor's wait is left to finish on state it shares;
// the destructor returns and nothing is emitted to the destroyed runner.
TEST(ExportRunner, DestroyTimeOutAbandonsWorkerSafely)
{
    test::TempDir dir;
    std::atomic<bool> release { false };
    std::atomic<bool> inExport { false };
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> alive = token;
    int finishedSignals = 0;
    {
        ExportRunner runner(
            configFor(dir), [&release, &inExport, token](const ExportConfig& c, const ExportRunner::Progress& p) {
                writeFile(c.outputPath, "late");
                inExport = true;
                while (!release)
                    std::this_thread::sleep_for(1ms);
                p(1, 1, 0.0);
                return 0;
            });
        token.reset();
        runner.setDestroyWaitMs(50);
        QObject::connect(&runner, &ExportRunner::finished, &runner, [&] { ++finishedSignals; });
        test::LogCapture log;
        runner.start();
        ASSERT_TRUE(waitUntil([&] { return inExport.load(); }));
        // the runner is destroyed at the end of this scope, while its export still runs
    }
    release = true;
    ASSERT_TRUE(waitUntil([&] { return alive.expired(); })) << "the worker ends and releases its state";
    QCoreApplication::processEvents();
    EXPECT_EQ(finishedSignals, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "out.mp4")) << "the abandoned export still completes its own output";
}

} // namespace
} // namespace kx

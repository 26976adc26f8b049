// The import job: worker on the global pool, queued signals on the job's thread, cancellation.
#include "support/TempDir.h"

#include "project/srt/SrtImportJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

struct Result {
    int started = 0;
    int finished = 0;
    bool ok = false;
    std::vector<SubtitleItem> cues;
    std::vector<std::string> warnings;
    bool onJobThread = true;
};

void connectTo(SrtImportJob& job, Result& r)
{
    QObject::connect(&job, &SrtImportJob::started, [&r](const QString&) {
        ++r.started;
        r.onJobThread = r.onJobThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    QObject::connect(&job, &SrtImportJob::finished,
        [&r](const QString&, bool ok, const std::vector<SubtitleItem>& cues, const std::vector<std::string>& warnings) {
            ++r.finished;
            r.ok = ok;
            r.cues = cues;
            r.warnings = warnings;
            r.onJobThread = r.onJobThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
}

bool waitFor(const Result& r)
{
    QElapsedTimer timer;
    timer.start();
    while (r.finished == 0 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return r.finished == 1;
}

TEST(SrtImportJob, DeliversCuesAndWarningsOnTheJobThread)
{
    test::TempDir dir("kx-srtjob");
    const auto file = dir / "a.srt";
    test::writeFile(file, "1\n00:00:01,000 --> 00:00:02,000\nHi\n\n2\nbroken\nX\n");
    SrtImportJob job(QString::fromStdString(file.string()));
    Result r;
    connectTo(job, r);
    job.start();
    job.start(); // a second start does nothing
    ASSERT_TRUE(waitFor(r));
    EXPECT_EQ(r.started, 1);
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.cues.size(), 1u);
    EXPECT_EQ(r.cues[0].content, "Hi");
    EXPECT_EQ(r.warnings, std::vector<std::string> { "expected '-->' on line: broken" });
    EXPECT_TRUE(r.onJobThread);
}

TEST(SrtImportJob, NothingUsableIsAFailureWithTheWarnings)
{
    test::TempDir dir("kx-srtjob");
    SrtImportJob job(QString::fromStdString((dir / "missing.srt").string()));
    Result r;
    connectTo(job, r);
    job.start();
    ASSERT_TRUE(waitFor(r));
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].rfind("cannot open ", 0), 0u);
}

TEST(SrtImportJob, CancelBeforeStartDeliversAnEmptyFailure)
{
    test::TempDir dir("kx-srtjob");
    test::writeFile(dir / "a.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    SrtImportJob job(QString::fromStdString((dir / "a.srt").string()));
    Result r;
    connectTo(job, r);
    job.cancel();
    job.start();
    ASSERT_TRUE(waitFor(r));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cues.empty());
    EXPECT_TRUE(r.warnings.empty());
}

TEST(SrtImportJob, DestroyedJobReceivesNothing)
{
    test::TempDir dir("kx-srtjob");
    test::writeFile(dir / "a.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    Result r;
    {
        SrtImportJob job(QString::fromStdString((dir / "a.srt").string()));
        connectTo(job, r);
        job.start();
    } // waits for the worker, then goes away with its queued signals
    QThreadPool::globalInstance()->waitForDone(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.finished, 0);
    EXPECT_EQ(r.started, 0);
}

} // namespace
} // namespace kx

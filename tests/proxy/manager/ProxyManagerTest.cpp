// The proxy manager with scripted jobs: queueing, baking, serving through the resolver, the
// index across restarts, stale and broken proxies, retries, cancellation by stop, pausing.
#include "ManagerTestSupport.h"

#include "proxy/ProxyIndex.h"
#include "proxy/SourceHash.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace kx::proxy {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::JobScript;
using testing::JobStep;
using testing::Recorder;

fs::path clipOf(double seconds)
{
    test::ClipSpec spec;
    spec.durationSec = seconds;
    return test::makeClip(spec);
}

JobStep copyOf(const fs::path& content)
{
    JobStep s;
    s.kind = JobStep::Kind::CopyFile;
    s.content = content;
    return s;
}

JobStep failWith(ProxyResult r)
{
    JobStep s;
    s.kind = JobStep::Kind::Fail;
    s.result = r;
    return s;
}

JobStep blockUntilCancelled()
{
    JobStep s;
    s.kind = JobStep::Kind::BlockUntilCancelled;
    return s;
}

class ProxyManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(clipOf(1.0), dir / "source.mp4");
        source = (dir / "source.mp4").string();
        base = dir / "Project" / "Proxy";
    }

    std::string proxyPathOf(const std::string& hash) const { return (base / (hash + ".mp4")).string(); }

    ProxyStatus statusOnDisk(const std::string& hash) const
    {
        ProxyIndex reread;
        reread.loadFromDisk(base);
        const auto e = reread.lookup(hash);
        return e ? e->status : static_cast<ProxyStatus>(99);
    }

    test::TempDir dir { "kx-proxy-manager" };
    std::string source;
    fs::path base;
};

TEST_F(ProxyManagerTest, BakesServesAndSurvivesARestart)
{
    JobScript script({ copyOf(source) });
    Recorder rec;
    std::string hash;
    {
        ProxyManager m;
        m.setJobFactory(script.factory());
        rec.attach(m);
        ASSERT_TRUE(m.start(base));
        hash = m.enqueue(source, false);
        ASSERT_EQ(hash.size(), 16u);
        ASSERT_TRUE(rec.waitFor("ready", hash));
        EXPECT_TRUE(fs::exists(proxyPathOf(hash)));
        EXPECT_FALSE(fs::exists(proxyPathOf(hash) + ".tmp"));
        EXPECT_EQ(statusOnDisk(hash), ProxyStatus::Ready);

        // Served only while proxies are in use for the preview, and only for the exact path.
        EXPECT_EQ(m.resolve(source), source);
        m.setUseProxiesForPreview(true);
        EXPECT_EQ(m.resolve(source), proxyPathOf(hash));
        EXPECT_EQ(m.resolve((dir / "SOURCE.mp4").string()), (dir / "SOURCE.mp4").string());
        EXPECT_EQ(m.resolve(""), "");
        EXPECT_EQ(m.entryForSource(source)->sourceHash, hash);

        const auto events = rec.events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.front().kind, "started");
        EXPECT_EQ(events.front().entry.status, ProxyStatus::Running);
        for (const auto& e : events) {
            EXPECT_NE(e.thread, std::this_thread::get_id()) << e.kind << " comes from the worker";
            EXPECT_GE(e.nice, 10) << e.kind << " runs at the lowest priority";
        }
        EXPECT_EQ(rec.count("progress", hash), 1);
        EXPECT_EQ(rec.events().back().entry.status, ProxyStatus::Ready);
        // The worker reports before it lets go of the job.
        ASSERT_TRUE(eventually([&] { return !m.statusSnapshot().busy; }));
        const ProxyManagerStatus st = m.statusSnapshot();
        EXPECT_EQ(st.readyCount, 1);
        EXPECT_EQ(st.totalCount, 1);
    } // destroyed: stops

    // A new run finds the proxy through the index and serves it without another encode.
    JobScript none({ failWith(ProxyResult::EncodeFailed) });
    ProxyManager again;
    again.setJobFactory(none.factory());
    Recorder rec2;
    rec2.attach(again);
    ASSERT_TRUE(again.start(base));
    again.setUseProxiesForPreview(true);
    EXPECT_EQ(again.resolve(source), proxyPathOf(hash));
    EXPECT_EQ(again.enqueue(source, false), hash);
    ASSERT_EQ(rec2.count("ready", hash), 1);
    EXPECT_EQ(rec2.events().front().thread, std::this_thread::get_id()) << "already Ready: on the caller's thread";
    EXPECT_EQ(none.jobsRun(), 0);
}

TEST_F(ProxyManagerTest, MissingProxyIsRebuiltAndBrokenProxyIsNotServed)
{
    JobScript script({ copyOf(source) });
    Recorder rec;
    ProxyManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    const std::string hash = m.enqueue(source, false);
    ASSERT_TRUE(rec.waitFor("ready", hash));

    fs::remove(proxyPathOf(hash));
    EXPECT_EQ(m.enqueue(source, false), hash);
    ASSERT_TRUE(rec.waitFor("ready", hash, 2));
    EXPECT_EQ(script.jobsRun(), 2);

    // Truncate the proxy behind the manager's back, then restart (validation runs once per run).
    m.stop();
    const std::string proxy = proxyPathOf(hash);
    fs::resize_file(proxy, fs::file_size(proxy) / 3);
    ASSERT_TRUE(m.start(base));
    m.setUseProxiesForPreview(true);
    EXPECT_EQ(m.resolve(source), source);
    EXPECT_FALSE(fs::exists(proxy));
    EXPECT_EQ(m.entryForSource(source)->status, ProxyStatus::Stale);
    EXPECT_EQ(statusOnDisk(hash), ProxyStatus::Stale);
    // The next enqueue rebuilds it.
    EXPECT_EQ(m.enqueue(source, false), hash);
    ASSERT_TRUE(rec.waitFor("ready", hash, 3));
    EXPECT_EQ(m.resolve(source), proxy);
}

TEST_F(ProxyManagerTest, ChangedSourceGetsANewEntry)
{
    JobScript script({ copyOf(source) });
    Recorder rec;
    ProxyManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    const std::string first = m.enqueue(source, false);
    ASSERT_TRUE(rec.waitFor("ready", first));
    struct timespec times[2] = { { 1500000000, 0 }, { 1500000000, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    const std::string second = m.enqueue(source, false);
    EXPECT_NE(second, first);
    ASSERT_TRUE(rec.waitFor("ready", second));
    EXPECT_EQ(m.statusSnapshot().totalCount, 2);
    m.setUseProxiesForPreview(true);
    EXPECT_EQ(m.resolve(source), proxyPathOf(second));
}

TEST_F(ProxyManagerTest, TwoFailuresThenSuccessEndsReady)
{
    JobScript script({ failWith(ProxyResult::EncodeFailed), failWith(ProxyResult::DecodeFailed), copyOf(source) });
    Recorder rec;
    ProxyManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    const std::string hash = m.enqueue(source, false);
    ASSERT_TRUE(rec.waitFor("ready", hash));
    EXPECT_EQ(script.jobsRun(), 3);
    EXPECT_EQ(rec.count("failed"), 0);
    EXPECT_EQ(m.entryForSource(source)->failureCount, 0);
}

TEST_F(ProxyManagerTest, ThirdFailureGivesUpOnce)
{
    JobScript script({ failWith(ProxyResult::EncodeFailed), failWith(ProxyResult::MuxerInitFailed),
        failWith(ProxyResult::AudioFailed) });
    Recorder rec;
    ProxyManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    const std::string hash = m.enqueue(source, false);
    ASSERT_TRUE(rec.waitFor("failed", hash));
    ASSERT_TRUE(eventually([&] { return !m.statusSnapshot().busy; }));
    const auto failed = rec.events().back();
    EXPECT_EQ(failed.result, ProxyResult::AudioFailed);
    EXPECT_EQ(failed.entry.status, ProxyStatus::Failed);
    EXPECT_EQ(failed.entry.failureCount, 3);
    EXPECT_EQ(rec.count("failed"), 1);
    EXPECT_EQ(statusOnDisk(hash), ProxyStatus::Failed);
    // A Failed source stays Failed.
    EXPECT_EQ(m.enqueue(source, false), hash);
    EXPECT_EQ(m.statusSnapshot().queuedCount, 0);
    EXPECT_EQ(m.statusSnapshot().failedCount, 1);
    EXPECT_EQ(script.jobsRun(), 3);
}

TEST_F(ProxyManagerTest, TooShortProxyCountsAsAFailure)
{
    JobScript script({ copyOf(clipOf(0.3)) });
    Recorder rec;
    ProxyManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    const std::string hash = m.enqueue(source, false);
    ASSERT_TRUE(rec.waitFor("failed", hash));
    EXPECT_EQ(rec.events().back().result, ProxyResult::EncodeFailed);
    EXPECT_EQ(script.jobsRun(), 3);
    EXPECT_FALSE(fs::exists(proxyPathOf(hash)));
    m.setUseProxiesForPreview(true);
    EXPECT_EQ(m.resolve(source), source);
}

TEST_F(ProxyManagerTest, StopDuringAnEncodeRequeuesOnTheNextStart)
{
    JobScript script({ blockUntilCancelled(), copyOf(source) });
    Recorder rec;
    ProxyManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    const std::string hash = m.enqueue(source, false);
    ASSERT_TRUE(script.waitBlocked(std::chrono::seconds(30)));
    EXPECT_TRUE(m.statusSnapshot().busy);
    EXPECT_EQ(m.statusSnapshot().currentHash, hash);
    // On disk as running (a crash now would cost the entry one failure at the next load).
    EXPECT_NE(test::readFile(base / ".index.json").find("\"status\": \"running\""), std::string::npos);
    m.stop();
    EXPECT_EQ(statusOnDisk(hash), ProxyStatus::Queued);
    EXPECT_EQ(rec.count("failed"), 0);
    EXPECT_FALSE(fs::exists(proxyPathOf(hash) + ".tmp"));

    ASSERT_TRUE(m.start(base));
    ASSERT_TRUE(rec.waitFor("ready", hash));
    EXPECT_EQ(script.jobsRun(), 2);
}

TEST_F(ProxyManagerTest, PauseHoldsTheRunningJobAndStopReleasesIt)
{
    JobScript script({ blockUntilCancelled() });
    ProxyManager m;
    m.setJobFactory(script.factory());
    ASSERT_TRUE(m.start(base));
    m.enqueue(source, false);
    ASSERT_TRUE(script.waitBlocked(std::chrono::seconds(30)));
    m.setPaused(true);
    ASSERT_TRUE(eventually([&] { return script.pauseCalls() > 0; }));
    const int calls = script.pauseCalls();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(script.pauseCalls(), calls + 1) << "the job waits inside the pause hook";
    m.setPaused(false);
    ASSERT_TRUE(eventually([&] { return script.pauseCalls() > calls + 3; }));
    m.setPaused(true);
    m.stop(); // must not hang on the paused job
    EXPECT_FALSE(m.isRunning());
}

TEST_F(ProxyManagerTest, PauseAndAtlasBuildsHoldNewJobs)
{
    JobScript script({ copyOf(source) });
    Recorder rec;
    ProxyManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    m.setPaused(true);
    m.setAtlasActive(true);
    m.setAtlasActive(true);
    const std::string hash = m.enqueue(source, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(script.jobsRun(), 0);
    m.setPaused(false);
    m.setAtlasActive(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(script.jobsRun(), 0) << "one atlas build is still active";
    m.setAtlasActive(false);
    ASSERT_TRUE(rec.waitFor("ready", hash));
}

TEST_F(ProxyManagerTest, FrontEnqueueMovesASourceAhead)
{
    std::vector<std::string> sources;
    for (const char* name : { "a.mp4", "b.mp4", "c.mp4" }) {
        fs::copy_file(source, dir / name);
        sources.push_back((dir / name).string());
    }
    JobScript script({ copyOf(source) });
    Recorder rec;
    ProxyManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    m.setPaused(true);
    std::vector<std::string> hashes;
    for (const auto& s : sources)
        hashes.push_back(m.enqueue(s, false));
    EXPECT_EQ(m.enqueue(sources[0], false), hashes[0]) << "already queued";
    EXPECT_EQ(m.enqueue(sources[2], true), hashes[2]);
    EXPECT_EQ(m.enqueue(sources[2], true), hashes[2]) << "already first";
    EXPECT_EQ(m.statusSnapshot().queuedCount, 3);
    m.setPaused(false);
    ASSERT_TRUE(rec.waitFor("ready", "", 3));
    std::vector<std::string> order;
    for (const auto& e : rec.events())
        if (e.kind == "started")
            order.push_back(e.hash);
    EXPECT_EQ(order, (std::vector<std::string> { hashes[2], hashes[0], hashes[1] }));
    EXPECT_EQ(script.jobsRun(), 3);
}

TEST_F(ProxyManagerTest, RenameFailureIsReportedAndNotRetried)
{
    JobScript script({ copyOf(source) });
    Recorder rec;
    ProxyManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    ASSERT_EQ(ProxyManager::statSource(source, &size, &mtime), 0);
    // A non-empty folder where the proxy should go makes the final rename fail.
    const std::string hash = computeSourceHash(source, size, mtime);
    fs::create_directories(fs::path(proxyPathOf(hash)) / "occupied");
    EXPECT_EQ(m.enqueue(source, false), hash);
    ASSERT_TRUE(rec.waitFor("failed", hash));
    EXPECT_EQ(rec.events().back().result, ProxyResult::MuxWriteFailed);
    ASSERT_TRUE(eventually([&] { return !m.statusSnapshot().busy; }));
    EXPECT_EQ(script.jobsRun(), 1);
    EXPECT_FALSE(fs::exists(proxyPathOf(hash) + ".tmp"));
    const auto e = m.entryForSource(source);
    EXPECT_EQ(e->status, ProxyStatus::Queued);
    EXPECT_EQ(e->failureCount, 1);
}

TEST_F(ProxyManagerTest, NullJobCountsOneFailureSilently)
{
    Recorder rec;
    ProxyManager m;
    m.setJobFactory([] { return std::unique_ptr<ProxyEncodeJob>(); });
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    m.enqueue(source, false);
    ASSERT_TRUE(eventually([&] { return m.entryForSource(source)->failureCount == 1; }));
    ASSERT_TRUE(eventually([&] { return !m.statusSnapshot().busy; }));
    EXPECT_EQ(m.entryForSource(source)->status, ProxyStatus::Queued);
    EXPECT_EQ(rec.count("failed"), 0);
}

TEST_F(ProxyManagerTest, RefusesWhatItCannotTake)
{
    ProxyManager m;
    EXPECT_EQ(m.enqueue(source, false), "") << "before start";
    EXPECT_EQ(m.resolve(source), source);
    ASSERT_TRUE(m.start(base));
    EXPECT_TRUE(m.start(base)) << "same folder while running";
    EXPECT_FALSE(m.start(dir / "Other"));
    EXPECT_EQ(m.enqueue((dir / "missing.mp4").string(), false), "");
    EXPECT_EQ(m.enqueue(dir.path().string(), false), "") << "a folder";
    EXPECT_EQ(m.enqueue(source + "\xFF", false), "") << "not UTF-8";
    m.stop();
    m.stop();
    EXPECT_EQ(m.enqueue(source, false), "") << "after stop";

    // A proxy folder that cannot be created.
    test::writeFile(dir / "file", "x");
    ProxyManager blocked;
    EXPECT_FALSE(blocked.start(dir / "file" / "Proxy"));
    EXPECT_FALSE(blocked.isRunning());
}

} // namespace
} // namespace kx::proxy

// The atlas registry with a scripted build step: states, signals and their order, the queue, the
// pool, rekeying, invalidation, pausing and shutdown; plus the staleness rules for sidecars.
#include "AtlasTestSupport.h"
#include "RegistryRelay.h"

#include "core/atlas/ThumbnailAtlasBuilder.h"
#include "core/atlas/ThumbnailAtlasRegistry.h"

#include "support/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using kx::ThumbnailAtlas;
using kx::ThumbnailAtlasBuilder;
using kx::ThumbnailAtlasRegistry;
using kx::test::waitUntil;
using Registry = ThumbnailAtlasRegistry;

// A scripted build step. Shared by pointer with the registry's workers, so a worker that outlives a
// test's registry (detached at shutdown) still finds it.
struct FakeBuilds : std::enable_shared_from_this<FakeBuilds> {
    enum Behaviour { Succeed, Fail, Throw, BlockUntilCancel, BlockIgnoringCancel, SucceedWithoutSidecar };

    std::mutex m;
    std::condition_variable cv;
    std::map<QString, Behaviour> behaviour;
    std::vector<QString> started;
    int finished = 0;
    bool released = false;

    void set(const QString& hash, Behaviour b)
    {
        std::lock_guard<std::mutex> l(m);
        behaviour[hash] = b;
    }
    void release()
    {
        std::lock_guard<std::mutex> l(m);
        released = true;
        cv.notify_all();
    }
    int startedCount()
    {
        std::lock_guard<std::mutex> l(m);
        return static_cast<int>(started.size());
    }
    int finishedCount()
    {
        std::lock_guard<std::mutex> l(m);
        return finished;
    }

    Registry::BuildFunction function()
    {
        auto self = shared_from_this();
        return [self](const Registry::BuildJob& job, const fs::path& sidecar, const std::atomic<bool>* cancel,
                   const ThumbnailAtlasBuilder::HeroFrameCallback& hero,
                   const ThumbnailAtlasBuilder::ProgressiveAtlasCallback& progressive,
                   const ThumbnailAtlasBuilder::SlotReadyCallback& slot) {
            return self->run(job, sidecar, cancel, hero, progressive, slot);
        };
    }

    ThumbnailAtlasBuilder::BuildResult run(const Registry::BuildJob& job, const fs::path& sidecar,
        const std::atomic<bool>* cancel, const ThumbnailAtlasBuilder::HeroFrameCallback& hero,
        const ThumbnailAtlasBuilder::ProgressiveAtlasCallback& progressive,
        const ThumbnailAtlasBuilder::SlotReadyCallback& slot)
    {
        Behaviour b = Succeed;
        {
            std::lock_guard<std::mutex> l(m);
            started.push_back(job.hash);
            if (auto it = behaviour.find(job.hash); it != behaviour.end()) {
                b = it->second;
            }
        }
        struct Finish {
            FakeBuilds* f;
            ~Finish()
            {
                std::lock_guard<std::mutex> l(f->m);
                ++f->finished;
                f->cv.notify_all();
            }
        } finish { this };

        ThumbnailAtlasBuilder::BuildResult result;
        if (b == Fail) {
            return result;
        }
        if (b == Throw) {
            throw std::runtime_error("decoder exploded");
        }
        const std::uint32_t flags = kx::atlasRotationBits(job.rotation90Step);
        auto prog = ThumbnailAtlas::allocateProgressive(
            80, 80, 2, 2, 3, { 0, 1000000, 2000000 }, 1000000, flags, kx::kAtlasOpaqueBlack);
        progressive(std::shared_ptr<ThumbnailAtlas>(std::move(prog)));
        QImage first(80, 80, QImage::Format_ARGB32_Premultiplied);
        first.fill(qRgb(200, 10, 10));
        hero(first);
        if (b == BlockUntilCancel || b == BlockIgnoringCancel) {
            std::unique_lock<std::mutex> l(m);
            // The cancel flag is the registry's: poll it, since nobody signals this condition for it.
            while (!released && !(b == BlockUntilCancel && cancel->load())) {
                cv.wait_for(l, std::chrono::milliseconds(5));
            }
            if (cancel->load()) {
                return result;
            }
        }
        for (std::uint32_t s = 0; s < 3; ++s) {
            slot(s, first);
        }
        result.atlas = kx::test::makeAtlas(80, 80, 2, 2, 3, 1000000, flags, 5);
        result.mode = job.mode;
        if (b != SucceedWithoutSidecar && !ThumbnailAtlasBuilder::writeSidecar(*result.atlas, sidecar)) {
            result.atlas.reset();
        }
        return result;
    }
};

class AtlasRegistryTest : public ::testing::Test {
protected:
    // Declared first: it outlives every registry of a test, so workers never log into a capture
    // that is being torn down.
    kx::test::LogCapture log;
    std::shared_ptr<FakeBuilds> fake = std::make_shared<FakeBuilds>();
    kx::test::TempDir dir;

    std::unique_ptr<Registry> make(unsigned hardwareThreads = 8)
    {
        return std::make_unique<Registry>(Registry::Options { fake->function(), hardwareThreads });
    }
    fs::path atlasDir() const { return dir.path() / "Asset" / "_thumbs"; }
    void ensure(Registry& r, const QString& hash, std::int64_t start = 0, int rotation = 0)
    {
        r.ensureBuilt(hash, "/media/" + hash + ".mp4", atlasDir(), 1, 0, start, rotation);
    }
    void TearDown() override
    {
        fake->release();
        // Workers that were detached may still be finishing a scripted build.
        waitUntil([&] { return fake->finishedCount() >= fake->startedCount(); }, 5000);
        // A detached worker logs its last lines just after its build step returns.
        QThread::msleep(100);
    }
};

TEST(AtlasRegistryPool, SizeLeavesTwoThreadsFreeAndStopsAtThree)
{
    const int expected[] = { 1, 1, 1, 1, 2, 3, 3, 3, 3 };
    for (unsigned c = 0; c <= 8; ++c) {
        EXPECT_EQ(Registry::poolSizeFor(c), expected[c]) << c << " hardware threads";
    }
    EXPECT_EQ(Registry::poolSizeFor(64), 3);
}

TEST_F(AtlasRegistryTest, PoolStartsWithTheRegistry)
{
    auto r = make(4);
    EXPECT_EQ(r->workerCount(), 2);
    EXPECT_EQ(r->generation(), 1u);
    EXPECT_EQ(Registry::sidecarPathFor(atlasDir(), "abc"), atlasDir() / "abc.atlas");
}

TEST_F(AtlasRegistryTest, SuccessfulBuildGoesReadyWithItsSignalsInOrder)
{
    auto r = make();
    kx::test::RegistryRelay relay(r.get());
    QSignalSpy ready(&relay, &kx::test::RegistryRelay::atlasReady);
    ensure(*r, "h1");
    EXPECT_EQ(r->stateFor("h1"), Registry::Building);
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    EXPECT_EQ(ready.at(0).at(0).toString(), "h1");
    EXPECT_EQ(relay.eventsFor("h1"),
        (QStringList { "state:h1:1", "progressive:h1", "hero:h1", "slot:h1:0", "slot:h1:1", "slot:h1:2", "state:h1:2",
            "ready:h1" }));
    EXPECT_EQ(r->stateFor("h1"), Registry::Ready);
    EXPECT_EQ(r->atlasStateOf("h1"), 2);
    EXPECT_TRUE(r->isReady("h1"));
    const auto atlas = r->atlasFor("h1");
    ASSERT_TRUE(atlas);
    EXPECT_TRUE(atlas->isMapped()); // the published atlas maps the sidecar, not the builder's buffer
    EXPECT_TRUE(fs::exists(atlasDir() / "h1.atlas"));
    EXPECT_EQ(r->heroFrameFor("h1").pixel(1, 1), qRgb(200, 10, 10));

    // Ready with the same rotation: nothing happens.
    const int before = relay.events.size();
    ensure(*r, "h1", 0, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(relay.events.size(), before);
    EXPECT_EQ(fake->startedCount(), 1);
}

TEST_F(AtlasRegistryTest, EmptyHashOrPathChangesNothing)
{
    auto r = make();
    r->ensureBuilt("", "/a.mp4", atlasDir(), 1, 0, 0, 0);
    r->ensureBuilt("h", "", atlasDir(), 1, 0, 0, 0);
    EXPECT_EQ(log.count("empty hash or path"), 2);
    EXPECT_EQ(r->stateFor("h"), Registry::Missing);
    EXPECT_TRUE(r->queuedHashes().empty());
}

TEST_F(AtlasRegistryTest, QueueRunsInTimelineOrderAndResumeRequestsARefresh)
{
    auto r = make(1);
    kx::test::RegistryRelay relay(r.get());
    QSignalSpy refresh(&relay, &kx::test::RegistryRelay::atlasRefreshRequested);
    r->setPaused(false); // not paused before: no refresh
    r->setPaused(true);
    EXPECT_TRUE(r->isPaused());
    ensure(*r, "late1", 5000000);
    ensure(*r, "early", 0);
    ensure(*r, "late2", 5000000);
    EXPECT_EQ(r->queuedHashes(), (std::vector<QString> { "early", "late1", "late2" }));
    QCoreApplication::processEvents();
    EXPECT_EQ(fake->startedCount(), 0); // paused: idle workers stay idle
    r->setPaused(false);
    ASSERT_TRUE(waitUntil([&] { return r->isReady("late2"); }));
    EXPECT_EQ(fake->started, (std::vector<QString> { "early", "late1", "late2" }));
    ASSERT_TRUE(waitUntil([&] { return refresh.count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(refresh.count(), 1);
}

TEST_F(AtlasRegistryTest, SecondRequestForABuildingHashIsANoOp)
{
    fake->set("b", FakeBuilds::BlockIgnoringCancel);
    auto r = make();
    ensure(*r, "b", 0, 0);
    ensure(*r, "b", 0, 1);
    ASSERT_TRUE(waitUntil([&] { return fake->startedCount() == 1; }));
    EXPECT_TRUE(r->queuedHashes().empty());
    fake->release();
    ASSERT_TRUE(waitUntil([&] { return r->isReady("b"); }));
    EXPECT_EQ(fake->startedCount(), 1);
}

TEST_F(AtlasRegistryTest, ReadyAtlasOfAnotherRotationIsRebuiltWithoutItsHero)
{
    auto r = make();
    ensure(*r, "rot", 0, 3);
    ASSERT_TRUE(waitUntil([&] { return r->isReady("rot"); }));
    ensure(*r, "rot", 0, -1); // same step
    EXPECT_EQ(r->stateFor("rot"), Registry::Ready);
    fake->set("rot", FakeBuilds::BlockIgnoringCancel);
    ensure(*r, "rot", 0, 1);
    EXPECT_TRUE(log.contains("Ready atlas rotation step 3 != expected 1 for hash=rot -- rebuilding"));
    EXPECT_EQ(r->stateFor("rot"), Registry::Building);
    fake->release();
    ASSERT_TRUE(waitUntil([&] { return r->isReady("rot"); }));
    EXPECT_EQ(r->atlasFor("rot")->rotationStep(), 1);
}

TEST_F(AtlasRegistryTest, ReadyRotationCheckDropsTheHeroBeforeRebuilding)
{
    fake->set("hr", FakeBuilds::Succeed);
    auto r = make(1);
    ensure(*r, "hr", 0, 0);
    ASSERT_TRUE(waitUntil([&] { return r->isReady("hr"); }));
    ASSERT_FALSE(r->heroFrameFor("hr").isNull());
    r->setPaused(true);
    ensure(*r, "hr", 0, 2);
    EXPECT_TRUE(r->heroFrameFor("hr").isNull());
    EXPECT_FALSE(r->atlasFor("hr"));
    r->setPaused(false);
}

TEST_F(AtlasRegistryTest, InvalidateDuringABuildDropsItsResult)
{
    fake->set("inv", FakeBuilds::BlockUntilCancel);
    auto r = make(1);
    kx::test::RegistryRelay relay(r.get());
    r->setPaused(true);
    ensure(*r, "inv");
    ensure(*r, "other", 10);
    r->setPaused(false);
    ASSERT_TRUE(waitUntil([&] { return fake->startedCount() == 1; }));
    // Invalidate it while it builds; the queued duplicate from a second request must go too.
    r->invalidate("inv");
    EXPECT_EQ(r->stateFor("inv"), Registry::Missing);
    EXPECT_FALSE(r->atlasFor("inv"));
    EXPECT_TRUE(r->heroFrameFor("inv").isNull());
    ASSERT_TRUE(waitUntil([&] { return r->isReady("other"); }));
    EXPECT_TRUE(log.contains("build cancelled for hash=inv"));
    QCoreApplication::processEvents();
    const QStringList events = relay.eventsFor("inv");
    EXPECT_TRUE(events.contains("state:inv:0"));
    EXPECT_FALSE(events.contains("ready:inv"));
    EXPECT_FALSE(events.contains("broken:inv"));
    EXPECT_FALSE(events.contains("state:inv:2"));
    EXPECT_EQ(r->stateFor("inv"), Registry::Missing);
}

TEST_F(AtlasRegistryTest, InvalidateRemovesQueuedJobsAndAlwaysSignalsMissing)
{
    auto r = make(1);
    kx::test::RegistryRelay relay(r.get());
    QSignalSpy states(&relay, &kx::test::RegistryRelay::atlasStateChanged);
    r->setPaused(true);
    ensure(*r, "q1");
    ensure(*r, "q2");
    r->invalidate("q1");
    EXPECT_EQ(r->queuedHashes(), (std::vector<QString> { "q2" }));
    r->invalidate("never-seen");
    r->invalidate("");
    QCoreApplication::processEvents();
    ASSERT_EQ(states.count(), 4);
    EXPECT_EQ(states.at(3).at(0).toString(), "never-seen");
    EXPECT_EQ(states.at(3).at(1).toInt(), 0);
    r->setPaused(false);
}

TEST_F(AtlasRegistryTest, FailuresEndBrokenAndARetryRebuilds)
{
    fake->set("f", FakeBuilds::Fail);
    fake->set("t", FakeBuilds::Throw);
    fake->set("m", FakeBuilds::SucceedWithoutSidecar);
    auto r = make(1);
    kx::test::RegistryRelay relay(r.get());
    ensure(*r, "f");
    ensure(*r, "t");
    ensure(*r, "m");
    ensure(*r, "after");
    ASSERT_TRUE(waitUntil([&] { return r->isReady("after"); })); // the worker went on after the throw
    EXPECT_EQ(r->stateFor("f"), Registry::Broken);
    EXPECT_EQ(r->stateFor("t"), Registry::Broken);
    EXPECT_EQ(r->stateFor("m"), Registry::Broken);
    EXPECT_TRUE(log.contains("transition: Building->Broken hash=f reason=builder-returned-null"));
    EXPECT_TRUE(log.contains("build threw for hash=t: decoder exploded"));
    EXPECT_TRUE(log.contains("transition: Building->Broken hash=t reason=exception"));
    EXPECT_TRUE(log.contains("transition: Building->Broken hash=m reason=post-build-mmap-failed"));
    EXPECT_FALSE(r->atlasFor("f"));
    EXPECT_TRUE(r->heroFrameFor("t").isNull());
    QCoreApplication::processEvents();
    const QStringList f = relay.eventsFor("f");
    EXPECT_EQ(f.mid(f.size() - 2), (QStringList { "state:f:3", "broken:f" }));

    fake->set("f", FakeBuilds::Succeed);
    ensure(*r, "f");
    EXPECT_EQ(r->stateFor("f"), Registry::Building);
    ASSERT_TRUE(waitUntil([&] { return r->isReady("f"); }));
}

TEST_F(AtlasRegistryTest, RekeyMovesAReadyEntry)
{
    auto r = make(1);
    kx::test::RegistryRelay relay(r.get());
    ensure(*r, "prov");
    ASSERT_TRUE(waitUntil([&] { return r->isReady("prov"); }));
    const auto atlas = r->atlasFor("prov");
    const QImage hero = r->heroFrameFor("prov");

    r->rekey("prov", "prov", atlasDir()); // equal keys: nothing
    r->rekey("", "x", atlasDir());
    EXPECT_EQ(log.count("rekey"), 0);

    fake->set("content", FakeBuilds::Fail);
    ensure(*r, "content");
    ASSERT_TRUE(waitUntil([&] { return relay.events.contains("broken:content"); }));
    relay.events.clear();
    r->rekey("prov", "content", atlasDir());
    EXPECT_TRUE(log.contains("clearing stale newKey=content entry (state=Broken) before rekey"));
    EXPECT_EQ(r->stateFor("prov"), Registry::Missing);
    EXPECT_EQ(r->stateFor("content"), Registry::Ready);
    EXPECT_EQ(r->atlasFor("content"), atlas);
    EXPECT_EQ(r->heroFrameFor("content"), hero);
    EXPECT_FALSE(r->atlasFor("prov"));
    QCoreApplication::processEvents();
    EXPECT_EQ(relay.events, (QStringList { "state:prov:0", "state:content:2", "ready:content" }));
    EXPECT_TRUE(fs::exists(atlasDir() / "prov.atlas")); // the file keeps its name

    // From a key that is not Ready, or onto a live entry: refused, nothing emitted.
    fake->set("busy", FakeBuilds::BlockIgnoringCancel);
    ensure(*r, "busy");
    relay.events.clear();
    r->rekey("busy", "elsewhere", atlasDir());
    EXPECT_TRUE(log.contains("refusing -- oldKey=busy is not Ready (state=Building)"));
    r->rekey("missing", "elsewhere", atlasDir());
    EXPECT_TRUE(log.contains("refusing -- oldKey=missing is not Ready (state=Missing)"));
    r->rekey("content", "busy", atlasDir());
    EXPECT_TRUE(log.contains("refusing -- newKey=busy already has a live entry (state=Building)"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(relay.events.filter("elsewhere").isEmpty());
    EXPECT_EQ(r->stateFor("content"), Registry::Ready);
    fake->release();
}

TEST_F(AtlasRegistryTest, ShutdownDetachesAStuckWorkerAndAPoolCanStartAgain)
{
    fake->set("stuck", FakeBuilds::BlockIgnoringCancel);
    auto r = make(1);
    ensure(*r, "stuck");
    ASSERT_TRUE(waitUntil([&] { return fake->startedCount() == 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    r->shutdown();
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::seconds(3)); // bounded: the stuck build is not waited for
    EXPECT_TRUE(log.contains("shutdown: worker 0 did not observe cancel within the shared 500 ms budget"));
    EXPECT_TRUE(log.contains("shutdown complete"));
    EXPECT_EQ(r->stateFor("stuck"), Registry::Missing);
    EXPECT_EQ(r->workerCount(), 0);

    const int completes = log.count("shutdown complete");
    r->shutdown(); // a second shutdown returns at once
    EXPECT_EQ(log.count("shutdown complete"), completes);

    // Loading the same hash from disk in the new pool must survive the old worker's late exit.
    auto seed = kx::test::makeAtlas(80, 80, 2, 2, 3);
    ASSERT_TRUE(ThumbnailAtlasBuilder::writeSidecar(*seed, atlasDir() / "stuck.atlas"));
    ensure(*r, "fresh");
    EXPECT_EQ(r->generation(), 2u);
    ASSERT_TRUE(waitUntil([&] { return r->isReady("fresh"); }));
    ASSERT_TRUE(r->tryLoadFromDisk("stuck", atlasDir(), 0, 0));
    fake->release(); // the detached worker now finishes its old build
    ASSERT_TRUE(waitUntil([&] { return fake->finishedCount() == 2; }));
    QThread::msleep(50);
    EXPECT_EQ(r->stateFor("stuck"), Registry::Ready);
    ASSERT_TRUE(r->atlasFor("stuck"));
}

TEST_F(AtlasRegistryTest, DestroyingTheRegistryWhileAWorkerIsStuckIsSafe)
{
    fake->set("s", FakeBuilds::BlockIgnoringCancel);
    {
        auto r = make(1);
        kx::test::RegistryRelay relay(r.get());
        ensure(*r, "s");
        ASSERT_TRUE(waitUntil([&] { return fake->startedCount() == 1; }));
    }
    fake->release(); // the detached worker publishes into a registry that no longer exists
    ASSERT_TRUE(waitUntil([&] { return fake->finishedCount() == 1; }));
    QThread::msleep(50);
}

TEST_F(AtlasRegistryTest, ShutdownCancelsRunningBuildsThatListen)
{
    fake->set("c", FakeBuilds::BlockUntilCancel);
    auto r = make(1);
    ensure(*r, "c");
    ASSERT_TRUE(waitUntil([&] { return fake->startedCount() == 1; }));
    r->shutdown();
    EXPECT_TRUE(log.contains("shutdown: worker 0 joined cleanly"));
    EXPECT_FALSE(log.contains("detaching thread"));
}

// Staleness of a sidecar against the source it should serve.
struct StaleCase {
    const char* name;
    std::vector<std::int64_t> anchors;
    std::int64_t anchorUs;
    std::uint32_t flags;
    std::int64_t durationUs;
    bool stale;
};

class AtlasRegistryStaleness : public ::testing::TestWithParam<StaleCase> { };

TEST_P(AtlasRegistryStaleness, Follows)
{
    const auto& c = GetParam();
    const auto count = static_cast<std::uint32_t>(c.anchors.size());
    std::uint32_t side = 1;
    while (side * side < count) {
        ++side;
    }
    auto atlas = ThumbnailAtlas::fromInMemory(2, 2, side, side, count, c.anchors,
        std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 16u), c.anchorUs, c.flags);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(Registry::isStaleSidecar(*atlas, c.durationUs, "h"), c.stale);
}

std::vector<std::int64_t> steps(std::int64_t step, int n, std::int64_t from = 0)
{
    std::vector<std::int64_t> v;
    for (int i = 0; i < n; ++i) {
        v.push_back(from + i * step);
    }
    return v;
}

std::vector<std::int64_t> withOneGap()
{
    // Every second of a 60 s source, except one gap of 1.6 s.
    std::vector<std::int64_t> v = steps(1000000, 30);
    for (std::int64_t t = 30600000; t < 60000000; t += 1000000) {
        v.push_back(t);
    }
    return v;
}

constexpr std::uint32_t kSparse = 0x11;

INSTANTIATE_TEST_SUITE_P(Cases, AtlasRegistryStaleness,
    ::testing::Values(StaleCase { "DenseCoversDuration", steps(1000000, 10), 1000000, 0, 11000000, false },
        StaleCase { "DenseOneMicrosecondShort", steps(1000000, 10), 1000000, 0, 11000001, true },
        StaleCase { "DenseUnknownDuration", steps(1000000, 10), 1000000, 0, 0, false },
        StaleCase { "SparseWithOneWideGap", withOneGap(), 1000000, kSparse, 60000000, true },
        StaleCase { "SparseWideGapKeptAsCoarse", withOneGap(), 1000000, kSparse | 0x08, 60000000, false },
        StaleCase { "SparseWithinLimit", steps(1000000, 60), 1000000, kSparse, 60000000, false },
        StaleCase { "SparseTwoHoursThirtySecondLimit", steps(30000000, 240), 30000000, kSparse, 7200000000, false },
        StaleCase { "SparseTwoHoursGapAboveLimit", steps(30000001, 240), 30000000, kSparse, 7200000000, true },
        StaleCase { "SparseWithoutDecodedTimes", steps(1000000, 10), 1000000, 0x01, 0, true },
        StaleCase { "SparseUnknownDuration", steps(1000000, 3), 1000000, kSparse, 0, false }),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

TEST_F(AtlasRegistryTest, SidecarsFromDiskAreAcceptedOnlyWhileTheyFit)
{
    auto r = make(1);
    kx::test::RegistryRelay relay(r.get());
    EXPECT_FALSE(r->tryLoadFromDisk("none", atlasDir(), 0, 0));
    EXPECT_TRUE(log.contains("tryLoadFromDisk: sidecar missing hash=none"));
    EXPECT_FALSE(r->tryLoadFromDisk("", atlasDir(), 0, 0));

    // Truncated: rejected and deleted, state unchanged.
    fs::create_directories(atlasDir());
    kx::test::writeFile(atlasDir() / "trunc.atlas", kx::test::RawSidecar {}.bytes().substr(0, 70));
    EXPECT_FALSE(r->tryLoadFromDisk("trunc", atlasDir(), 0, 0));
    EXPECT_FALSE(fs::exists(atlasDir() / "trunc.atlas"));
    EXPECT_EQ(r->stateFor("trunc"), Registry::Missing);

    // Another rotation, or a source that grew: rejected but left for the rebuild to overwrite.
    auto rotated = kx::test::makeAtlas(80, 80, 2, 2, 3, 1000000, kx::atlasRotationBits(1));
    ASSERT_TRUE(ThumbnailAtlasBuilder::writeSidecar(*rotated, atlasDir() / "rot.atlas"));
    EXPECT_FALSE(r->tryLoadFromDisk("rot", atlasDir(), 0, 0));
    EXPECT_TRUE(log.contains("sidecar rotation step 1 != expected 0 for hash=rot"));
    EXPECT_TRUE(r->tryLoadFromDisk("rot", atlasDir(), 0, 5));
    EXPECT_FALSE(r->tryLoadFromDisk("rot", atlasDir(), 60000000, 1)); // 3 slots cannot cover a minute
    EXPECT_TRUE(fs::exists(atlasDir() / "rot.atlas"));

    // Accepted: Ready, slot 0 becomes the hero, signals in order.
    auto good = kx::test::makeAtlas(80, 80, 2, 2, 3, 1000000, 0, 3);
    ASSERT_TRUE(ThumbnailAtlasBuilder::writeSidecar(*good, atlasDir() / "good.atlas"));
    relay.events.clear();
    ASSERT_TRUE(r->tryLoadFromDisk("good", atlasDir(), 3500000, 4));
    EXPECT_EQ(r->stateFor("good"), Registry::Ready);
    EXPECT_EQ(r->heroFrameFor("good"), good->image().copy(0, 0, 80, 80));
    EXPECT_TRUE(log.contains("found sidecar hash=good -> Ready (was Missing) heroSeeded=true"));
    QCoreApplication::processEvents();
    EXPECT_EQ(relay.events, (QStringList { "state:good:2", "ready:good", "hero:good" }));

    // A stored hero is kept, but the cut one is still announced.
    ensure(*r, "kept");
    ASSERT_TRUE(waitUntil([&] { return r->isReady("kept"); }));
    const QImage builtHero = r->heroFrameFor("kept");
    ASSERT_TRUE(ThumbnailAtlasBuilder::writeSidecar(*good, atlasDir() / "kept.atlas"));
    relay.events.clear();
    ASSERT_TRUE(r->tryLoadFromDisk("kept", atlasDir(), 0, 0));
    EXPECT_EQ(r->heroFrameFor("kept"), builtHero);
    QCoreApplication::processEvents();
    EXPECT_TRUE(relay.events.contains("hero:kept"));
}

} // namespace

// The reverse manager with scripted bakes: queueing, the rename into place, the index across
// restarts, retries, cancellation (queued and running), stop, and one real bake end to end.
#include "reverse/ReverseManager.h"
#include "platform/thread/ThreadPriority.h"
#include "reverse/ReverseIndex.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace kx::reverse {
namespace {

namespace fs = std::filesystem;

struct Event {
    std::string kind;
    std::string hash;
    ReverseEntry entry;
    ReverseResult result = ReverseResult::Ok;
    std::thread::id thread;
    int nice = 0;
};

class Recorder {
public:
    void attach(ReverseManager& m)
    {
        m.setOnStarted(
            [this](const std::string& h, const ReverseEntry& e) { add("started", h, e, ReverseResult::Ok); });
        m.setOnReady([this](const std::string& h, const ReverseEntry& e) { add("ready", h, e, ReverseResult::Ok); });
        m.setOnFailed([this](const std::string& h, const ReverseEntry& e, ReverseResult r) { add("failed", h, e, r); });
        m.setOnProgress([this](const std::string& h, const ReverseEncodeProgress&) { add("progress", h, {}, {}); });
    }
    int count(const std::string& kind, const std::string& hash = {}) const
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& e : events_)
            n += e.kind == kind && (hash.empty() || e.hash == hash);
        return n;
    }
    bool waitFor(const std::string& kind, const std::string& hash, int n = 1) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            int c = 0;
            for (const auto& e : events_)
                c += e.kind == kind && (hash.empty() || e.hash == hash);
            return c >= n;
        });
    }
    std::vector<Event> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void add(const char* kind, const std::string& h, const ReverseEntry& e, ReverseResult r)
    {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({ kind, h, e, r, std::this_thread::get_id(), platform::currentThreadNiceValue() });
        }
        changed_.notify_all();
    }
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

// A bake that follows a script: Ok (writes a few bytes), a failure, or waiting for cancellation.
struct Script {
    std::vector<ReverseResult> results; // the last one repeats; Cancelled means "block until cancelled"
    std::mutex mutex;
    std::condition_variable changed;
    int runs = 0;
    bool blocked = false;

    ReverseManager::JobFactory factory();
    int jobsRun()
    {
        std::lock_guard lock(mutex);
        return runs;
    }
    bool waitBlocked()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return blocked; });
    }
};

class ScriptedBake : public ReverseEncodeJob {
public:
    ScriptedBake(Script& s, ReverseResult r)
        : script_(s)
        , result_(r)
    {
    }
    ReverseResult run(const ReverseEncodeInput&, const ReverseEncodeOutput& out, const ProgressFn& progress,
        const CancelFn& isCancelled, std::int64_t* duration) override
    {
        if (duration)
            *duration = 4000000;
        if (result_ == ReverseResult::Cancelled) {
            {
                std::lock_guard lock(script_.mutex);
                script_.blocked = true;
            }
            script_.changed.notify_all();
            while (!(isCancelled && isCancelled()))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return ReverseResult::Cancelled;
        }
        if (result_ != ReverseResult::Ok)
            return result_;
        test::writeFile(out.outputPath + ".tmp", "reversed");
        if (progress)
            progress(ReverseEncodeProgress { 4000000, 4000000, 100, 100 });
        return ReverseResult::Ok;
    }

private:
    Script& script_;
    ReverseResult result_;
};

ReverseManager::JobFactory Script::factory()
{
    return [this]() -> std::unique_ptr<ReverseEncodeJob> {
        std::lock_guard lock(mutex);
        const ReverseResult r = results.at(std::min<std::size_t>(runs, results.size() - 1));
        ++runs;
        return std::make_unique<ScriptedBake>(*this, r);
    };
}

class ReverseManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : { "a.mp4", "b.mp4", "c.mp4" }) {
            test::writeFile(dir / name, std::string("clip ") + name);
            sources.push_back((dir / name).string());
        }
        base = dir / "Project" / "Reversed";
    }

    std::string outputOf(const std::string& hash) const { return (base / (hash + ".mp4")).string(); }

    test::TempDir dir { "kx-reverse-manager" };
    std::vector<std::string> sources;
    fs::path base;
};

TEST_F(ReverseManagerTest, BakesRenamesAndSurvivesARestart)
{
    Script script { { ReverseResult::Ok } };
    Recorder rec;
    std::string hash;
    {
        ReverseManager m;
        m.setJobFactory(script.factory());
        rec.attach(m);
        ASSERT_TRUE(m.start(base));
        hash = m.enqueue(sources[0]);
        ASSERT_EQ(hash.size(), 16u);
        ASSERT_TRUE(rec.waitFor("ready", hash));
        EXPECT_EQ(test::readFile(outputOf(hash)), "reversed");
        EXPECT_FALSE(fs::exists(outputOf(hash) + ".tmp"));
        const auto e = m.lookupByOriginalPath(sources[0]);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->status, ReverseStatus::Ready);
        EXPECT_EQ(e->sourceDurationUs, 4000000);
        EXPECT_EQ(rec.count("progress", hash), 1);
        // onStarted once from enqueue (caller's thread) and once when the bake begins (worker).
        const auto events = rec.events();
        ASSERT_EQ(rec.count("started", hash), 2);
        int workerEvents = 0;
        for (const auto& ev : events) {
            if (ev.thread != std::this_thread::get_id()) {
                ++workerEvents;
                EXPECT_GE(ev.nice, 10) << ev.kind << " on the low-priority worker";
            }
        }
        EXPECT_EQ(workerEvents, 3); // started, progress, ready
    }
    ReverseIndex onDisk;
    onDisk.loadFromDisk(base);
    EXPECT_EQ(onDisk.lookup(hash)->status, ReverseStatus::Ready);

    Script none { { ReverseResult::EncodeFailed } };
    Recorder rec2;
    ReverseManager m;
    m.setJobFactory(none.factory());
    rec2.attach(m);
    ASSERT_TRUE(m.start(base));
    EXPECT_EQ(m.enqueue(sources[0]), hash);
    EXPECT_EQ(rec2.count("ready", hash), 1);
    EXPECT_EQ(none.jobsRun(), 0);
}

TEST_F(ReverseManagerTest, MissingOutputAtLoadIsBakedAgain)
{
    Script script { { ReverseResult::Ok } };
    Recorder rec;
    ReverseManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    const std::string hash = m.enqueue(sources[0]);
    ASSERT_TRUE(rec.waitFor("ready", hash));
    m.stop();
    fs::remove(outputOf(hash));
    ASSERT_TRUE(m.start(base));
    EXPECT_EQ(m.lookup(hash)->status, ReverseStatus::Stale);
    EXPECT_EQ(m.enqueue(sources[0]), hash);
    ASSERT_TRUE(rec.waitFor("ready", hash, 2));
    EXPECT_EQ(script.jobsRun(), 2);
}

TEST_F(ReverseManagerTest, RetriesThenGivesUpAndAFailedSourceStartsOver)
{
    Script script { { ReverseResult::EncodeFailed, ReverseResult::MuxerInitFailed, ReverseResult::NoVideoStream,
        ReverseResult::Ok } };
    Recorder rec;
    ReverseManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    const std::string hash = m.enqueue(sources[0]);
    ASSERT_TRUE(rec.waitFor("failed", hash));
    EXPECT_EQ(rec.events().back().result, ReverseResult::NoVideoStream);
    EXPECT_EQ(rec.events().back().entry.status, ReverseStatus::Failed);
    EXPECT_EQ(rec.events().back().entry.failureCount, 3);
    EXPECT_EQ(script.jobsRun(), 3);

    // Enqueuing a Failed source starts over with a fresh entry.
    EXPECT_EQ(m.enqueue(sources[0]), hash);
    ASSERT_TRUE(rec.waitFor("ready", hash));
    EXPECT_EQ(m.lookup(hash)->failureCount, 0);
    EXPECT_EQ(rec.count("failed"), 1);
}

TEST_F(ReverseManagerTest, CancelQueuedAndRunningBakes)
{
    Script script { { ReverseResult::Cancelled } };
    Recorder rec;
    ReverseManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    const std::string running = m.enqueue(sources[0]);
    ASSERT_TRUE(script.waitBlocked());
    const std::string queued = m.enqueue(sources[1]);
    EXPECT_EQ(m.enqueue(sources[1]), queued);
    EXPECT_EQ(rec.count("started", queued), 1) << "a second enqueue while queued adds nothing";

    EXPECT_TRUE(m.cancel(queued));
    ASSERT_EQ(rec.count("failed", queued), 1) << "reported at once on the caller's thread";
    EXPECT_EQ(rec.events().back().result, ReverseResult::Cancelled);
    EXPECT_EQ(rec.events().back().thread, std::this_thread::get_id());
    EXPECT_FALSE(m.lookup(queued).has_value());

    EXPECT_FALSE(m.cancel("0000000000000000"));
    EXPECT_EQ(m.enqueue(sources[0]), running) << "the running bake is left alone";
    EXPECT_TRUE(m.cancel(running));
    ASSERT_TRUE(rec.waitFor("failed", running));
    EXPECT_FALSE(m.lookup(running).has_value());
    EXPECT_FALSE(fs::exists(outputOf(running)));
}

TEST_F(ReverseManagerTest, StopCancelsTheBakeAndKeepsTheQueueOnDisk)
{
    Script script { { ReverseResult::Cancelled, ReverseResult::Ok } };
    Recorder rec;
    ReverseManager m;
    m.setJobFactory(script.factory());
    rec.attach(m);
    ASSERT_TRUE(m.start(base));
    const std::string baking = m.enqueue(sources[0]);
    ASSERT_TRUE(script.waitBlocked());
    const std::string waiting = m.enqueue(sources[1]);
    m.stop();
    EXPECT_FALSE(m.isRunning());
    EXPECT_EQ(m.enqueue(sources[2]), "") << "after stop";
    ReverseIndex onDisk;
    onDisk.loadFromDisk(base);
    EXPECT_FALSE(onDisk.lookup(baking).has_value());
    EXPECT_EQ(onDisk.lookup(waiting)->status, ReverseStatus::Queued);

    ASSERT_TRUE(m.start(base));
    ASSERT_TRUE(rec.waitFor("ready", waiting));
}

TEST_F(ReverseManagerTest, RefusesWhatItCannotTake)
{
    ReverseManager m;
    EXPECT_EQ(m.enqueue(sources[0]), "");
    ASSERT_TRUE(m.start(base));
    EXPECT_TRUE(m.start(base));
    EXPECT_FALSE(m.start(dir / "elsewhere"));
    EXPECT_EQ(m.enqueue(dir.path().string()), "");
    EXPECT_EQ(m.enqueue((dir / "missing.mp4").string()), "");
    std::int64_t size = 1;
    std::int64_t mtime = 1;
    EXPECT_EQ(ReverseManager::statSource(dir.path().string(), &size, &mtime), -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(mtime, 0);
}

TEST(ReverseManagerEndToEnd, RealBakeOfAShortClip)
{
    test::ClipSpec spec;
    spec.durationSec = 0.6;
    const std::string source = test::makeClip(spec).string();
    test::TempDir dir("kx-reverse-e2e");
    ReverseManager m;
    Recorder rec;
    rec.attach(m);
    ASSERT_TRUE(m.start(dir / "Reversed"));
    const std::string hash = m.enqueue(source);
    ASSERT_TRUE(rec.waitFor("ready", hash));
    const auto e = m.lookup(hash);
    ASSERT_TRUE(e.has_value());
    const fs::path file = dir / "Reversed" / e->reversedRelPath;
    EXPECT_EQ(test::ffprobe(file, "v:0", "stream=codec_name,nb_frames"), "codec_name=h264\nnb_frames=15\n");
    EXPECT_NEAR(static_cast<double>(e->sourceDurationUs), 600000.0, 40000.0);
}

} // namespace
} // namespace kx::reverse

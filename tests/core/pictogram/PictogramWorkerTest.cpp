// The pictogram worker: one background thread, de-duplicated queue, dump files before the
// generator, empty results, pausing and stopping; and the whole road with the real generator.
#include "core/pictogram/PictogramWorker.h"
#include "core/pictogram/PictogramCache.h"
#include "core/pictogram/PictogramGenerator.h"

#include "core/pictogram/PictogramTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using kx::PictogramCache;
using kx::PictogramWorker;
using kx::test::LogCapture;
using kx::test::TempDir;

// Records ready calls and lets tests wait for them.
class ReadyLog {
public:
    void add(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        m_keys.push_back(key.toStdString());
        m_changed.notify_all();
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_keys.size() >= count; });
    }
    std::vector<std::string> keys()
    {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_keys;
};

// A generator that blocks until released and counts its calls per key.
class GateGenerator {
public:
    std::optional<std::vector<float>> operator()(const std::string& key)
    {
        std::unique_lock lock(m_mutex);
        ++m_calls[key];
        m_entered.notify_all();
        m_release.wait(lock, [&] { return m_open; });
        if (key.find("fail") != std::string::npos) {
            return std::nullopt;
        }
        return std::vector<float>(48, 0.25f);
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_release.notify_all();
    }
    bool waitEntered(const std::string& key)
    {
        std::unique_lock lock(m_mutex);
        return m_entered.wait_for(lock, 10s, [&] { return m_calls[key] > 0; });
    }
    int calls(const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        return m_calls[key];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_release;
    std::condition_variable m_entered;
    std::map<std::string, int> m_calls;
    bool m_open = false;
};

class PictogramWorkerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache = std::make_unique<PictogramCache>(1 << 20, QString::fromStdString(dir.path().string()));
        worker = std::make_unique<PictogramWorker>(cache.get());
        worker->setGenerator([this](const std::string& key) { return (*gate)(key); });
        worker->setReadyCallback([this](const QString& key) { ready.add(key); });
    }
    void TearDown() override
    {
        gate->open();
        worker.reset();
    }

    TempDir dir { "kx-pictoworker" };
    std::unique_ptr<PictogramCache> cache;
    std::unique_ptr<PictogramWorker> worker;
    std::shared_ptr<GateGenerator> gate = std::make_shared<GateGenerator>();
    ReadyLog ready;
};

TEST_F(PictogramWorkerFixture, KeyRequestedWhileInProgressIsProcessedOnce)
{
    worker->start();
    worker->enqueue("a");
    ASSERT_TRUE(gate->waitEntered("a"));
    worker->enqueue("a"); // in progress
    worker->enqueue("b");
    worker->enqueue("b"); // queued
    gate->open();
    ASSERT_TRUE(ready.waitFor(2));
    EXPECT_EQ(ready.keys(), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(gate->calls("a"), 1);
    EXPECT_EQ(gate->calls("b"), 1);
    EXPECT_EQ(cache->find("a"), std::vector<float>(48, 0.25f));

    // Present in memory: nothing is queued and nothing is announced.
    worker->enqueue("a");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ready.keys().size(), 2u);
    EXPECT_EQ(worker->pendingCount(), 0u);
}

TEST_F(PictogramWorkerFixture, DumpFileIsUsedBeforeTheGenerator)
{
    {
        PictogramCache earlier(1 << 20, QString::fromStdString(dir.path().string()));
        earlier.store("cached", std::vector<float>(10, 0.75f));
    }
    gate->open();
    worker->start();
    worker->enqueue("cached");
    ASSERT_TRUE(ready.waitFor(1));
    EXPECT_EQ(gate->calls("cached"), 0);
    EXPECT_EQ(cache->find("cached"), std::vector<float>(10, 0.75f));
}

TEST_F(PictogramWorkerFixture, FailedGenerationIsRememberedEmptyAndAnnouncedOnce)
{
    gate->open();
    LogCapture log;
    worker->start();
    worker->enqueue("fail.wav");
    ASSERT_TRUE(ready.waitFor(1));
    worker->stop();
    EXPECT_TRUE(log.contains("PictogramWorker: 'fail.wav' returned empty pictogram"));
    const auto found = cache->find("fail.wav");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
    EXPECT_FALSE(QFileInfo::exists(cache->dumpPathFor("fail.wav")));
    EXPECT_EQ(ready.keys().size(), 1u);
}

TEST_F(PictogramWorkerFixture, StopWaitsForTheCurrentKeyAndKeepsTheQueue)
{
    worker->start();
    worker->enqueue("slow");
    worker->enqueue("next");
    ASSERT_TRUE(gate->waitEntered("slow"));
    auto stopped = std::async(std::launch::async, [&] { worker->stop(); });
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout); // still decoding "slow"
    gate->open();
    stopped.get();
    EXPECT_EQ(ready.keys(), std::vector<std::string> { "slow" });
    EXPECT_EQ(gate->calls("next"), 0);

    worker->start();
    ASSERT_TRUE(ready.waitFor(2));
    EXPECT_EQ(ready.keys().back(), "next");
}

TEST_F(PictogramWorkerFixture, PauseHoldsTheNextKey)
{
    gate->open();
    worker->setPaused(true);
    worker->start();
    worker->enqueue("held");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(gate->calls("held"), 0);
    worker->setPaused(false);
    ASSERT_TRUE(ready.waitFor(1));
    EXPECT_EQ(gate->calls("held"), 1);
}

TEST(PictogramRoad, GeneratedOnceThenServedFromDumpsAfterRestart)
{
    TempDir dir("kx-pictoroad");
    const auto wav = dir / "tone.wav";
    kx::test::pictogram::writeWav(
        wav, 48000, 1, 48000, [](std::int64_t f, int) { return kx::test::pictogram::sine(f, 48000, 16384.0); });
    const QString folder = QString::fromStdString((dir / "cache").string());
    std::atomic<int> generated { 0 };
    auto install = [&](PictogramWorker& worker, PictogramCache& cache, ReadyLog& ready) {
        worker.setGenerator([&](const std::string& key) -> std::optional<std::vector<float>> {
            ++generated;
            auto result = kx::PictogramGenerator::generate(key);
            if (result.status != kx::PictogramGenerator::Ok || result.levels.empty()) {
                return std::nullopt;
            }
            cache.storeRawLevels(key, result.rawLevels);
            return result.levels;
        });
        worker.setReadyCallback([&](const QString& key) { ready.add(key); });
    };
    {
        PictogramCache cache(64 << 20, folder);
        PictogramWorker worker(&cache);
        ReadyLog ready;
        install(worker, cache, ready);
        worker.start();
        worker.enqueue(wav.string());
        ASSERT_TRUE(ready.waitFor(1));
        ASSERT_TRUE(cache.find(wav.string()));
        EXPECT_EQ(cache.find(wav.string())->size(), 480u);
    }
    EXPECT_EQ(generated.load(), 1);
    PictogramCache cache(64 << 20, folder);
    PictogramWorker worker(&cache);
    ReadyLog ready;
    install(worker, cache, ready);
    worker.start();
    worker.enqueue(wav.string());
    ASSERT_TRUE(ready.waitFor(1));
    EXPECT_EQ(generated.load(), 1); // served from the dump file
    ASSERT_TRUE(cache.find(wav.string()));
    EXPECT_EQ(cache.find(wav.string())->size(), 480u);
    const auto raw = cache.levelsFor(wav.string());
    ASSERT_TRUE(raw);
    EXPECT_NEAR((*raw)[240], 0.5f, 0.01f);
}

} // namespace

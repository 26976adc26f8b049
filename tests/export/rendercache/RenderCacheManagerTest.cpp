// Render cache bookkeeping: chunk addressing, build requests, dirty pages refusing stale chunks,
// the disabled manager, reset; and the tick policy as a table.

#include "export/RenderCacheManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

struct Request {
    std::int64_t chunk, start, end;
    std::uint64_t page;
    bool operator==(const Request&) const = default;
};

struct Fixture {
    RenderCacheManager manager { true };
    std::vector<Request> requests;
    Fixture()
    {
        manager.setBuildRequestFn([this](std::int64_t c, std::int64_t s, std::int64_t e, std::uint64_t p) {
            requests.push_back({ c, s, e, p });
        });
    }
};

TEST(RenderCacheManager, ChunkAddressingAndBuildRequests)
{
    struct Case {
        std::int64_t t;
        std::int64_t chunk;
    };
    for (const Case& c :
        { Case { 0, 0 }, Case { -5, 0 }, Case { 1999999, 0 }, Case { 2000000, 1 }, Case { 4500000, 2 } })
        EXPECT_EQ(RenderCacheManager::chunkOf(c.t), c.chunk) << c.t;

    Fixture f;
    EXPECT_EQ(f.manager.requestChunk(2000000), 1);
    EXPECT_EQ(f.requests, (std::vector<Request> { { 1, 2000000, 4000000, 1 } }));
    EXPECT_EQ(f.manager.lookupChunk(2500000).state, RenderCacheManager::kBuilding);
    // A chunk that is building or ready is not asked for again.
    f.manager.requestBuild(3999999, 0);
    EXPECT_EQ(f.requests.size(), 1u);
    ASSERT_TRUE(f.manager.acceptChunk(1, 1, "/cache/c1.mp4"));
    f.manager.requestChunk(2000000);
    EXPECT_EQ(f.requests.size(), 1u);
}

TEST(RenderCacheManager, LookupAndDirtyPages)
{
    Fixture f;
    f.manager.requestChunk(4000000);
    ASSERT_TRUE(f.manager.acceptChunk(2, 1, "/cache/c2.mp4"));
    const RenderCacheLookup hit = f.manager.lookupChunk(4500000);
    EXPECT_EQ(hit.state, RenderCacheManager::kReady);
    EXPECT_EQ(hit.chunk, 2);
    EXPECT_EQ(hit.localUs, 500000);
    EXPECT_EQ(hit.streamPath, "/cache/c2.mp4");
    EXPECT_EQ(f.manager.lookup(4500000, 0), std::optional<std::string>("/cache/c2.mp4"));
    EXPECT_EQ(f.manager.lookup(4500000, 7), std::nullopt) << "another page";

    // The page changes: every chunk reads absent, and a chunk finished for the old page is refused.
    f.manager.requestChunk(0);
    test::LogCapture log;
    spdlog::set_level(spdlog::level::debug);
    f.manager.markAllDirty();
    EXPECT_EQ(f.manager.page(), 2u);
    const RenderCacheLookup stale = f.manager.lookupChunk(4500000);
    EXPECT_EQ(stale.state, RenderCacheManager::kAbsent);
    EXPECT_TRUE(stale.streamPath.empty());
    EXPECT_FALSE(f.manager.acceptChunk(0, 1, "/cache/old.mp4"));
    f.manager.notifyChunkReady(0, 1, "/cache/old.mp4");
    EXPECT_EQ(f.manager.lookup(0, 0), std::nullopt);
    EXPECT_TRUE(log.contains("[RENDER-CACHE] markAllDirty -> page=2"));
    EXPECT_TRUE(log.contains("[RENDER-CACHE] notifyChunkReady chunk=0 page=1 dropped (stale; current page advanced)"));
    spdlog::set_level(spdlog::level::info);

    // Chunks of the new page are asked for again.
    f.manager.requestChunk(4000000);
    EXPECT_EQ(f.requests.back(), (Request { 2, 4000000, 6000000, 2 }));

    f.manager.reset();
    EXPECT_EQ(f.manager.page(), 1u);
    EXPECT_EQ(f.manager.lookupChunk(4000000).state, RenderCacheManager::kAbsent);
}

TEST(RenderCacheManager, DisabledManagerAsksForNothing)
{
    RenderCacheManager manager(false);
    int calls = 0;
    manager.setBuildRequestFn([&](std::int64_t, std::int64_t, std::int64_t, std::uint64_t) { ++calls; });
    EXPECT_EQ(manager.requestChunk(6100000), 3);
    EXPECT_EQ(calls, 0);
    manager.markAllDirty();
    EXPECT_EQ(manager.page(), 1u);
    // Finished chunks are still taken (the page matches).
    EXPECT_TRUE(manager.acceptChunk(3, 1, "/cache/c3.mp4"));
    EXPECT_EQ(manager.lookup(6100000, 0), std::optional<std::string>("/cache/c3.mp4"));
}

TEST(RenderCacheTickPolicy, Decisions)
{
    struct Case {
        bool heavy;
        std::int64_t idleMs;
        bool playing, editing, wasEditing;
        RenderCacheAction action;
    };
    const std::vector<Case> cases = {
        { true, 1999, false, false, false, RenderCacheAction::Idle },
        { true, 2000, false, false, false, RenderCacheAction::Build },
        { false, 100000, false, false, false, RenderCacheAction::Idle },
        { true, 100000, true, false, false, RenderCacheAction::Pause },
        { false, 0, true, false, false, RenderCacheAction::Pause },
        { true, 5000, false, true, false, RenderCacheAction::InvalidateAndPause },
        { true, 5000, false, true, true, RenderCacheAction::Pause },
    };
    for (const Case& c : cases)
        EXPECT_EQ(decideRenderCacheAction(c.heavy, c.idleMs, c.playing, c.editing, c.wasEditing), c.action)
            << c.heavy << " " << c.idleMs << " " << c.playing << " " << c.editing << " " << c.wasEditing;
    EXPECT_STREQ(renderCacheActionName(RenderCacheAction::Build), "Build");
    EXPECT_STREQ(renderCacheActionName(static_cast<RenderCacheAction>(9)), "Unknown");
}

} // namespace
} // namespace kx

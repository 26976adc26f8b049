#include "render/compositor/BodyFxInterfaces.h"
#include "render/compositor/BodyFxPrewarm.h"
#include "render/compositor/BodyFxTiming.h"

#include <gtest/gtest.h>

#include <thread>

namespace kx {
namespace {

TEST(BodyFxSeams, ProcessingSizeCapsTheLongerSide)
{
    struct Case {
        int w, h;
        BodyFxSize expected;
    };
    const Case cases[] = {
        { 3840, 2160, { 1920, 1080 } },
        { 1080, 1920, { 1080, 1920 } },
        { 1440, 1080, { 1440, 1080 } },
        { 4000, 3, { 1920, 1 } },
        { 1, 1, { 1, 1 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bodyFxProcessingSize(c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
}

TEST(BodyFxSeams, RegistryTicketsTakeAndComplete)
{
    BodyFxPrewarmRegistry& reg = BodyFxPrewarmRegistry::instance();
    std::vector<bool> results;
    const std::uint64_t a = reg.issue([&](bool ok) { results.push_back(ok); });
    const std::uint64_t b = reg.issue([&](bool ok) {
        // A callback may call back into the registry: it runs outside the lock.
        EXPECT_TRUE(BodyFxPrewarmRegistry::instance().take(a)); // withdraws a; no deadlock
        results.push_back(ok);
    });
    EXPECT_GE(a, 1u);
    EXPECT_EQ(b, a + 1);
    EXPECT_FALSE(reg.take(0));
    reg.complete(b, true);
    reg.complete(b, false); // already taken: nothing
    reg.complete(a, false); // withdrawn above: never called
    EXPECT_EQ(results, (std::vector<bool> { true }));
    const std::uint64_t c = reg.issue([&](bool ok) { results.push_back(ok); });
    reg.complete(c, false);
    EXPECT_EQ(results, (std::vector<bool> { true, false }));
}

TEST(BodyFxSeams, RingKeepsTheNewestAndReportsLostEntries)
{
    BodyFxRing<int, 4> ring;
    std::uint64_t cursor = ring.count();
    EXPECT_TRUE(ring.takeSince(cursor).empty());
    for (int i = 0; i < 3; ++i) {
        ring.push(i);
    }
    std::uint64_t lost = 99;
    EXPECT_EQ(ring.takeSince(cursor, &lost), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(cursor, 3u);
    for (int i = 3; i < 10; ++i) {
        ring.push(i);
    }
    EXPECT_EQ(ring.takeSince(cursor, &lost), (std::vector<int> { 6, 7, 8, 9 }));
    EXPECT_EQ(lost, 3u);
    EXPECT_EQ(cursor, 10u);
    EXPECT_TRUE(ring.takeSince(cursor).empty());
}

TEST(BodyFxSeams, PrewarmQueueListenersAndBaseline)
{
    BodyFxPrewarmQueue& q = BodyFxPrewarmQueue::instance();
    const int listeners = q.listeners();
    q.addListener(1);
    EXPECT_EQ(q.listeners(), listeners + 1);
    q.addListener(-1);
    BodyFxPrewarmRequest r;
    r.pack = "glow";
    r.ticket = 5;
    q.push(r);
    q.markProjectOpened();
    EXPECT_EQ(q.openBaseline(), q.count());
    std::uint64_t cursor = q.openBaseline();
    EXPECT_TRUE(q.takeSince(cursor).empty());
}

TEST(BodyFxSeams, FactoryMakesRenderersOnlyWhenInstalled)
{
    struct Fake : IBodyFxRenderer {
        BodyFxRole role;
        explicit Fake(BodyFxRole r)
            : role(r)
        {
        }
        bodyfx::BodyFxRenderOutput render(const bodyfx::BodyFxRenderInput&) override { return {}; }
        void evict(std::uint64_t) override { }
        void releaseGl() override { }
        void prewarm(const bodyfx::BodyFxPrewarmRequest&) override { }
    };
    setBodyFxRendererFactory({});
    EXPECT_EQ(makeBodyFxRenderer(BodyFxRole::Preview), nullptr);
    setBodyFxRendererFactory([](BodyFxRole role) { return std::make_unique<Fake>(role); });
    auto r = makeBodyFxRenderer(BodyFxRole::Preview);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(static_cast<Fake*>(r.get())->role, BodyFxRole::Preview);
    setBodyFxRendererFactory({});
}

TEST(BodyFxSeams, TimingBuckets)
{
    bodyfx::tmpdbg::flush();
    bodyfx::tmpdbg::add("x", 2.0);
    bodyfx::tmpdbg::add("x", 4.0);
    {
        bodyfx::tmpdbg::Scope s("scoped");
    }
    const auto b = bodyfx::tmpdbg::bucket("x");
    EXPECT_EQ(b.count, 2);
    EXPECT_DOUBLE_EQ(b.sum, 6.0);
    EXPECT_DOUBLE_EQ(b.max, 4.0);
    EXPECT_EQ(bodyfx::tmpdbg::bucket("scoped").count, 1);
    bodyfx::tmpdbg::flush();
    EXPECT_EQ(bodyfx::tmpdbg::bucket("x").count, 0);
}

} // namespace
} // namespace kx

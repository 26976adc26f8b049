// The plate pool on a real GL context: plate sizes under the edge cap, eager and lazy allocation,
// keyed reuse, exhaustion, an incomplete framebuffer, and plates that really render.
#include "render/compositor/PlatePool.h"
#include "support/EglContext.h"
#include "support/LogCapture.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using kx::PlatePool;
using kx::PlateSlot;

class PlatePoolGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "2", 0); // keep parallel test runs from oversubscribing llvmpipe
        std::string error;
        m_ctx = kx::test::EglContext::create(&error);
        if (!m_ctx)
            GTEST_SKIP() << "no EGL context: " << error;
    }
    std::unique_ptr<kx::test::EglContext> m_ctx;
};

struct InitCase {
    int w, h;
    int rc, pw, ph;
    bool infoLine;
};

TEST_F(PlatePoolGl, InitPlateSizes)
{
    const InitCase cases[] = {
        { 5000, 3000, 0, 4096, 2458, true },
        { 1919, 1081, 0, 1919, 1081, false },
        { 8192, 2, 0, 4096, 2, true },
        { 0, 720, -1, 0, 0, false },
        { 1280, -5, -1, 0, 0, false },
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        kx::test::LogCapture log;
        PlatePool pool;
        EXPECT_EQ(pool.init(c.w, c.h), c.rc);
        EXPECT_EQ(pool.plateWidth(), c.pw);
        EXPECT_EQ(pool.plateHeight(), c.ph);
        EXPECT_EQ(log.contains("-> plate allocation"), c.infoLine) << log.dump();
        if (c.infoLine)
            EXPECT_TRUE(log.contains("(kMaxEdge=4096)"));
        if (c.rc == 0) {
            for (int i = 0; i < PlatePool::kSlotCount; ++i) {
                const PlateSlot& s = pool.slot(i);
                EXPECT_TRUE(s.allocated);
                EXPECT_NE(s.fbo, 0u);
                EXPECT_NE(s.texture, 0u);
                EXPECT_EQ(s.width, c.pw);
                EXPECT_EQ(s.height, c.ph);
            }
        }
    }
}

TEST_F(PlatePoolGl, AcquireExhaustionAndKeyedReuse)
{
    PlatePool pool;
    PlateSlot* out = reinterpret_cast<PlateSlot*>(0x1);
    EXPECT_EQ(pool.acquire(&out), -1) << "uninitialised pool";
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(pool.init(64, 36), 0);

    std::vector<PlateSlot*> taken;
    for (int i = 0; i < PlatePool::kSlotCount; ++i) {
        PlateSlot* s = nullptr;
        EXPECT_EQ(pool.acquire(&s, 0), i);
        ASSERT_NE(s, nullptr);
        s->contentKey = 100 + static_cast<std::uint64_t>(i);
        taken.push_back(s);
    }
    {
        kx::test::LogCapture log;
        PlateSlot* s = nullptr;
        EXPECT_EQ(pool.acquire(&s), -1);
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(log.count(spdlog::level::warn, "PlatePool: all 8 slots in use"), 1);
    }
    pool.release(5);
    pool.release(2);
    PlateSlot* s = nullptr;
    EXPECT_EQ(pool.acquire(&s, 105), 5) << "keyed acquire finds its picture";
    EXPECT_EQ(s->contentKey, 105u);
    EXPECT_EQ(pool.acquire(&s, 999), 2) << "unknown key takes the first free slot";
    EXPECT_EQ(s->contentKey, 0u);
    pool.release(2);
    EXPECT_EQ(pool.acquire(&s, 0), 2) << "key 0 behaves like the unkeyed form";
    EXPECT_EQ(s->contentKey, 0u);
}

TEST_F(PlatePoolGl, PreviewAllocatesLazily)
{
    PlatePool pool;
    {
        kx::test::LogCapture log;
        EXPECT_EQ(pool.initPreview(1920, 1080, 800, 600), 0);
        EXPECT_TRUE(log.contains("plate aspect 1.3333 diverges from canvas 1.7778 (800x600 vs 1920x1080)"))
            << log.dump();
        EXPECT_TRUE(log.contains("PlatePool: preview logical 1920x1080 -> plate 800x600 (lazy alloc)"));
        EXPECT_FALSE(log.contains("exceeds logical canvas"));
    }
    {
        kx::test::LogCapture log;
        EXPECT_EQ(pool.initPreview(640, 360, 1280, 720), 0);
        EXPECT_TRUE(log.contains("PlatePool::initPreview: plate 1280x720 exceeds logical canvas 640x360"));
        EXPECT_FALSE(log.contains("diverges"));
    }
    EXPECT_EQ(pool.initPreview(640, 360, 4097, 720), -2);
    EXPECT_EQ(pool.initPreview(640, 0, 320, 180), -1);

    ASSERT_EQ(pool.initPreview(640, 360, 320, 180), 0);
    for (int i = 0; i < PlatePool::kSlotCount; ++i)
        EXPECT_FALSE(pool.slot(i).allocated);
    PlateSlot* s = nullptr;
    EXPECT_EQ(pool.acquire(&s), 0);
    EXPECT_TRUE(s->allocated);
    EXPECT_EQ(s->width, 320);
    EXPECT_FALSE(pool.slot(1).allocated);
    pool.ensureSlots(3);
    EXPECT_TRUE(pool.slot(1).allocated);
    EXPECT_TRUE(pool.slot(2).allocated);
    EXPECT_FALSE(pool.slot(3).allocated);
    EXPECT_FALSE(pool.takeAllocFailure());

    // Re-initialising frees every plate again.
    ASSERT_EQ(pool.initPreview(640, 360, 160, 90), 0);
    EXPECT_FALSE(pool.slot(0).allocated);
    EXPECT_EQ(pool.slot(0).texture, 0u);
}

TEST_F(PlatePoolGl, IncompleteFramebufferFailsInitAndLeavesPoolUninitialised)
{
    PlatePool pool;
    ASSERT_EQ(pool.init(32, 32), 0);
    // Delete slot 0's objects behind the pool's back: re-initialising reuses the stale names, the
    // binds fail and the framebuffer that is checked is not a complete plate.
    const PlateSlot& s0 = pool.slot(0);
    GLuint fbo = s0.fbo;
    GLuint tex = s0.texture;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    kx::test::LogCapture log;
    const int rc = pool.init(32, 32);
    while (glGetError() != GL_NO_ERROR) { }
    EXPECT_EQ(rc, -3) << log.dump();
    EXPECT_TRUE(log.contains("PlatePool: framebuffer incomplete at 32x32"));
    EXPECT_FALSE(pool.initialised());
    for (int i = 0; i < PlatePool::kSlotCount; ++i)
        EXPECT_FALSE(pool.slot(i).allocated);
    PlateSlot* out = nullptr;
    EXPECT_EQ(pool.acquire(&out), -1);
}

TEST_F(PlatePoolGl, PlatesRenderAndKeepTheirPictureAcrossRelease)
{
    PlatePool pool;
    ASSERT_EQ(pool.init(16, 8), 0);
    PlateSlot* s = nullptr;
    const int slot = pool.acquire(&s);
    ASSERT_GE(slot, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    glViewport(0, 0, s->width, s->height);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    s->contentKey = 77;
    pool.release(slot);

    PlateSlot* again = nullptr;
    ASSERT_EQ(pool.acquire(&again, 77), slot);
    std::vector<unsigned char> px(static_cast<std::size_t>(16 * 8 * 4));
    glBindFramebuffer(GL_FRAMEBUFFER, again->fbo);
    glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(px[px.size() - 3], 255);
}

TEST_F(PlatePoolGl, ReinitialisingForgetsContentKeys)
{
    PlatePool pool;
    ASSERT_EQ(pool.init(16, 16), 0);
    PlateSlot* s = nullptr;
    const int slot = pool.acquire(&s);
    s->contentKey = 5;
    pool.release(slot);
    const GLuint texture = s->texture;
    ASSERT_EQ(pool.init(32, 32), 0); // storage redefined in place, names reused
    EXPECT_EQ(pool.slot(slot).texture, texture);
    PlateSlot* again = nullptr;
    EXPECT_EQ(pool.acquire(&again, 5), 0);
    EXPECT_EQ(again->contentKey, 0u) << "the old picture is gone";
    EXPECT_EQ(again->width, 32);
}

TEST_F(PlatePoolGl, ReleaseGlDeletesEverything)
{
    PlatePool pool;
    ASSERT_EQ(pool.init(8, 8), 0);
    const GLuint tex = pool.slot(3).texture;
    pool.releaseGl();
    EXPECT_FALSE(pool.initialised());
    EXPECT_EQ(glIsTexture(tex), GL_FALSE);
    EXPECT_EQ(pool.slot(3).texture, 0u);
    pool.releaseGl(); // twice is harmless
}

TEST(PlatePoolConversions, LogicalToPlatePixels)
{
    PlatePool pool; // conversions need no GL: initPreview on a fresh pool only deletes nothing
    ASSERT_EQ(pool.initPreview(1920, 1080, 960, 540), 0);
    EXPECT_EQ(pool.toPlateLength(1), 1) << "never 0";
    EXPECT_EQ(pool.toPlateLength(0), 0);
    EXPECT_EQ(pool.toPlateLength(-4), 0);
    EXPECT_EQ(pool.toPlateLength(101), 51);
    EXPECT_EQ(pool.toPlateRect(101, 11, 1, 1), (PlatePool::RectI { 51, 6, 1, 1 }));
    EXPECT_EQ(pool.toPlateRectF(101, 11, 1, 1), (PlatePool::RectD { 50.5, 5.5, 1.0, 1.0 }));
    int w = 3, h = 0;
    pool.toPlateSize(&w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 0);
    pool.toPlateSize(nullptr, &h);

    ASSERT_EQ(pool.initPreview(640, 360, 640, 360), 0);
    EXPECT_EQ(pool.toPlateRect(-3, 2, 0, 7), (PlatePool::RectI { -3, 2, 0, 7 })) << "identity copies";
    EXPECT_EQ(pool.toPlateLength(5), 5);
}

} // namespace

// Backdrop capture: rectangle-to-row mapping, the grow-only scratch, refusals and bindings.
#include "render/compositor/BackdropCapture.h"
#include "support/EglContext.h"
#include "support/LogCapture.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using kx::BackdropCapture;
using kx::test::OffscreenTarget;

class Backdrop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kx::test::pinSoftwareRendererThreads();
        s_context = kx::test::EglContext::create().release();
    }
    static void TearDownTestSuite()
    {
        delete s_context;
        s_context = nullptr;
    }
    void SetUp() override
    {
        if (!s_context)
            GTEST_SKIP() << "no EGL context";
    }

    // Fills the bound target so that GL row r (bottom-up) has red = r & 0xFF, green = r >> 8 and
    // blue = the column's low byte.
    static void fillRowCoded(const OffscreenTarget& t)
    {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(t.width()) * t.height() * 4);
        for (int r = 0; r < t.height(); ++r)
            for (int x = 0; x < t.width(); ++x) {
                std::uint8_t* p = &px[(static_cast<std::size_t>(r) * t.width() + x) * 4];
                p[0] = static_cast<std::uint8_t>(r & 0xFF);
                p[1] = static_cast<std::uint8_t>(r >> 8);
                p[2] = static_cast<std::uint8_t>(x & 0xFF);
                p[3] = 255;
            }
        glBindTexture(GL_TEXTURE_2D, t.texture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width(), t.height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }

    // The scratch's texels, GL rows bottom-up.
    static std::vector<std::uint8_t> readScratch(const BackdropCapture& c)
    {
        GLint readBefore = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBefore);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, c.scratchFbo);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(c.scratchWidth) * c.scratchHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, c.scratchWidth, c.scratchHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBefore));
        return out;
    }

    static inline kx::test::EglContext* s_context = nullptr;
};

TEST_F(Backdrop, RectangleMapsToBottomUpRowsOneToOne)
{
    OffscreenTarget target(120, 1080);
    fillRowCoded(target);
    target.bind();
    BackdropCapture cap;
    const std::uint32_t tex = cap.capture(10, 20, 100, 50, 1080);
    ASSERT_NE(tex, 0u);
    EXPECT_EQ(tex, cap.scratchTexture);
    ASSERT_EQ(cap.scratchWidth, 100);
    ASSERT_EQ(cap.scratchHeight, 50);
    const auto px = readScratch(cap);
    int bad = 0;
    for (int r = 0; r < 50; ++r)
        for (int x = 0; x < 100; ++x) {
            const std::uint8_t* p = &px[(static_cast<std::size_t>(r) * 100 + x) * 4];
            const int canvasRow = 1010 + r; // canvas rows 1010..1059, bottom-up
            if (p[0] != (canvasRow & 0xFF) || p[1] != (canvasRow >> 8) || p[2] != ((10 + x) & 0xFF))
                ++bad;
        }
    EXPECT_EQ(bad, 0);
}

TEST_F(Backdrop, ScratchOnlyGrowsAndIsReused)
{
    OffscreenTarget target(160, 120);
    BackdropCapture cap;
    ASSERT_NE(cap.capture(0, 0, 100, 50, 120), 0u);
    const std::uint32_t fbo = cap.scratchFbo;
    const std::uint32_t tex = cap.scratchTexture;
    ASSERT_NE(cap.capture(5, 5, 40, 80, 120), 0u);
    EXPECT_EQ(cap.scratchWidth, 100);
    EXPECT_EQ(cap.scratchHeight, 80);
    EXPECT_EQ(cap.scratchFbo, fbo);
    EXPECT_EQ(cap.scratchTexture, tex);

    // Same size again: nothing is touched, not even the texture binding.
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    ASSERT_NE(cap.capture(0, 0, 100, 80, 120), 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), other);
    glDeleteTextures(1, &other);

    cap.release();
    EXPECT_EQ(cap.scratchFbo, 0u);
    EXPECT_EQ(cap.scratchTexture, 0u);
    EXPECT_EQ(cap.scratchWidth, 0);
    EXPECT_EQ(cap.scratchHeight, 0);
}

TEST_F(Backdrop, BadInputsAndOversizeAreRefused)
{
    OffscreenTarget target(64, 64);
    BackdropCapture cap;
    struct Case {
        int w, h, canvasH;
        bool logged;
    };
    for (const Case c : { Case { 0, 10, 64, true }, Case { 10, -1, 64, true }, Case { 10, 10, 0, true },
             Case { 8193, 10, 64, false }, Case { 10, 8193, 64, false } }) {
        kx::test::LogCapture log;
        EXPECT_EQ(cap.capture(1, 2, c.w, c.h, c.canvasH), 0u) << c.w << "x" << c.h;
        EXPECT_EQ(log.count("BackdropCapture"), c.logged ? 1 : 0) << c.w << "x" << c.h;
        if (c.logged) {
            EXPECT_TRUE(log.contains("BackdropCapture::capture: bad inputs dst=(1,2," + std::to_string(c.w) + "x"
                + std::to_string(c.h) + ") canvasH=" + std::to_string(c.canvasH)));
        }
    }
    EXPECT_EQ(cap.scratchFbo, 0u);
    EXPECT_FALSE(cap.ensureScratch(0, 5));
}

TEST_F(Backdrop, BindingsAreRestored)
{
    OffscreenTarget canvas(64, 64);
    OffscreenTarget readSide(32, 32);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, canvas.framebuffer());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readSide.framebuffer());
    BackdropCapture cap;
    ASSERT_NE(cap.capture(4, 4, 20, 20, 64), 0u);
    GLint read = 0, draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(static_cast<GLuint>(read), readSide.framebuffer());
    EXPECT_EQ(static_cast<GLuint>(draw), canvas.framebuffer());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace

// The compositor and the plate pool on real pixels: a small backend draws the clear, plates and
// 1 x 1 colour overlays (wash and border bars) with plain GL into an EGL framebuffer; everything
// else is only recorded. The result is checked against colours computed here.
#include "render/compositor/RecordingBackend.h"

#include "render/compositor/Compositor.h"
#include "render/compositor/PlatePool.h"
#include "support/EglContext.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

GLuint compile(GLenum type, const char* src)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

// Clear to a solid canvas colour, plates copied 1:1, 1 x 1 premultiplied pixels drawn as solid
// rectangles with premultiplied blending.
class SolidGlBackend : public kx::test::RecordingBackend {
public:
    SolidGlBackend(const kx::test::OffscreenTarget& target, float r, float g, float b)
        : m_target(target)
        , m_clear { r, g, b }
    {
        width = target.width();
        height = target.height();
        const char* vs = "#version 330 core\nuniform vec4 u_rect;\nvoid main(){vec2 c[4]=vec2[](vec2(0,0),vec2(1,0),"
                         "vec2(0,1),vec2(1,1));vec2 p=u_rect.xy+c[gl_VertexID]*u_rect.zw;gl_Position=vec4(p,0,1);}";
        const char* fs = "#version 330 core\nuniform vec4 u_color;\nout vec4 o;\nvoid main(){o=u_color;}";
        m_program = glCreateProgram();
        glAttachShader(m_program, compile(GL_VERTEX_SHADER, vs));
        glAttachShader(m_program, compile(GL_FRAGMENT_SHADER, fs));
        glLinkProgram(m_program);
        glGenVertexArrays(1, &m_vao);
    }
    ~SolidGlBackend()
    {
        glDeleteVertexArrays(1, &m_vao);
        glDeleteProgram(m_program);
    }

    int renderClear()
    {
        draw("renderClear");
        m_target.bind();
        glViewport(0, 0, width, height);
        glClearColor(m_clear[0], m_clear[1], m_clear[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return 0;
    }
    int renderPlateToCanvas(const kx::PlateSlot& plate, int)
    {
        draw("renderPlateToCanvas");
        glBindFramebuffer(GL_READ_FRAMEBUFFER, plate.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_target.framebuffer());
        glBlitFramebuffer(0, 0, plate.width, plate.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        m_target.bind();
        return 0;
    }
    int renderImageOverlay(const std::uint8_t* px, int iw, int ih, int x, int y, int w, int h, kx::OverlayPlacement)
    {
        draw("renderImageOverlay");
        if (iw != 1 || ih != 1)
            return -2;
        m_target.bind();
        glViewport(0, 0, width, height);
        glUseProgram(m_program);
        glBindVertexArray(m_vao);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const float x0 = 2.0f * x / width - 1.0f;
        const float y0 = 1.0f - 2.0f * (y + h) / height;
        glUniform4f(glGetUniformLocation(m_program, "u_rect"), x0, y0, 2.0f * w / width, 2.0f * h / height);
        glUniform4f(
            glGetUniformLocation(m_program, "u_color"), px[0] / 255.f, px[1] / 255.f, px[2] / 255.f, px[3] / 255.f);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisable(GL_BLEND);
        return 0;
    }

private:
    const kx::test::OffscreenTarget& m_target;
    float m_clear[3];
    GLuint m_program = 0;
    GLuint m_vao = 0;
};

std::array<int, 4> rgba(std::uint32_t p)
{
    return { static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
        static_cast<int>(p & 0xFF) };
}

void expectNear(std::uint32_t got, std::array<int, 4> want, const char* where)
{
    const auto g = rgba(got);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(g[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], 2) << where << " channel " << i;
}

TEST(ComposePixels, PlateBaseWashAndBorderBars)
{
    setenv("LP_NUM_THREADS", "2", 0);
    std::string error;
    auto ctx = kx::test::EglContext::create(&error);
    if (!ctx)
        GTEST_SKIP() << "no EGL context: " << error;

    constexpr int W = 96;
    constexpr int H = 54;
    kx::PlatePool pool;
    ASSERT_EQ(pool.init(W, H), 0);
    kx::PlateSlot* plate = nullptr;
    ASSERT_GE(pool.acquire(&plate), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, plate->fbo);
    glViewport(0, 0, W, H);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    kx::test::OffscreenTarget target(W, H);
    SolidGlBackend backend(target, 0.0f, 0.0f, 1.0f);
    std::vector<std::uint8_t> photoPixels(16, 255);
    kx::LayerStack stack;
    kx::PhotoLayerItem base;
    base.pixels = photoPixels.data();
    base.imageWidth = base.imageHeight = 2;
    base.w = W;
    base.h = H;
    base.canvasBase = true;
    base.plate = plate;
    stack.photos.push_back(base);
    kx::PhotoLayerItem framed; // drawn by the recording part only; its border is real
    framed.pixels = photoPixels.data();
    framed.imageWidth = framed.imageHeight = 2;
    framed.x = 30;
    framed.y = 15;
    framed.w = 36;
    framed.h = 24;
    framed.borderWidth = 50; // 50 on a 24-pixel short edge: lround(80 * 24 / 540) = 4 pixels
    framed.borderColor = 0xFFFF0000u;
    stack.photos.push_back(framed);
    stack.overlayColor = { 0, 0, 0, 128 }; // half-transparent black wash

    kx::Compositor compositor;
    compositor.setBackend(&backend);
    ASSERT_EQ(compositor.compose(stack), 0);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Green plate under a 50 % black wash.
    expectNear(target.pixel(5, 5), { 0, 127, 0, 255 }, "washed plate");
    // Inside the framed photo (its own pixels are not drawn here): still the washed plate.
    expectNear(target.pixel(48, 27), { 0, 127, 0, 255 }, "inside the frame");
    // The four bars, 4 pixels wide, just outside the photo, over the wash.
    expectNear(target.pixel(48, 13), { 255, 0, 0, 255 }, "top bar");
    expectNear(target.pixel(48, 40), { 255, 0, 0, 255 }, "bottom bar");
    expectNear(target.pixel(27, 27), { 255, 0, 0, 255 }, "left bar");
    expectNear(target.pixel(68, 27), { 255, 0, 0, 255 }, "right bar");
    expectNear(target.pixel(26, 11), { 255, 0, 0, 255 }, "top-left corner");
    expectNear(target.pixel(25, 27), { 0, 127, 0, 255 }, "beyond the left bar");
    expectNear(target.pixel(48, 10), { 0, 127, 0, 255 }, "beyond the top bar");
}

} // namespace

// The EGL surfaceless fixture gives a 3.3+ core context; an FBO drawn with a shader reads back
// top-down with exact colours.
#include "support/EglContext.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

namespace {

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
}

TEST(EglFixture, CoreContextOnSoftwareRenderer)
{
    std::string error;
    auto ctx = kx::test::EglContext::create(&error);
    ASSERT_TRUE(ctx) << error;
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 33) << ctx->version();
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_FALSE(ctx->renderer().empty());
}

TEST(EglFixture, ReadbackIsTopDown)
{
    auto ctx = kx::test::EglContext::create();
    ASSERT_TRUE(ctx);
    kx::test::OffscreenTarget target(64, 32);
    glClearColor(1.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);

    // Paint the upper half (GL's y > 0) blue with a full-width quad.
    const char* vs = "#version 330 core\n"
                     "const vec2 p[4] = vec2[](vec2(-1,0), vec2(1,0), vec2(-1,1), vec2(1,1));\n"
                     "void main() { gl_Position = vec4(p[gl_VertexID], 0, 1); }\n";
    const char* fs = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(0, 0, 1, 1); }\n";
    GLuint program = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();

    EXPECT_EQ(target.pixel(10, 2), 0x0000FFFFu); // top row: blue
    EXPECT_EQ(target.pixel(10, 29), 0xFF0000FFu); // bottom row: red
    const auto rgba = target.readRgba();
    ASSERT_EQ(rgba.size(), 64u * 32u * 4u);
    EXPECT_EQ(rgba[2], 255); // first row, blue channel
    EXPECT_EQ(rgba[(31 * 64) * 4 + 0], 255); // last row, red channel

    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
}

} // namespace

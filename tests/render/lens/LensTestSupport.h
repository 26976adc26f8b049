#pragma once
// Shared set-up of the magnifier and mosaic pixel tests: one EGL context per suite, an initialised
// primitive over the source shader folder, and capture textures laid out as the compositor's
// backdrop capture (row 0 at the bottom, content in the bottom-left corner).
#include "render/gpu/GpuRasterPrimitive.h"
#include "support/EglContext.h"
#include "support/PrimitiveGlTest.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kx::test {

using Rgba = std::array<int, 4>;

class LensFixture : public EglGlTest<LensFixture> {
protected:
    void SetUp() override
    {
        EglGlTest::SetUp();
        if (IsSkipped())
            return;
        primitive = std::make_unique<GpuRasterPrimitive>();
        ASSERT_EQ(primitive->init(shaderSourceDir(), {}), 0);
    }
    void TearDown() override
    {
        for (GLuint t : m_textures)
            glDeleteTextures(1, &t);
        if (primitive)
            primitive->release();
    }

    // A texture of allocW x allocH whose top-down content pixel (x, y) of the w x h filled part
    // is colour(x, y); the filled part sits at the bottom-left, stored bottom row first.
    GLuint makeCapture(int w, int h, int allocW, int allocH, const std::function<Rgba(int, int)>& colour,
        GLint filter = GL_NEAREST)
    {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(allocW) * allocH * 4, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba c = colour(x, y);
                const std::size_t glRow = static_cast<std::size_t>(h - 1 - y);
                for (int k = 0; k < 4; ++k)
                    px[(glRow * allocW + x) * 4 + k] = static_cast<std::uint8_t>(c[k]);
            }
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, allocW, allocH, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_textures.push_back(t);
        return t;
    }

    static void clearTo(float r, float g, float b, float a)
    {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    static Rgba at(const std::vector<std::uint8_t>& rgba, int width, int x, int y)
    {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return { rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3] };
    }

    static bool near(const Rgba& a, const Rgba& b, int tolerance)
    {
        for (int k = 0; k < 4; ++k)
            if (std::abs(a[k] - b[k]) > tolerance)
                return false;
        return true;
    }

    std::unique_ptr<GpuRasterPrimitive> primitive;

private:
    std::vector<GLuint> m_textures;
};

// SVG on the 1000 x 1000 shape canvas.
inline std::string svgShape(const std::string& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">" + body
        + "</svg>";
}

} // namespace kx::test

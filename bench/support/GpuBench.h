#pragma once
// Shared set-up of the drawing benchmarks: an EGL context with a canvas and a primitive, flat
// textures, patterned frames and the anchor every drawing figure is read against.
#include "render/gpu/GpuRasterPrimitive.h"

#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/RenderTestEnv.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx::bench {

// An EGL context, an offscreen canvas of the given size and a primitive on the shader source
// folder; ok when all three are there.
struct PrimitiveCanvas {
    std::unique_ptr<test::EglContext> context;
    std::unique_ptr<test::OffscreenTarget> canvas;
    std::unique_ptr<GpuRasterPrimitive> primitive;
    bool ok = false;

    PrimitiveCanvas(int width, int height)
    {
        spdlog::set_level(spdlog::level::off); // init reports every shader file that is not there yet
        context = test::EglContext::create();
        if (!context)
            return;
        canvas = std::make_unique<test::OffscreenTarget>(width, height);
        primitive = std::make_unique<GpuRasterPrimitive>();
        ok = primitive->init(test::shaderSourceDir(), {}) == 0;
    }
};

// An RGBA8 texture with every byte `value`, linear filtering; left bound.
inline std::uint32_t makeFlatTexture(int w, int h, std::uint8_t value)
{
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, value);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return texture;
}

// An I420 frame with a busy luma pattern and flat chroma, all depending on `seed`.
inline VideoFrameYuv420 makePatternFrame(int w, int h, std::uint8_t seed)
{
    VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.strideY = w;
    f.strideU = f.strideV = w / 2;
    f.y.resize(std::size_t(w) * h);
    for (std::size_t i = 0; i < f.y.size(); ++i)
        f.y[i] = std::uint8_t(16 + (i * 7 + seed) % 219);
    f.u.assign(std::size_t(w / 2) * (h / 2), std::uint8_t(100 + seed));
    f.v.assign(f.u.size(), std::uint8_t(150 - seed));
    return f;
}

// The anchor: one full-canvas premultiplied textured quad per iteration, ended by glFinish.
inline void runAnchorTexturedQuad(benchmark::State& state, PrimitiveCanvas& gpu, int w, int h)
{
    const std::uint32_t texture = makeFlatTexture(w, h, 128);
    gpu.canvas->bind();
    for (auto _ : state) {
        gpu.primitive->drawRgbaPremulFromTex(texture, 0, 0, w, h, h, {});
        glFinish();
    }
    GLuint t = texture;
    glDeleteTextures(1, &t);
}

} // namespace kx::bench

// Skips the benchmark where the file's gpu() (a PrimitiveCanvas) could not be made.
#define KX_REQUIRE_GPU(state)                                                                                          \
    if (!gpu().ok) {                                                                                                   \
        (state).SkipWithError("no EGL context or primitive");                                                          \
        return;                                                                                                        \
    }

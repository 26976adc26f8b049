#pragma once
// An OpenGL 3.3 core context without any window system: EGL on Mesa's surfaceless platform.
// Pixel tests render into an FBO and read it back with readRgba().
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {

class EglContext {
public:
    // Creates and makes current a 3.3 core context on this thread, and loads GL through GLAD.
    // Returns null (with the reason in *error) where no such context can be had.
    static std::unique_ptr<EglContext> create(std::string* error = nullptr);
    ~EglContext();

    bool makeCurrent();
    std::string renderer() const;
    std::string version() const;

private:
    EglContext() = default;
    void* m_display = nullptr;
    void* m_context = nullptr;
};

// A colour framebuffer (RGBA8 texture) of the given size, bound while it lives.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    void bind() const;
    unsigned framebuffer() const { return m_fbo; }
    unsigned texture() const { return m_texture; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // RGBA bytes, rows top-down (the first row is the top of the picture).
    std::vector<std::uint8_t> readRgba() const;
    // One pixel as 0xRRGGBBAA, with y counted from the top.
    std::uint32_t pixel(int x, int yFromTop) const;

private:
    int m_width;
    int m_height;
    unsigned m_fbo = 0;
    unsigned m_texture = 0;
};

} // namespace kx::test

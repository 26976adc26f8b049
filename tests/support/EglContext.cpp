#include "EglContext.h"

#include <glad/gl.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace kx::test {

namespace {
void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

GLADapiproc eglLoader(const char* name)
{
    return reinterpret_cast<GLADapiproc>(eglGetProcAddress(name));
}

#if defined(__linux__)
// Keeps the GL driver modules EGL loaded mapped until the process ends. eglTerminate unloads them,
// and a leak report made at exit could then no longer name the module an allocation came from, so
// the sanitizer suppressions for third-party drivers (scripts/sanitizers/lsan.supp) could not
// apply to it.
void keepDriverModulesLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#else
void keepDriverModulesLoaded()
{
}
#endif
} // namespace

std::unique_ptr<EglContext> EglContext::create(std::string* error)
{
    auto getPlatformDisplay
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        setError(error, "eglGetPlatformDisplayEXT is missing");
        return nullptr;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        setError(error, "no surfaceless EGL display");
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        setError(error, "eglInitialize failed");
        return nullptr;
    }
    keepDriverModulesLoaded();
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) {
        setError(error, "EGL_KHR_surfaceless_context is not supported");
        eglTerminate(display);
        return nullptr;
    }
    const EGLint configAttribs[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE };
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0) {
        // Surfaceless displays may expose configs without surface types.
        const EGLint anyAttribs[] = { EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE };
        if (!eglChooseConfig(display, anyAttribs, &config, 1, &count) || count == 0)
            config = nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        setError(error, "eglBindAPI(EGL_OPENGL_API) failed");
        eglTerminate(display);
        return nullptr;
    }
    const EGLint contextAttribs[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        setError(error, "eglCreateContext(3.3 core) failed");
        eglTerminate(display);
        return nullptr;
    }
    std::unique_ptr<EglContext> result(new EglContext);
    result->m_display = display;
    result->m_context = context;
    if (!result->makeCurrent()) {
        setError(error, "eglMakeCurrent failed");
        return nullptr;
    }
    if (!gladLoadGL(eglLoader)) {
        setError(error, "GLAD could not load OpenGL");
        return nullptr;
    }
    return result;
}

EglContext::~EglContext()
{
    if (m_display) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context)
            eglDestroyContext(m_display, m_context);
        eglTerminate(m_display);
    }
}

bool EglContext::makeCurrent()
{
    return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
}

std::string EglContext::renderer() const
{
    const auto* s = glGetString(GL_RENDERER);
    return s ? reinterpret_cast<const char*>(s) : "";
}

std::string EglContext::version() const
{
    const auto* s = glGetString(GL_VERSION);
    return s ? reinterpret_cast<const char*>(s) : "";
}

OffscreenTarget::OffscreenTarget(int width, int height)
    : m_width(width)
    , m_height(height)
{
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    glViewport(0, 0, width, height);
}

OffscreenTarget::~OffscreenTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_fbo);
    glDeleteTextures(1, &m_texture);
}

void OffscreenTarget::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glViewport(0, 0, m_width, m_height);
}

std::vector<std::uint8_t> OffscreenTarget::readRgba() const
{
    const size_t row = static_cast<size_t>(m_width) * 4;
    std::vector<std::uint8_t> bottomUp(row * m_height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < m_height; ++y)
        std::memcpy(topDown.data() + y * row, bottomUp.data() + (m_height - 1 - y) * row, row);
    return topDown;
}

std::uint32_t OffscreenTarget::pixel(int x, int yFromTop) const
{
    std::uint8_t p[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, m_height - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace kx::test

// OffscreenRenderer: lifecycle, setters and readback.
#include "render/compositor/OffscreenRendererImpl.h"

#include "render/gpu/GlCapability.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>
#include <utility>

namespace kx {

namespace {

GLADapiproc contextProcAddress(const char* name)
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<GLADapiproc>(ctx->getProcAddress(name)) : nullptr;
}

// Loads GL through the current Qt context; a fault raised by the driver counts as a failed load.
bool tryLoadGladOffscreen()
{
    try {
        return gladLoadGL(contextProcAddress) != 0;
    } catch (...) {
        spdlog::error("OffscreenRenderer: gladLoadGLLoader crashed (SEH exception) -- GPU driver bug detected");
        return false;
    }
}

QSurfaceFormat offscreenFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    return format;
}

// Runs `f` on the application object's thread, waiting for it when called from another thread.
template <class F> void onApplicationThread(F&& f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

bool drainGlErrors()
{
    bool oom = false;
    for (int i = 0; i < 8; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR)
            break;
        if (e == GL_OUT_OF_MEMORY)
            oom = true;
    }
    return oom;
}

void readbackRgbaSync(GLuint fbo, int w, int h, std::uint8_t* dst, std::vector<std::uint8_t>& rowBuffer)
{
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    if (alignment <= 0)
        alignment = 4;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dst);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    if (rowBuffer.size() < row)
        rowBuffer.resize(row);
    for (int i = 0; i < h / 2; ++i) {
        std::uint8_t* a = dst + row * static_cast<std::size_t>(i);
        std::uint8_t* b = dst + row * static_cast<std::size_t>(h - 1 - i);
        std::memcpy(rowBuffer.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, rowBuffer.data(), row);
    }
}

std::uint64_t threadId()
{
    return static_cast<std::uint64_t>(std::hash<std::thread::id> {}(std::this_thread::get_id()));
}

} // namespace

bool OffscreenRenderer::Impl::recoverFromGlOom(const char* stage)
{
    const bool repeated = lastOomReadback >= 0 && readbackCount - lastOomReadback <= kOomWindow;
    spdlog::warn("OffscreenRenderer: GL_OUT_OF_MEMORY during {} at readback #{} (repeated within {} frames: {}); "
                 "freeing texture caches",
        stage, readbackCount, kOomWindow, repeated);
    core.primitives.freeTextureCaches();
    glFinish();
    lastOomReadback = readbackCount;
    return !repeated;
}

OffscreenRenderer::OffscreenRenderer()
    : m_impl(std::make_unique<Impl>())
{
}

OffscreenRenderer::~OffscreenRenderer()
{
    shutdown();
}

int OffscreenRenderer::init(int width, int height, const std::string& shaderDir)
{
    spdlog::info("OffscreenRenderer::init entered {}x{} on thread=0x{:x}", width, height, threadId());
    if (!m_impl)
        m_impl = std::make_unique<Impl>();
    if (m_impl->initialized) {
        spdlog::warn("OffscreenRenderer::init called twice; shutting down first");
        shutdown();
        m_impl = std::make_unique<Impl>();
    }
    if (width < 1 || height < 1) {
        spdlog::error("OffscreenRenderer::init bad size {}x{}", width, height);
        return -1;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        spdlog::error("OffscreenRenderer::init requires a live QGuiApplication");
        return -2;
    }
    Impl& d = *m_impl;
    const QSurfaceFormat format = offscreenFormat();
    onApplicationThread([&] {
        d.surface = std::make_unique<QOffscreenSurface>();
        d.surface->setFormat(format);
        d.surface->create();
    });
    if (!d.surface->isValid()) {
        spdlog::error("OffscreenRenderer: QOffscreenSurface invalid");
        shutdown();
        return -3;
    }
    bool created = false;
    QThread* const renderThread = QThread::currentThread();
    onApplicationThread([&] {
        d.context = std::make_unique<QOpenGLContext>();
        d.context->setFormat(format);
        if (QOpenGLContext* share = QOpenGLContext::globalShareContext())
            d.context->setShareContext(share);
        created = d.context->create();
        // Only the object's own thread may hand it over to the render thread.
        if (d.context->thread() != renderThread)
            d.context->moveToThread(renderThread);
    });
    if (!created) {
        spdlog::error("OffscreenRenderer: QOpenGLContext::create failed");
        shutdown();
        return -4;
    }
    if (!d.makeCurrent()) {
        spdlog::error("OffscreenRenderer: makeCurrent failed");
        shutdown();
        return -5;
    }
    const bool loaded = tryLoadGladOffscreen();
    if (tryInitGlCapability(loaded) == 0) {
        spdlog::error("OffscreenRenderer: GL context unsupported, refusing to init GpuRasterPrimitive");
        shutdown();
        return -9;
    }
    if (const int rc = d.core.primitives.init(shaderDir, {}); rc != 0) {
        spdlog::error("OffscreenRenderer: GpuRasterPrimitive init failed (rc={})", rc);
        shutdown();
        return -7;
    }

    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d.canvasTexture = tex;
    d.canvasFbo = fbo;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        spdlog::error("OffscreenRenderer: FBO incomplete: 0x{:x}", status);
        shutdown();
        return -8;
    }

    d.width = width;
    d.height = height;
    d.rowBuffer.assign(static_cast<std::size_t>(width) * 4, 0);
    d.shaderDir = shaderDir;

    const char* sync = std::getenv("KX_EXPORT_PBO_SYNC");
    if (sync && sync[0] == '1') {
        d.pboDisabled = true;
        spdlog::info("OffscreenRenderer: PBO readback disabled by KX_EXPORT_PBO_SYNC");
    } else if (d.rgbaRing.init(width * height * 4)) {
        spdlog::info("OffscreenRenderer: PBO readback engaged (ring depth={})", PboRing::kSlots);
    } else {
        spdlog::warn("OffscreenRenderer: PboRing init failed; falling back to sync readback");
        d.pboDisabled = true;
    }

    for (const char* name : { "rgba_to_y.fs", "rgba_to_uv.fs" }) {
        const std::filesystem::path path = std::filesystem::path(shaderDir) / name;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            spdlog::warn("OffscreenRenderer: NV12 shader missing at init: {} (zero-copy NVENC path will fall back to "
                         "sws_scale at runtime)",
                path.string());
    }

    if (const int rc = d.platePool.init(width, height); rc != 0)
        spdlog::warn("OffscreenRenderer: PlatePool::init({}x{}) failed rc={}; export dual-clip transitions fall back "
                     "to legacy YUV",
            width, height, rc);

    d.core.setTarget(d.canvasFbo, width, height);
    d.initialized = true;
    d.doneCurrent();
    spdlog::info("OffscreenRenderer: initialized {}x{} (shaderDir={})", width, height, shaderDir);
    return 0;
}

void OffscreenRenderer::shutdown()
{
    if (!m_impl)
        return;
    Impl& d = *m_impl;
    if (d.context && d.makeCurrent()) {
        d.plateRenderer.releaseGl();
        d.core.shutdown();
        d.platePool.releaseGl();
        d.rgbaRing.shutdown();
        d.releaseNv12(true);
        if (d.canvasTexture != 0) {
            const GLuint t = d.canvasTexture;
            glDeleteTextures(1, &t);
        }
        if (d.canvasFbo != 0) {
            const GLuint f = d.canvasFbo;
            glDeleteFramebuffers(1, &f);
        }
        d.doneCurrent();
    } else {
        // No context to delete with: the GL names are forgotten.
        d.core.backdrop.scratchFbo = d.core.backdrop.scratchTexture = 0;
        d.core.backdrop.scratchWidth = d.core.backdrop.scratchHeight = 0;
        d.core.setTarget(0, 0, 0);
        d.releaseNv12(false);
    }
    d.pboDisabled = false;
    d.context.reset();
    // The surface was made on the application thread and is released there.
    if (d.surface && QCoreApplication::instance())
        onApplicationThread([&] { d.surface.reset(); });
    d.surface.reset();
    d.initialized = false;
    d.canvasFbo = d.canvasTexture = 0;
    d.width = d.height = 0;
    d.shaderDir.clear();
    std::vector<std::uint8_t>().swap(d.rowBuffer);
}

int OffscreenRenderer::outputWidth() const
{
    return m_impl ? m_impl->width : 0;
}

int OffscreenRenderer::outputHeight() const
{
    return m_impl ? m_impl->height : 0;
}

bool OffscreenRenderer::platePoolReady() const
{
    return m_impl && m_impl->initialized && m_impl->platePool.logicalWidth() > 0
        && m_impl->platePool.logicalHeight() > 0;
}

void OffscreenRenderer::setCanvasBackground(const CanvasBackground& background)
{
    if (!m_impl)
        return;
    m_impl->canvasBackground = background;
    m_impl->core.setCanvasBackground(background);
}

void OffscreenRenderer::setOpacity(float opacity)
{
    if (!m_impl || !m_impl->initialized)
        return;
    m_impl->opacity = opacity;
    m_impl->core.setOpacity(opacity);
}

void OffscreenRenderer::setSrcRect(float x0, float y0, float x1, float y1)
{
    if (m_impl && m_impl->initialized)
        m_impl->core.setSrcRect(x0, y0, x1, y1);
}

void OffscreenRenderer::setCropAngle(float angle)
{
    if (m_impl && m_impl->initialized)
        m_impl->core.setCropAngle(angle);
}

void OffscreenRenderer::setQuadRect(double x, double y, double w, double h)
{
    if (m_impl && m_impl->initialized)
        m_impl->core.setQuadRect(x, y, w, h);
}

void OffscreenRenderer::setOutOfMemorySeam(std::function<bool(int)> seam)
{
    if (m_impl)
        m_impl->oomSeam = std::move(seam);
}

bool OffscreenRenderer::pboDisabled() const
{
    return m_impl && m_impl->pboDisabled;
}

bool OffscreenRenderer::pboRingReady() const
{
    return m_impl && m_impl->rgbaRing.isReady();
}

int OffscreenRenderer::readRgba(std::vector<std::uint8_t>* out)
{
    if (!m_impl || !m_impl->initialized || !out)
        return -1;
    Impl& d = *m_impl;
    if (!d.makeCurrent())
        return -2;
    const std::size_t bytes = static_cast<std::size_t>(d.width) * d.height * 4;
    if (out->size() != bytes)
        out->resize(bytes);
    ++d.readbackCount;
    bool oom = drainGlErrors();
    if (d.oomSeam && d.oomSeam(d.readbackCount))
        oom = true;
    if (oom && !d.recoverFromGlOom("compose")) {
        d.doneCurrent();
        return -10;
    }
    if (!d.pboDisabled && d.rgbaRing.isReady()) {
        glBindFramebuffer(GL_FRAMEBUFFER, d.canvasFbo);
        const bool issued = d.rgbaRing.issue(GL_RGBA, GL_UNSIGNED_BYTE, d.width, d.height, 1);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!issued) {
            spdlog::warn("OffscreenRenderer::readRgba: PBO issue failed; disabling PBO for the rest of this run");
            d.pboDisabled = true;
            if (d.rgbaRing.lastError() == GL_OUT_OF_MEMORY && !d.recoverFromGlOom("PBO readback")) {
                d.doneCurrent();
                return -10;
            }
        } else if (d.rgbaRing.hasPending()) {
            if (d.rgbaRing.consume(out->data(), d.width, d.height, 4, true)) {
                d.doneCurrent();
                return 0;
            }
            spdlog::warn("OffscreenRenderer::readRgba: PBO consume failed; disabling PBO for the rest of this run");
            d.pboDisabled = true;
        }
    }
    readbackRgbaSync(d.canvasFbo, d.width, d.height, out->data(), d.rowBuffer);
    const bool syncOom = drainGlErrors();
    d.doneCurrent();
    if (syncOom) {
        spdlog::error(
            "OffscreenRenderer::readRgba: GL_OUT_OF_MEMORY on sync glReadPixels at readback #{}", d.readbackCount);
        return -10;
    }
    return 0;
}

int OffscreenRenderer::readRgbaSync(std::vector<std::uint8_t>* out)
{
    if (!m_impl || !m_impl->initialized || !out)
        return -1;
    Impl& d = *m_impl;
    if (!d.makeCurrent())
        return -2;
    out->resize(static_cast<std::size_t>(d.width) * d.height * 4);
    readbackRgbaSync(d.canvasFbo, d.width, d.height, out->data(), d.rowBuffer);
    const bool oom = drainGlErrors();
    d.doneCurrent();
    return oom ? -10 : 0;
}

int OffscreenRenderer::readPlateRgba(const PlateSlot& plate, std::vector<std::uint8_t>* out)
{
    if (!m_impl || !m_impl->initialized || !out)
        return -1;
    Impl& d = *m_impl;
    if (!plate.allocated || plate.fbo == 0)
        return -2;
    if (plate.width != d.width || plate.height != d.height)
        return -3;
    if (!d.makeCurrent())
        return -4;
    out->resize(static_cast<std::size_t>(d.width) * d.height * 4);
    readbackRgbaSync(plate.fbo, d.width, d.height, out->data(), d.rowBuffer);
    d.doneCurrent();
    return 0;
}

void OffscreenRenderer::releaseFramePlates()
{
    if (!m_impl)
        return;
    for (int slot : m_impl->framePlates)
        m_impl->platePool.release(slot);
    m_impl->framePlates.clear();
}

} // namespace kx

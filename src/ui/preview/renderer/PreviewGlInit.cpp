// OpenGL start-up of the preview renderer: entry points loaded once per process through the
// item's context, the driver classified, the compositor backend initialised, and the user told
// when the graphics card cannot run the preview (or runs it with limited effects).
// GLAD before any Qt header that pulls in the system GL header.
#include <glad/gl.h>

#include "ui/preview/renderer/PreviewRenderer.h"

#include "analytics/AnalyticsEvents.h"
#include "render/compositor/BodyFxTiming.h"
#include "session/EditorSession.h"
#include "ui/preview/viewmodel/PreviewViewModel.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QPointer>

#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace kx {

namespace {

GLADapiproc resolveGlEntryPoint(const char* name)
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<GLADapiproc>(ctx->getProcAddress(name)) : nullptr;
}

bool tryLoadGlad()
{
    if (!QOpenGLContext::currentContext()) {
        spdlog::error("PreviewRenderer: no current QOpenGLContext -- cannot resolve GL entry points");
        return false;
    }
    return gladLoadGL(resolveGlEntryPoint) != 0;
}

// Loaded once for the process; the result is kept.
bool glEntryPointsLoaded()
{
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] { loaded = tryLoadGlad(); });
    return loaded;
}

std::string glString(GLenum name)
{
    if (!glad_glGetString)
        return "?";
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? std::string(s) : std::string("?");
}

// The shader folder beside the program; KX_SHADER_DIR replaces it (development trees, tests).
std::string previewShaderDir()
{
    const QString overridden = qEnvironmentVariable("KX_SHADER_DIR");
    if (!overridden.isEmpty())
        return overridden.toStdString();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shaders")).toStdString();
}

// Runs `task` on the view model's thread with its session, when both still exist.
template <class Task> void postToSession(PreviewViewModel* vm, Task task)
{
    if (!vm)
        return;
    QPointer<PreviewViewModel> guard(vm);
    QMetaObject::invokeMethod(
        vm,
        [guard, task] {
            if (guard && guard->session())
                task(*guard->session());
        },
        Qt::QueuedConnection);
}

} // namespace

void PreviewRenderer::ensureGlInitialized()
{
    if (m_backendReady || m_glInitFailed)
        return;
    const auto fail = [this] {
        m_glCapability = GLCapability::Unsupported;
        m_glInitFailed = true;
        notifyGlUnsupported();
    };
    if (!glEntryPointsLoaded()) {
        spdlog::error("PreviewRenderer: GL entry point load failed -- GL unavailable");
        fail();
        return;
    }
    if (!glad_glGetString || !glad_glCreateShader || !glad_glCreateProgram || !glad_glGenVertexArrays) {
        spdlog::error("PreviewRenderer: core GL entry points unresolved (getString={}, createShader={}, "
                      "createProgram={}, genVertexArrays={})",
            glad_glGetString != nullptr, glad_glCreateShader != nullptr, glad_glCreateProgram != nullptr,
            glad_glGenVertexArrays != nullptr);
        fail();
        return;
    }
    const std::string version = glString(GL_VERSION);
    const std::string renderer = glString(GL_RENDERER);
    const std::string vendor = glString(GL_VENDOR);
    m_glCapability = classifyGlVersion(version == "?" ? nullptr : version.c_str());
    if (m_glCapability == GLCapability::Unsupported) {
        fail();
        return;
    }
    spdlog::info("PreviewRenderer: GL renderer='{}' version='{}'", renderer, version);

    // The scale policy's GPU hint: a software driver never gets the larger oversampling.
    if (isSoftwareGlRenderer(renderer)) {
        m_tierState.probed = true;
        m_tierState.highEndDiscreteGpu = false;
    } else {
        m_tierState.probe();
    }

    const std::string shaderDir = previewShaderDir();
    const std::filesystem::path cacheDir = appDataDir() / "cache" / "shaders";
    std::error_code ec;
    std::filesystem::create_directories(cacheDir, ec);
    if (m_backend.init(shaderDir, cacheDir) != 0) {
        spdlog::error("PreviewRenderer: QuickCompositorBackend::init failed (dir={})", shaderDir);
        fail();
        return;
    }
    m_plateFacade = std::make_unique<GpuClipPlatePrimitives>(m_backend.primitives);
    m_compositor.setBackend(&m_backend);
    m_backendReady = true;
    if (m_viewModel) {
        bodyfx::tmpdbg::add("repaint.renderer.glInitKick", 1.0);
        QPointer<PreviewViewModel> guard(m_viewModel);
        QMetaObject::invokeMethod(
            m_viewModel.data(),
            [guard] {
                if (guard)
                    emit guard->frameAvailable();
            },
            Qt::QueuedConnection);
    }
    if (m_glCapability == GLCapability::LimitedEffects) {
        spdlog::warn("PreviewRenderer: GL capability={} (GL_VERSION='{}', GL_RENDERER='{}')", "LimitedEffects", version,
            renderer);
        postToSession(m_viewModel, [renderer](EditorSession& session) {
            if (session.markPreferenceOnce("gpuLimitSupportReported"))
                analytics::logEvent("gpu_limit_support", { { "gpu_type", renderer } });
        });
    }
    spdlog::info("PreviewRenderer: initialized (shaderDir={}, GL_VENDOR='{}', GL_RENDERER='{}', GL_VERSION='{}')",
        shaderDir, vendor, renderer, version);
}

void PreviewRenderer::notifyGlUnsupported()
{
    const std::string version = glString(GL_VERSION);
    const std::string renderer = glString(GL_RENDERER);
    spdlog::error("PreviewRenderer: GL context unsupported, refusing to init GpuRasterPrimitive (GL_VERSION='{}', "
                  "GL_RENDERER='{}')",
        version, renderer);
    postToSession(m_viewModel, [renderer](EditorSession& session) {
        session.setGpuUnsupportedNotice(true);
        if (session.markPreferenceOnce("gpuNotSupportedReported"))
            analytics::logEvent("gpu_not_support", { { "gpu_type", renderer } });
    });
}

void PreviewRenderer::logPlatePoolInitFailure(const char* name, int planeW, int planeH, int plateW, int plateH, int rc)
{
    m_tierState.notePlatePoolFailure();
    const std::int64_t nowMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
    if (m_platePoolLogLimiter.shouldLog(nowMs))
        spdlog::warn("PreviewRenderer: PlatePool {}({}x{} plate {}x{}) failed rc={}; retry on tier/viewport change",
            name, planeW, planeH, plateW, plateH, rc);
}

} // namespace kx

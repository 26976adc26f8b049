// Lifecycle of the primitive set: construction, init with the program table, release.
#include "render/gpu/GpuRasterPrimitive.h"

#include "render/gpu/GlCapability.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/PathText.h"

#include <fmt/args.h>
#include <fmt/format.h>
#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace kx {

namespace {

// The shared quad: (x, y, u, v) per corner, v = 0 at the top edge, two triangles.
constexpr float kQuadVertices[16]
    = { -1.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f, 0.f, 1.f, -1.f, 1.f, 1.f, -1.f, -1.f, 0.f, 1.f };
constexpr std::uint32_t kQuadIndices[6] = { 0, 1, 2, 2, 3, 0 };

constexpr int kScratchCounts[] = { 2, 2, 2, 2, 3, 2, 2, 2, 6 };
static_assert(std::size(kScratchCounts) == static_cast<std::size_t>(ScratchSet::Count));

void deleteTexture(std::uint32_t& name)
{
    if (name != 0)
        glDeleteTextures(1, &name);
    name = 0;
}

template <typename Map> void deleteTextureMap(Map& map)
{
    for (auto& entry : map)
        deleteTexture(entry.second);
    map.clear();
}

std::string formatRowMessage(const ProgramRow& row, const std::string& shaderDir)
{
    if (row.report == MissingReport::WarningNamingFragment)
        return fmt::format(fmt::runtime(row.message), row.fragmentFile, shaderDir);
    return fmt::format(fmt::runtime(row.message), shaderDir);
}

// A group's message: one "true"/"false" per row when it asks for them, then the folder.
std::string formatGroupMessage(const ProgramRow& row, const std::vector<bool>& loaded, const std::string& shaderDir)
{
    fmt::dynamic_format_arg_store<fmt::format_context> args;
    if (row.report == MissingReport::GroupOnceWithFlags)
        for (const bool l : loaded)
            args.push_back(l);
    args.push_back(shaderDir);
    return fmt::vformat(row.message, args);
}

void setSamplers(const Shader& shader, const ProgramRow& row)
{
    shader.use();
    for (const SamplerBinding& sampler : row.samplers) {
        if (!sampler.name)
            break;
        shader.setInt(sampler.name, sampler.unit);
    }
}

} // namespace

GpuRasterPrimitiveImpl::GpuRasterPrimitiveImpl()
{
    for (std::size_t i = 0; i < scratchTargets.size(); ++i)
        scratchTargets[i].n = kScratchCounts[i];
}

GpuRasterPrimitiveImpl::~GpuRasterPrimitiveImpl() = default;

void GpuRasterPrimitiveImpl::freeUploadCaches()
{
    for (YuvPlaneSet& set : planeSets) {
        deleteTexture(set.y);
        deleteTexture(set.u);
        deleteTexture(set.v);
        deleteTexture(set.uv);
    }
    planeSets.clear();
    currentPlanes = YuvPlaneSet {};
    for (RgbaUploadTexture& upload : rgbaUploads)
        deleteTexture(upload.texture);
    rgbaUploads.clear();
}

void GpuRasterPrimitiveImpl::deleteGlObjects()
{
    if (quadVao != 0)
        glDeleteVertexArrays(1, &quadVao);
    if (quadVbo != 0)
        glDeleteBuffers(1, &quadVbo);
    if (quadEbo != 0)
        glDeleteBuffers(1, &quadEbo);
    quadVao = quadVbo = quadEbo = 0;

    freeUploadCaches();

    deleteTexture(fxAlphaTexture);
    fxAlphaWidth = fxAlphaHeight = 0;
    pendingAlphaFrame = nullptr;
    deleteTexture(plateMatteTexture);
    plateMatteWidth = plateMatteHeight = 0;
    plateMatteKey = 0;

    for (ScratchTarget& target : scratchTargets) {
        for (int i = 0; i < target.n; ++i) {
            if (target.framebuffers[i] != 0)
                glDeleteFramebuffers(1, &target.framebuffers[i]);
            target.framebuffers[i] = 0;
            deleteTexture(target.textures[i]);
        }
        target.width = target.height = 0;
    }

    deleteTextureMap(maskShapeTextures);
    deleteTexture(maskFallbackTexture);
    deleteTextureMap(customMaskTextures);
    deleteTextureMap(overlayImageTextures);
    deleteTextureMap(svgMaskTextures);
    deleteTextureMap(svgSdfTextures);
    deleteTextureMap(svgCoverTextures);
    // fx v2 overlay frame textures (the decoded frames stay).
    fxImageTextures.releaseTextures();

    for (TransitionPlaneSet& set : transitionPlanes) {
        for (std::uint32_t& name : set.planesA)
            deleteTexture(name);
        for (std::uint32_t& name : set.planesB)
            deleteTexture(name);
        set.sizeA = {};
        set.sizeB = {};
    }

    for (Shader& shader : programs)
        shader = Shader {};
    warnedFxKinds.clear();
    // Blur, chroma key, filter and cutout stages.
    filterLut.clear();
}

GpuRasterPrimitive::GpuRasterPrimitive()
    : m_impl(std::make_unique<Impl>())
{
}

GpuRasterPrimitive::~GpuRasterPrimitive()
{
    release();
}

bool GpuRasterPrimitive::isInitialized() const
{
    return m_impl && m_impl->initialized;
}

int GpuRasterPrimitive::init(const std::string& shaderDir, const std::filesystem::path& cacheDir)
{
    SPDLOG_DEBUG("GpuRasterPrimitive::init entered shaderDir='{}' cacheDir='{}' thread=0x{:x}", shaderDir,
        gpu::pathToUtf8(cacheDir), std::hash<std::thread::id> {}(std::this_thread::get_id()));
    if (m_impl->initialized) {
        SPDLOG_WARN("GpuRasterPrimitive::init called twice; resetting");
        release();
        m_impl = std::make_unique<Impl>();
    } else {
        // Objects left by a failed attempt (the base program, quad names) are deleted first.
        m_impl->deleteGlObjects();
    }
    Impl& impl = *m_impl;
    const std::filesystem::path dir = gpu::utf8ToPath(shaderDir);
    const auto load = [&](const ProgramRow& row) {
        impl.program(row.id) = Shader(dir / gpu::utf8ToPath(row.vertexFile), dir / gpu::utf8ToPath(row.fragmentFile),
            row.cached ? cacheDir : std::filesystem::path {});
        return impl.program(row.id).isLoaded();
    };

    const auto rows = programTable();
    if (!load(rows[0])) {
        SPDLOG_ERROR("{}", formatRowMessage(rows[0], shaderDir));
        return -1;
    }
    if (!tryInitQuadGeometry(impl.quadVao, impl.quadVbo, impl.quadEbo, kQuadVertices, sizeof kQuadVertices,
            kQuadIndices, sizeof kQuadIndices))
        return -2;
    setSamplers(impl.program(rows[0].id), rows[0]);

    std::vector<bool> groupLoaded;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const ProgramRow& row = rows[i];
        const bool loaded = load(row);
        if (loaded)
            setSamplers(impl.program(row.id), row);
        if (row.group != 0) {
            groupLoaded.push_back(loaded);
            const bool lastOfGroup = i + 1 == rows.size() || rows[i + 1].group != row.group;
            if (lastOfGroup) {
                if (std::find(groupLoaded.begin(), groupLoaded.end(), false) != groupLoaded.end())
                    SPDLOG_WARN("{}", formatGroupMessage(row, groupLoaded, shaderDir));
                groupLoaded.clear();
            }
        } else if (!loaded) {
            if (row.report == MissingReport::Error)
                SPDLOG_ERROR("{}", formatRowMessage(row, shaderDir));
            else
                SPDLOG_WARN("{}", formatRowMessage(row, shaderDir));
        }
        if (row.id == ProgramId::Mask)
            impl.maskShapesDir = gpu::pathToUtf8(dir.parent_path() / "mask_shapes");
    }

    impl.initialized = true;
    SPDLOG_DEBUG("GpuRasterPrimitive: initialized (shaderDir={})", shaderDir);
    return 0;
}

void GpuRasterPrimitive::release()
{
    if (!m_impl || (!m_impl->initialized && m_impl->quadVao == 0))
        return;
    m_impl->deleteGlObjects();
    m_impl->initialized = false;
}

void GpuRasterPrimitive::freeTextureCaches()
{
    if (!m_impl)
        return;
    m_impl->freeUploadCaches();
}

std::uint32_t GpuRasterPrimitive::createRgbaTexture(const std::uint8_t* pixels, int width, int height)
{
    if (!pixels || width < 1 || height < 1)
        return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

int GpuRasterPrimitive::updateRgbaTexture(std::uint32_t texture, const std::uint8_t* pixels, int width, int height)
{
    if (texture == 0 || !pixels || width < 1 || height < 1)
        return -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return 0;
}

} // namespace kx

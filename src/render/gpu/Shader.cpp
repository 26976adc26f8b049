#include "render/gpu/Shader.h"

#include "render/gpu/GlCapability.h"
#include "render/gpu/PathText.h"
#include "render/gpu/ShaderBinaryCache.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

namespace kx {

using gpu::pathToUtf8;

namespace {

constexpr std::string_view kIncludeDirective = "#include \"";

struct DriverStrings {
    std::string renderer;
    std::string version;
};

// Read once per process from the context current at the first key computation.
const DriverStrings& driverStrings()
{
    static DriverStrings strings;
    static std::once_flag once;
    std::call_once(once, [] {
        const auto* renderer = glGetString ? glGetString(GL_RENDERER) : nullptr;
        const auto* version = glGetString ? glGetString(GL_VERSION) : nullptr;
        strings.renderer = renderer ? reinterpret_cast<const char*>(renderer) : "";
        strings.version = version ? reinterpret_cast<const char*>(version) : "";
    });
    return strings;
}

std::string infoLog(bool program, std::uint32_t name)
{
    char buffer[512] = {};
    GLsizei length = 0;
    if (program)
        glGetProgramInfoLog(name, sizeof buffer, &length, buffer);
    else
        glGetShaderInfoLog(name, sizeof buffer, &length, buffer);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

} // namespace

Shader::Shader(const std::filesystem::path& vertexPath, const std::filesystem::path& fragmentPath,
    const std::filesystem::path& cacheDir)
{
    std::string vertexText;
    std::string fragmentText;
    if (!readSources(vertexPath, fragmentPath, vertexText, fragmentText))
        return;
    if (!cacheDir.empty() && programBinariesAvailable()) {
        const std::filesystem::path file = cacheDir / (cacheKey(vertexText, fragmentText) + ".bin");
        if (loadBinary(file))
            return;
        compileLink(vertexText, vertexPath, fragmentText, fragmentPath);
        if (m_program != 0)
            saveBinary(file);
        return;
    }
    compileLink(vertexText, vertexPath, fragmentText, fragmentPath);
}

Shader::~Shader()
{
    reset();
}

Shader::Shader(Shader&& other) noexcept
    : m_program(other.m_program)
    , m_quadOffsetScaleLocation(other.m_quadOffsetScaleLocation)
{
    other.m_program = 0;
}

Shader& Shader::operator=(Shader&& other) noexcept
{
    if (this == &other)
        return *this;
    reset();
    m_program = other.m_program;
    m_quadOffsetScaleLocation = other.m_quadOffsetScaleLocation;
    other.m_program = 0;
    return *this;
}

void Shader::reset()
{
    if (m_program != 0)
        glDeleteProgram(m_program);
    m_program = 0;
}

std::int32_t Shader::lookUpQuadOffsetScale()
{
    if (m_program == 0)
        return -1;
    if (m_quadOffsetScaleLocation == -2)
        m_quadOffsetScaleLocation = glGetUniformLocation(m_program, "u_quadOffsetScale");
    return m_quadOffsetScaleLocation;
}

void Shader::use() const
{
    if (m_program != 0)
        glUseProgram(m_program);
}

void Shader::setInt(const char* name, std::int32_t value) const
{
    if (m_program != 0)
        glUniform1i(glGetUniformLocation(m_program, name), value);
}

void Shader::setFloat(const char* name, float x) const
{
    if (m_program != 0)
        glUniform1f(glGetUniformLocation(m_program, name), x);
}

void Shader::setVec2(const char* name, float x, float y) const
{
    if (m_program != 0)
        glUniform2f(glGetUniformLocation(m_program, name), x, y);
}

void Shader::setVec3(const char* name, float x, float y, float z) const
{
    if (m_program != 0)
        glUniform3f(glGetUniformLocation(m_program, name), x, y, z);
}

void Shader::setVec4(const char* name, float x, float y, float z, float w) const
{
    if (m_program != 0)
        glUniform4f(glGetUniformLocation(m_program, name), x, y, z, w);
}

bool Shader::readTextFile(const std::filesystem::path& path, std::string& out)
{
    // Only regular files: a folder "opens" on some systems, and a device or pipe may never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    std::string raw;
    try {
        raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;
    }
    // Text mode on every platform: a CR LF pair becomes LF, nothing else changes.
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text.push_back(raw[i]);
    }
    out = std::move(text);
    return true;
}

bool Shader::readSources(const std::filesystem::path& vertexPath, const std::filesystem::path& fragmentPath,
    std::string& vertexText, std::string& fragmentText)
{
    std::string vs;
    std::string fs;
    const bool vertexOpened = readTextFile(vertexPath, vs);
    const bool fragmentOpened = readTextFile(fragmentPath, fs);
    if (!vertexOpened) {
        SPDLOG_ERROR("Shader: cannot open VS: {}", pathToUtf8(vertexPath));
        return false;
    }
    if (!fragmentOpened) {
        SPDLOG_ERROR("Shader: cannot open FS: {}", pathToUtf8(fragmentPath));
        return false;
    }
    vertexText = expandIncludes(vs, vertexPath);
    fragmentText = expandIncludes(fs, fragmentPath);
    return true;
}

std::string Shader::expandIncludes(std::string_view text, const std::filesystem::path& file)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = next;

        const std::size_t directive = line.find(kIncludeDirective);
        if (directive != std::string_view::npos) {
            const std::size_t nameStart = directive + kIncludeDirective.size();
            if (nameStart < line.size()) {
                const std::size_t closing = line.find('"', nameStart);
                if (closing != std::string_view::npos) {
                    out += loadInclude(line.substr(nameStart, closing - nameStart), file);
                    out += '\n';
                    continue;
                }
            }
        }
        out += line;
        out += '\n';
    }
    return out;
}

std::string Shader::loadInclude(std::string_view name, const std::filesystem::path& includingFile)
{
    const std::filesystem::path folder = includingFile.parent_path();
    const std::filesystem::path relative = gpu::utf8ToPath(name);
    for (const std::filesystem::path& base : { folder, folder.parent_path() }) {
        std::string text;
        if (readTextFile(base / "include" / relative, text))
            return text;
    }
    SPDLOG_ERROR("Shader: #include \"{}\" not found near {}", name, pathToUtf8(includingFile));
    return {};
}

std::uint32_t Shader::compile(std::uint32_t stageType, const std::string& text, const std::string& label)
{
    const GLuint shader = glCreateShader(stageType);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    SPDLOG_ERROR("Shader: compile error in {}: {}", label, infoLog(false, shader));
    glDeleteShader(shader);
    return 0;
}

void Shader::compileLink(const std::string& vertexText, const std::filesystem::path& vertexPath,
    const std::string& fragmentText, const std::filesystem::path& fragmentPath)
{
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexText, pathToUtf8(vertexPath));
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentText, pathToUtf8(fragmentPath));
    if (vertex == 0 || fragment == 0) {
        if (vertex != 0)
            glDeleteShader(vertex);
        if (fragment != 0)
            glDeleteShader(fragment);
        return;
    }
    m_program = glCreateProgram();
    glAttachShader(m_program, vertex);
    glAttachShader(m_program, fragment);
    glLinkProgram(m_program);
    GLint ok = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        SPDLOG_ERROR("Shader: link error: {}", infoLog(true, m_program));
        glDeleteProgram(m_program);
        m_program = 0;
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

std::string Shader::cacheKey(std::string_view vertexText, std::string_view fragmentText)
{
    const DriverStrings& strings = driverStrings();
    return programCacheKey(vertexText, fragmentText, strings.renderer, strings.version);
}

bool Shader::loadBinary(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open())
        return false;
    const std::optional<ProgramBinaryFile> stored = readProgramBinaryFile(in);
    if (!stored)
        return false;
    const GLuint program = glCreateProgram();
    glProgramBinary(program, stored->format, stored->binary.data(), static_cast<GLsizei>(stored->binary.size()));
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteProgram(program);
        return false;
    }
    m_program = program;
    return true;
}

void Shader::saveBinary(const std::filesystem::path& file) const
{
    GLint size = 0;
    glGetProgramiv(m_program, GL_PROGRAM_BINARY_LENGTH, &size);
    if (size <= 0)
        return;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    GLsizei length = 0;
    GLenum format = 0;
    glGetProgramBinary(m_program, size, &length, &format, buffer.data());
    if (length <= 0)
        return;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return;
    const std::string bytes = encodeProgramBinaryFile(format, buffer.data(), static_cast<std::uint32_t>(length));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kx

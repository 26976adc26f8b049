#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kx {

// One linked GL program built from a vertex and a fragment source file of the shader folder.
//
// Loading reads both files whole (CR LF turned into LF), replaces each `#include "name"` line by
// the text of the named file from an `include` folder beside the file or one level up (one level
// deep: included text is not searched again), compiles both stages and links them. With a cache
// folder, and when the context offers program binaries, the driver binary is taken from (and
// after a compile stored into) the program binary cache instead.
//
// Owns its program: destruction and move-assignment delete it. Every operation but the default
// constructor needs the creating context current on the calling thread. Failures never throw:
// they are logged at error level and leave the object empty (program 0).
class Shader {
public:
    Shader() = default;
    Shader(const std::filesystem::path& vertexPath, const std::filesystem::path& fragmentPath,
        const std::filesystem::path& cacheDir);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    Shader(Shader&& other) noexcept;
    Shader& operator=(Shader&& other) noexcept;

    std::uint32_t program() const { return m_program; }
    bool isLoaded() const { return m_program != 0; }
    // -2 until looked up, then the location of u_quadOffsetScale (-1 when the program lacks it).
    std::int32_t quadOffsetScaleLocation() const { return m_quadOffsetScaleLocation; }
    // Looks the location up on first use and caches it; -1 for an empty program.
    std::int32_t lookUpQuadOffsetScale();

    // Makes the program current (nothing for an empty object).
    void use() const;
    // Uniform setters: look the name up in this program on every call and set the value on the
    // current program (the caller has made this one current). Nothing for an empty object.
    void setInt(const char* name, std::int32_t value) const;
    void setFloat(const char* name, float x) const;
    void setVec2(const char* name, float x, float y) const;
    void setVec3(const char* name, float x, float y, float z) const;
    void setVec4(const char* name, float x, float y, float z, float w) const;

    // Source handling (no GL). readSources logs the open failures; on false the outputs are untouched.
    static bool readSources(const std::filesystem::path& vertexPath, const std::filesystem::path& fragmentPath,
        std::string& vertexText, std::string& fragmentText);
    static std::string expandIncludes(std::string_view text, const std::filesystem::path& file);
    static std::string loadInclude(std::string_view name, const std::filesystem::path& includingFile);
    // Whole-file text read with CR LF turned into LF; false when the file does not open.
    static bool readTextFile(const std::filesystem::path& path, std::string& out);

    // GL stage compile; 0 (after logging the driver's log, cut to 511 characters) on failure.
    static std::uint32_t compile(std::uint32_t stageType, const std::string& text, const std::string& label);
    void compileLink(const std::string& vertexText, const std::filesystem::path& vertexPath,
        const std::string& fragmentText, const std::filesystem::path& fragmentPath);

    // Program binary cache (see ShaderBinaryCache.h for the file format).
    static std::string cacheKey(std::string_view vertexText, std::string_view fragmentText);
    bool loadBinary(const std::filesystem::path& file);
    void saveBinary(const std::filesystem::path& file) const;

private:
    void reset();

    std::uint32_t m_program = 0;
    std::int32_t m_quadOffsetScaleLocation = -2;
};

} // namespace kx

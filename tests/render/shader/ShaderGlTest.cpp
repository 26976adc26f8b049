// Compiling, linking and the program binary cache on a real (software) driver.
#include "render/gpu/GlCapability.h"
#include "render/gpu/Shader.h"
#include "render/gpu/ShaderBinaryCache.h"

#include "support/EglContext.h"
#include "support/LogCapture.h"
#include "support/PrimitiveGlTest.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using kx::Shader;
using kx::test::readFile;
using kx::test::TempDir;
using kx::test::writeFile;

const char* kVertex = "#version 330 core\nlayout(location = 0) in vec2 aPos;\nuniform vec4 u_quadOffsetScale;\n"
                      "void main() { gl_Position = vec4(aPos + u_quadOffsetScale.xy, 0.0, 1.0); }\n";

std::string solidFragment(const char* colour)
{
    return std::string("#version 330 core\nout vec4 FragColor;\n#include \"colour.glsl\"\nvoid main() { FragColor = ")
        + colour + "; }\n";
}

class ShaderGl : public kx::test::EglGlTest<ShaderGl> {
protected:
    void SetUp() override
    {
        EglGlTest::SetUp();
        if (IsSkipped())
            return;
        std::filesystem::create_directories(dir.path() / "include");
        std::filesystem::create_directories(cache.path());
        writeFile(dir / "include/colour.glsl", "// shared\n");
        writeFile(dir / "q.vs", kVertex);
        writeFile(dir / "red.fs", solidFragment("vec4(1.0, 0.0, 0.0, 1.0)"));
        writeFile(dir / "green.fs", solidFragment("vec4(0.0, 1.0, 0.0, 1.0)"));
    }

    // Draws a full-screen triangle pair with the program into a 4x4 target; returns the centre pixel.
    std::uint32_t drawWith(const Shader& shader)
    {
        kx::test::OffscreenTarget target(4, 4);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        const float quad[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
        GLuint vao = 0, vbo = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glEnableVertexAttribArray(0);
        shader.use();
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        const std::uint32_t pixel = target.pixel(2, 2);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        return pixel;
    }

    std::filesystem::path cacheFileFor(const char* fragment)
    {
        std::string vs, fs;
        EXPECT_TRUE(Shader::readSources(dir / "q.vs", dir / fragment, vs, fs));
        return cache.path() / (Shader::cacheKey(vs, fs) + ".bin");
    }

    TempDir dir { "kx-shader-gl" };
    TempDir cache { "kx-shader-cache" };
};

TEST_F(ShaderGl, CompilesLinksAndDrawsWithoutCache)
{
    Shader red(dir / "q.vs", dir / "red.fs", {});
    ASSERT_TRUE(red.isLoaded());
    EXPECT_EQ(red.quadOffsetScaleLocation(), -2);
    EXPECT_GE(red.lookUpQuadOffsetScale(), 0);
    EXPECT_EQ(drawWith(red), 0xFF0000FFu);
    EXPECT_TRUE(std::filesystem::is_empty(cache.path()));

    Shader moved = std::move(red);
    EXPECT_EQ(red.program(), 0u);
    EXPECT_TRUE(moved.isLoaded());
    moved = Shader {};
    EXPECT_FALSE(moved.isLoaded());
}

TEST_F(ShaderGl, CompileErrorsOfBothStagesAreLoggedAndNoProgramMade)
{
    writeFile(dir / "bad.vs", "#version 330 core\nvoid main() { nonsense; }\n");
    writeFile(dir / "bad.fs", "#version 330 core\nvoid main() { alsoNonsense; }\n");
    writeFile(dir / "empty.fs", "");
    kx::test::LogCapture log;
    Shader both(dir / "bad.vs", dir / "bad.fs", cache.path());
    EXPECT_FALSE(both.isLoaded());
    EXPECT_EQ(both.quadOffsetScaleLocation(), -2);
    EXPECT_EQ(log.count(spdlog::level::err, "Shader: compile error in "), 2) << log.dump();
    EXPECT_TRUE(log.contains("bad.vs")) << log.dump();
    EXPECT_TRUE(log.contains("bad.fs")) << log.dump();
    log.clear();
    Shader empty(dir / "q.vs", dir / "empty.fs", {});
    EXPECT_FALSE(empty.isLoaded());
    EXPECT_EQ(log.count(spdlog::level::err, "Shader: compile error in "), 1) << log.dump();
    EXPECT_TRUE(std::filesystem::is_empty(cache.path()));
}

TEST_F(ShaderGl, LinkErrorIsLoggedCutTo511Characters)
{
    // The fragment stage calls a function that no stage defines.
    writeFile(dir / "link.fs",
        "#version 330 core\nout vec4 FragColor;\nvec4 definedNowhere();\n"
        "void main() { FragColor = definedNowhere(); }\n");
    kx::test::LogCapture log;
    Shader s(dir / "q.vs", dir / "link.fs", {});
    EXPECT_FALSE(s.isLoaded());
    const auto errors = log.matching("Shader: link error: ");
    ASSERT_EQ(errors.size(), 1u) << log.dump();
    EXPECT_LE(errors[0].message.size(), std::string("Shader: link error: ").size() + 511);
}

TEST_F(ShaderGl, BinaryCacheWritesOneStableFileAndLoadsFromIt)
{
    if (!kx::programBinariesAvailable())
        GTEST_SKIP() << "context below 4.1";
    const auto file = cacheFileFor("red.fs");
    {
        Shader red(dir / "q.vs", dir / "red.fs", cache.path());
        ASSERT_TRUE(red.isLoaded());
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file, std::ios::binary);
    const auto stored = kx::readProgramBinaryFile(in);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::filesystem::file_size(file), 12 + stored->binary.size());

    // A program comes from the file named by its key: the green sources under the red binary
    // draw red, so nothing was compiled.
    std::filesystem::copy_file(file, cacheFileFor("green.fs"));
    Shader fromCache(dir / "q.vs", dir / "green.fs", cache.path());
    ASSERT_TRUE(fromCache.isLoaded());
    EXPECT_EQ(drawWith(fromCache), 0xFF0000FFu);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache.path()), {}), 2);
}

TEST_F(ShaderGl, OneIncludedByteChangesTheKey)
{
    const auto before = cacheFileFor("red.fs");
    writeFile(dir / "include/colour.glsl", "// shared.\n");
    EXPECT_NE(before, cacheFileFor("red.fs"));
    EXPECT_EQ(cacheFileFor("green.fs"), cacheFileFor("green.fs"));
}

TEST_F(ShaderGl, DamagedOrRefusedFilesAreRecompiledAndRewritten)
{
    if (!kx::programBinariesAvailable())
        GTEST_SKIP() << "context below 4.1";
    const auto file = cacheFileFor("red.fs");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "empty", "" },
        { "wrong magic", "XXXX\x01\0\0\0\x04\0\0\0abcd" },
        { "short header", std::string("KXSC\x01\0\0", 7) },
        { "length above bound", std::string("KXSC\x01\0\0\0\x01\0\0\x04", 12) + "abcd" },
        { "truncated", std::string("KXSC\x01\0\0\0\x40\0\0\0", 12) + "abcd" },
        { "refused by the driver", std::string("KXSC\x01\0\0\0\x04\0\0\0", 12) + "junk" },
    };
    for (const auto& c : cases) {
        writeFile(file, c.bytes);
        Shader red(dir / "q.vs", dir / "red.fs", cache.path());
        ASSERT_TRUE(red.isLoaded()) << c.name;
        EXPECT_EQ(drawWith(red), 0xFF0000FFu) << c.name;
        std::ifstream in(file, std::ios::binary);
        EXPECT_TRUE(kx::readProgramBinaryFile(in)) << c.name << ": file not rewritten";
    }
    // A valid file with bytes after the binary is accepted.
    writeFile(file, readFile(file) + "trailing bytes");
    Shader again(dir / "q.vs", dir / "red.fs", cache.path());
    EXPECT_TRUE(again.isLoaded());
}

TEST_F(ShaderGl, CacheFileDoesNotHelpWhenASourceIsMissing)
{
    kx::test::LogCapture log;
    Shader s(dir / "q.vs", dir / "gone.fs", cache.path());
    EXPECT_FALSE(s.isLoaded());
    EXPECT_EQ(log.count(spdlog::level::err, "Shader: cannot open FS: "), 1);
    EXPECT_TRUE(std::filesystem::is_empty(cache.path()));
}

TEST_F(ShaderGl, EveryShippedStageCompiles)
{
    const std::filesystem::path shaders = kx::test::shaderSourceDir();
    const std::pair<const char*, const char*> pairs[] = { { "yuv420p.vs", "yuv420p.fs" }, { "yuv420p.vs", "nv12.fs" },
        { "yuv420p.vs", "nv12_p010.fs" }, { "image.vs", "image.fs" },
        { "transition_dissolve.vs", "plate_passthrough.fs" }, { "transition_dissolve.vs", "blend_mode.fs" } };
    kx::test::LogCapture log(spdlog::level::warn);
    for (const auto& [vs, fs] : pairs) {
        Shader s(shaders / vs, shaders / fs, {});
        EXPECT_TRUE(s.isLoaded()) << fs << "\n" << log.dump();
    }
}

} // namespace

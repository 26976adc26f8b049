// Reading shader sources: CR LF, one-level includes from the include folders, the messages.
#include "render/gpu/Shader.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using kx::Shader;
using kx::test::TempDir;
using kx::test::writeFile;

class ShaderSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.path() / "include");
        std::filesystem::create_directories(dir.path() / "fx_basic");
        writeFile(dir / "include/common.glsl", "float common;\n#include \"nested.glsl\"\n");
    }
    TempDir dir { "kx-shader-src" };
};

TEST_F(ShaderSource, ExpandsDirectivesAnywhereInTheLineOneLevelDeep)
{
    const std::string text = "#version 330 core\n#include \"common.glsl\"\n// note: #include \"common.glsl\" here\nx";
    const std::string out = Shader::expandIncludes(text, dir / "a.fs");
    EXPECT_EQ(out,
        "#version 330 core\nfloat common;\n#include \"nested.glsl\"\n\nfloat common;\n#include \"nested.glsl\"\n\nx\n");
}

TEST_F(ShaderSource, LinesThatAreNoDirectivePassUnchanged)
{
    kx::test::LogCapture log;
    EXPECT_EQ(Shader::expandIncludes("#include \"\n#include \"open\n", dir / "a.fs"), "#include \"\n#include \"open\n");
    EXPECT_EQ(Shader::expandIncludes("", dir / "a.fs"), "");
    EXPECT_EQ(Shader::expandIncludes("a\n\nb\n", dir / "a.fs"), "a\n\nb\n");
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST_F(ShaderSource, MissingAndEmptyIncludeNamesLeaveAnEmptyLine)
{
    kx::test::LogCapture log;
    EXPECT_EQ(Shader::expandIncludes("a\n#include \"nope.glsl\"\nb", dir / "a.fs"), "a\n\nb\n");
    EXPECT_EQ(Shader::expandIncludes("#include \"\"\n", dir / "a.fs"), "\n");
    EXPECT_EQ(log.count(spdlog::level::err, "Shader: #include \"nope.glsl\" not found near "), 1) << log.dump();
    EXPECT_EQ(log.count(spdlog::level::err, "Shader: #include \"\" not found near "), 1) << log.dump();
}

TEST_F(ShaderSource, SubfolderStageFindsTheSharedIncludeFolderAndItsOwnFirst)
{
    EXPECT_EQ(Shader::loadInclude("common.glsl", dir / "fx_basic/x.fs"), "float common;\n#include \"nested.glsl\"\n");
    std::filesystem::create_directories(dir.path() / "fx_basic/include");
    writeFile(dir / "fx_basic/include/common.glsl", "local\n");
    EXPECT_EQ(Shader::loadInclude("common.glsl", dir / "fx_basic/x.fs"), "local\n");
}

TEST_F(ShaderSource, CrLfBecomesLfAndLoneCrStays)
{
    writeFile(dir / "a.vs", "line1\r\nline2\rX\r\n#include \"crlf.glsl\"");
    writeFile(dir / "include/crlf.glsl", "inc\r\n");
    writeFile(dir / "a.fs", "");
    std::string vs, fs;
    ASSERT_TRUE(Shader::readSources(dir / "a.vs", dir / "a.fs", vs, fs));
    EXPECT_EQ(vs, "line1\nline2\rX\ninc\n\n");
    EXPECT_EQ(fs, "");
}

TEST_F(ShaderSource, MissingFilesNameOnlyTheFirstMissing)
{
    kx::test::LogCapture log;
    writeFile(dir / "ok.fs", "x");
    std::string vs = "keep", fs = "keep";
    EXPECT_FALSE(Shader::readSources(dir / "none.vs", dir / "none.fs", vs, fs));
    EXPECT_EQ(vs, "keep");
    EXPECT_EQ(log.count(spdlog::level::err, "Shader: cannot open VS: "), 1);
    EXPECT_EQ(log.count("cannot open FS"), 0);
    writeFile(dir / "ok.vs", "x");
    EXPECT_FALSE(Shader::readSources(dir / "ok.vs", dir / "none.fs", vs, fs));
    EXPECT_EQ(log.count(spdlog::level::err, "Shader: cannot open FS: "), 1);
}

TEST(ShaderObject, DefaultIsEmptyWithLocationNotLookedUp)
{
    Shader s;
    EXPECT_EQ(s.program(), 0u);
    EXPECT_EQ(s.quadOffsetScaleLocation(), -2);
    s.use(); // no GL call on an empty object
    s.setInt("x", 1);
    Shader moved(std::move(s));
    EXPECT_EQ(moved.program(), 0u);
}

} // namespace

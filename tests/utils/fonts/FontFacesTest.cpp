#include "utils/fonts/FontFaces.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Fonts that Debian packages ship: fonts-dejavu-core (TrueType) and fonts-wqy-microhei (a
// TrueType collection).
const fs::path kDejaVuDir = "/usr/share/fonts/truetype/dejavu";
const fs::path kDejaVuSans = kDejaVuDir / "DejaVuSans.ttf";
const fs::path kWqyCollection = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

#define REQUIRE_FONT(path)                                                                                             \
    if (!fs::exists(path))                                                                                             \
    GTEST_SKIP() << "font not installed: " << (path)

TEST(IsFontFile, JudgesTheNameOnly)
{
    const std::vector<std::pair<std::string, bool>> cases {
        { "a.ttf", true },
        { "A.TTF", true },
        { "Noto.Otf", true },
        { "collection.ttc", true },
        { "/fonts/dir.with.dots/b.otf", true },
        { "a.ttf:stream", true },
        { "C:\\Fonts\\ARIAL.TTF", true },
        { ".ttf", true },
        { "a.woff2", false },
        { "a.ttf.bak", false },
        { "a.tt", false },
        { "noextension", false },
        { "fonts.ttf/readme", false },
        { "a:b.ttf", false },
        { "", false },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(isFontFile(name), expected) << name;
    EXPECT_TRUE(isFontFile("/does/not/exist.ttf")); // never touches the file
}

TEST(ReadFontFaces, DejaVuSans)
{
    REQUIRE_FONT(kDejaVuSans);
    const auto faces = readFontFaces(kDejaVuSans);
    ASSERT_EQ(faces.size(), 1u);
    const FontFace& f = faces[0];
    EXPECT_EQ(f.family, "DejaVu Sans");
    EXPECT_EQ(f.style, "Book");
    EXPECT_EQ(f.postScriptName, "DejaVuSans");
    EXPECT_EQ(f.faceName(), "DejaVuSans");
    EXPECT_EQ(f.weight, 400);
    EXPECT_FALSE(f.italic);
    EXPECT_EQ(f.faceIndex, 0);
    EXPECT_DOUBLE_EQ(f.lineHeightFactor, (1901.0 + 483.0) / 2048.0);
}

TEST(ReadFontFaces, StyledFacesReadWeightItalicAndTypographicFamily)
{
    REQUIRE_FONT(kDejaVuDir / "DejaVuSerif-BoldItalic.ttf");
    const auto boldItalic = readFontFaces(kDejaVuDir / "DejaVuSerif-BoldItalic.ttf");
    ASSERT_EQ(boldItalic.size(), 1u);
    EXPECT_EQ(boldItalic[0].family, "DejaVu Serif");
    EXPECT_EQ(boldItalic[0].style, "Bold Italic");
    EXPECT_EQ(boldItalic[0].weight, 700);
    EXPECT_TRUE(boldItalic[0].italic);

    // ExtraLight's family name is "DejaVu Sans Light"; its typographic family is "DejaVu Sans".
    REQUIRE_FONT(kDejaVuDir / "DejaVuSans-ExtraLight.ttf");
    const auto light = readFontFaces(kDejaVuDir / "DejaVuSans-ExtraLight.ttf");
    ASSERT_EQ(light.size(), 1u);
    EXPECT_EQ(light[0].family, "DejaVu Sans");
    EXPECT_EQ(light[0].style, "ExtraLight");
    EXPECT_EQ(light[0].weight, 200);
}

TEST(ReadFontFaces, CollectionGivesEveryFaceWithItsIndex)
{
    REQUIRE_FONT(kWqyCollection);
    const auto faces = readFontFaces(kWqyCollection);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].family, "WenQuanYi Micro Hei");
    EXPECT_EQ(faces[0].postScriptName, "WenQuanYiMicroHei");
    EXPECT_EQ(faces[0].faceIndex, 0);
    EXPECT_EQ(faces[1].family, "WenQuanYi Micro Hei Mono");
    EXPECT_EQ(faces[1].postScriptName, "WenQuanYiMicroHeiMono");
    EXPECT_EQ(faces[1].faceIndex, 1);
    for (const auto& f : faces) {
        EXPECT_EQ(f.style, "Regular");
        EXPECT_EQ(f.weight, 400);
        EXPECT_DOUBLE_EQ(f.lineHeightFactor, (1918.0 + 483.0) / 2048.0);
    }
    EXPECT_EQ(readFontFileFaces(kWqyCollection).size(), 2u);
}

// fontconfig reads the same names independently; every installed font must agree with it.
TEST(ReadFontFaces, AgreesWithFontconfigOnInstalledFonts)
{
    if (!fs::exists("/usr/bin/fc-query"))
        GTEST_SKIP() << "fc-query not installed";
    int checked = 0;
    for (const fs::path& root : { fs::path("/usr/share/fonts/truetype") }) {
        if (!fs::exists(root))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file() || !isFontFile(e.path()))
                continue;
            int code = -1;
            const std::string out = test::runProgram(
                { "/usr/bin/fc-query", "-f", "%{index}|%{family[0]}|%{postscriptname}\n", e.path().string() }, &code);
            ASSERT_EQ(code, 0) << e.path();
            std::string expected;
            for (const auto& f : readFontFaces(e.path()))
                expected += std::to_string(f.faceIndex) + "|" + f.family + "|" + f.postScriptName + "\n";
            EXPECT_EQ(expected, out) << e.path();
            ++checked;
        }
    }
    if (checked == 0)
        GTEST_SKIP() << "no fonts installed";
}

TEST(ReadFontFaces, TruncatedCopiesNeverFailLoudly)
{
    REQUIRE_FONT(kDejaVuSans);
    TempDir dir("kx-font-trunc");
    const std::string bytes = readFile(kDejaVuSans);
    for (std::size_t keep : { std::size_t(0), std::size_t(3), std::size_t(11), std::size_t(12), std::size_t(100),
             bytes.size() / 4, bytes.size() / 2, bytes.size() - 1 }) {
        const auto path = dir / ("cut" + std::to_string(keep) + ".ttf");
        writeFile(path, bytes.substr(0, keep));
        const auto faces = readFontFaces(path);
        if (keep < 12 + 16) {
            EXPECT_TRUE(faces.empty()) << keep;
        }
        for (const auto& f : faces) {
            EXPECT_FALSE(f.family.empty());
            EXPECT_FALSE(f.postScriptName.empty());
        }
    }
}

TEST(ReadFontFaces, RejectsByNameSizeAndContent)
{
    TempDir dir("kx-font-reject");
    writeFile(dir / "text.ttf", "this is not a font at all, just some text");
    EXPECT_TRUE(readFontFaces(dir / "text.ttf").empty());
    EXPECT_TRUE(readFontFaces(dir / "missing.ttf").empty());
    fs::create_directories(dir / "folder.ttf");
    EXPECT_TRUE(readFontFaces(dir / "folder.ttf").empty());
    ASSERT_EQ(::mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
    EXPECT_TRUE(readFontFaces(dir / "pipe.ttf").empty()); // returns at once instead of waiting for a writer

    if (fs::exists(kDejaVuSans)) {
        fs::copy_file(kDejaVuSans, dir / "renamed.dat");
        EXPECT_TRUE(readFontFaces(dir / "renamed.dat").empty());
    }

    // A sparse file one byte above the limit is rejected without being read.
    const auto huge = dir / "huge.ttf";
    writeFile(huge, "");
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxFontFileBytes + 1)), 0);
    EXPECT_TRUE(readFontFaces(huge).empty());
}

} // namespace
} // namespace kx

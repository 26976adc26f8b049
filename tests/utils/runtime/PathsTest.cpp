#include "utils/Paths.h"
#include "support/TempDir.h"
#include "utils/StringUtils.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using kx::test::TempDir;
using kx::test::writeFile;

TEST(Paths, AppDataDirectoryIsTheWritableAppLocalDataLocation)
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(kx::toQString(kx::appDataDirectory()), expected);
    // All spellings name one folder.
    EXPECT_EQ(kx::userDataDir(), kx::appDataDirectory());
    EXPECT_EQ(kx::appLocalDataPath(), kx::appDataDirectory());
    EXPECT_EQ(kx::appLocalDataDir(), kx::appDataDirectory());
    EXPECT_EQ(kx::appDataDir(), kx::appDataDirectory());
}

TEST(Paths, StripBaseDirPrefixTable)
{
    std::string base = kx::pathToUtf8(kx::appDataDirectory());
    if (base.back() != '/')
        base.push_back('/');
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        { base + "Logs/kx.log", "Logs/kx.log" },
        { base + "a", "a" },
        { base, base }, // not longer than the prefix
        { base.substr(0, base.size() - 1), base.substr(0, base.size() - 1) },
        { "/elsewhere/" + base, "/elsewhere/" + base },
        { "", "" },
        { "relative/path", "relative/path" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::stripBaseDirPrefix(c.in), c.out) << c.in;
}

TEST(Paths, QStringConversionIsLossless)
{
    const char* samples[] = { "/tmp/plain.mp4", "/tmp/Ünïcödé 视频.mov", "relative\\back\\slash", "" };
    for (const char* s : samples) {
        const fs::path p(s);
        const QString q = kx::toQString(p);
        EXPECT_EQ(q, QString::fromUtf8(s));
        EXPECT_EQ(kx::toFsPath(q), p);
        EXPECT_EQ(kx::pathToUtf8(kx::utf8ToPath(s)), s);
    }
}

TEST(Paths, ResolveBuiltinAssetPathOrder)
{
    TempDir dir;
    // <root>/a/b/c/app is the program folder; resources may sit at several levels.
    const fs::path app = dir / "a/b/c/app";
    fs::create_directories(app);
    const QString appDir = kx::toQString(app);

    EXPECT_EQ(kx::resolveBuiltinAssetPathFrom(appDir, "TitleTemplates"), QString());

    fs::create_directories(dir / "a/resources/builtinassets/TitleTemplates");
    EXPECT_EQ(kx::resolveBuiltinAssetPathFrom(appDir, "TitleTemplates"),
        kx::toQString(dir / "a/resources/builtinassets/TitleTemplates"));

    fs::create_directories(dir / "a/b/c/resources/builtinassets/TitleTemplates");
    EXPECT_EQ(kx::resolveBuiltinAssetPathFrom(appDir, "TitleTemplates"),
        kx::toQString(dir / "a/b/c/resources/builtinassets/TitleTemplates"));

    writeFile(app / "builtinassets/DefaultText/BebasNeueBold.otf", "x");
    fs::create_directories(app / "builtinassets/TitleTemplates");
    EXPECT_EQ(
        kx::resolveBuiltinAssetPathFrom(appDir, "TitleTemplates"), kx::toQString(app / "builtinassets/TitleTemplates"));
    EXPECT_EQ(kx::resolveBuiltinAssetPathFrom(appDir, "DefaultText/BebasNeueBold.otf"),
        kx::toQString(app / "builtinassets/DefaultText/BebasNeueBold.otf"));
}

TEST(Paths, ResolveBuiltinAssetPathStopsAfterThreeAncestors)
{
    TempDir dir;
    const fs::path app = dir / "l1/l2/l3/l4/app";
    fs::create_directories(app);
    fs::create_directories(dir / "l1/resources/builtinassets/SoundEffects");
    // app, l4, l3, l2 are tried; l1 is the fourth ancestor and is not.
    EXPECT_EQ(kx::resolveBuiltinAssetPathFrom(kx::toQString(app), "SoundEffects"), QString());
    EXPECT_EQ(kx::resolveBuiltinAssetPathFrom(kx::toQString(dir / "l1/l2/l3/l4"), "SoundEffects"),
        kx::toQString(dir / "l1/resources/builtinassets/SoundEffects"));
}

TEST(Strings, EqualsIgnoreCaseAsciiTable)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        { "Noto Sans", "noto sans", true },
        { "ARIAL", "arial", true },
        { "", "", true },
        { "abc", "abcd", false },
        { "[@`{", "[@`{", true },
        { "@", "`", false }, // 0x40 and 0x60 are not letters
        { "Émile", "émile", false }, // non-ASCII letters are not folded
        { "café", "CAFé", true },
        { "\xc3\x89", "\xc3\xa9", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kx::equalsIgnoreCaseAscii(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(kx::equalsIgnoreCaseAscii(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(kx::toLowerAscii("MiXeD Ünï 123"), "mixed Ünï 123");
}

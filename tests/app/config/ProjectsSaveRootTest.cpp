// The projects folder preference: path normalisation (both path syntaxes) and the setter's
// folder creation, change detection and persistence.
#include "app/config/ProjectsSaveRoot.h"
#include "app/config/AppPreferences.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/Paths.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kx {
namespace {

using test::LogCapture;
using test::TempDir;

struct NormalizeCase {
    const char* name;
    PathSyntax syntax;
    const char* input;
    const char* expected;
};

class ProjectsRootText : public ::testing::TestWithParam<NormalizeCase> { };

TEST_P(ProjectsRootText, Normalises)
{
    const NormalizeCase& c = GetParam();
    // Neither the default folder nor a current root match these inputs.
    EXPECT_EQ(normalizeProjectsSaveRoot(
                  QString::fromUtf8(c.input), QStringLiteral("/nonexistent/default/Projects"), QString(), c.syntax),
        QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectsRootText,
    ::testing::Values(NormalizeCase { "empty_stays_empty", PathSyntax::Posix, "", "" },
        NormalizeCase { "posix_folder", PathSyntax::Posix, "/media/work", "/media/work/KX Projects" },
        NormalizeCase { "posix_trailing", PathSyntax::Posix, "/media/work///", "/media/work/KX Projects" },
        NormalizeCase { "posix_root", PathSyntax::Posix, "/", "/KX Projects" },
        NormalizeCase { "posix_already", PathSyntax::Posix, "/media/KX Projects/", "/media/KX Projects" },
        NormalizeCase { "posix_backslash_is_a_name", PathSyntax::Posix, "/media/a\\", "/media/a\\/KX Projects" },
        NormalizeCase { "posix_unicode", PathSyntax::Posix, "/home/u/作品", "/home/u/作品/KX Projects" },
        NormalizeCase { "win_bare_drive", PathSyntax::Windows, "E:", "E:\\KX Projects" },
        NormalizeCase { "win_drive_root", PathSyntax::Windows, "E:/", "E:\\KX Projects" },
        NormalizeCase { "win_drive_root_backslash", PathSyntax::Windows, "E:\\", "E:\\KX Projects" },
        NormalizeCase { "win_folder", PathSyntax::Windows, "D:/Work", "D:\\Work\\KX Projects" },
        NormalizeCase { "win_trailing_mixed", PathSyntax::Windows, "D:\\Work\\/", "D:\\Work\\KX Projects" },
        NormalizeCase { "win_already", PathSyntax::Windows, "D:/Work/KX Projects", "D:\\Work\\KX Projects" },
        NormalizeCase { "win_unc", PathSyntax::Windows, "//host/share/", "\\\\host\\share\\KX Projects" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectsRootText, KnownRootsGetNoSubfolder)
{
    TempDir dir("kx-root");
    const QString defaultRoot = toQString(dir / "Projects");
    QDir().mkpath(defaultRoot);
    EXPECT_EQ(normalizeProjectsSaveRoot(defaultRoot + "/", defaultRoot, QString(), PathSyntax::Posix), defaultRoot);
    // The same folder through another spelling still counts as the default folder.
    EXPECT_EQ(
        normalizeProjectsSaveRoot(toQString(dir.path()) + "/./Projects", defaultRoot, QString(), PathSyntax::Posix),
        toQString(dir.path()) + "/./Projects");
    const QString current = toQString(dir / "Mine");
    EXPECT_EQ(normalizeProjectsSaveRoot(current, defaultRoot, current, PathSyntax::Posix), current);
}

class ProjectsSaveRootSetter : public ::testing::Test {
protected:
    TempDir m_dir { "kx-root" };
    QString folder(const char* name) const { return toQString(m_dir / name); }
};

TEST_F(ProjectsSaveRootSetter, DefaultIsDataFolderProjects)
{
    AppPreferences prefs(m_dir / "data");
    EXPECT_EQ(prefs.projectsSaveRoot(), QString());
    EXPECT_EQ(prefs.effectiveProjectsSaveRoot(), QDir::toNativeSeparators(toQString(m_dir / "data" / "Projects")));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "data" / "Projects")) << "creates nothing";
}

TEST_F(ProjectsSaveRootSetter, ChosenFolderGetsSubfolderIsCreatedAndSaved)
{
    AppPreferences prefs(m_dir / "data");
    QSignalSpy spy(&prefs, &AppPreferences::projectsSaveRootChanged);
    LogCapture log;
    prefs.setProjectsSaveRoot(folder("Work") + "/");
    const QString expected = folder("Work") + "/KX Projects";
    EXPECT_EQ(prefs.projectsSaveRoot(), expected);
    EXPECT_EQ(prefs.effectiveProjectsSaveRoot(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "Work" / "KX Projects"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(log.count(spdlog::level::info, "AppPreferences::setProjectsSaveRoot: " + expected.toStdString()), 1);
    EXPECT_EQ(nlohmann::json::parse(test::readFile(m_dir / "data" / "preferences.json")).at("projectsSaveRoot"),
        expected.toStdString());

    // Choosing the normalised folder, or the chosen one again, changes nothing.
    prefs.setProjectsSaveRoot(expected);
    prefs.setProjectsSaveRoot(expected + "/");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(AppPreferences(m_dir / "data").projectsSaveRoot(), expected) << "loaded as stored";
}

TEST_F(ProjectsSaveRootSetter, DefaultFolderIsStoredWithoutSubfolder)
{
    AppPreferences prefs(m_dir / "data");
    prefs.setProjectsSaveRoot(toQString(m_dir / "data" / "Projects"));
    EXPECT_EQ(prefs.projectsSaveRoot(), toQString(m_dir / "data" / "Projects"));
}

TEST_F(ProjectsSaveRootSetter, EmptyGoesBackToTheDefault)
{
    AppPreferences prefs(m_dir / "data");
    prefs.setProjectsSaveRoot(folder("Work"));
    QSignalSpy spy(&prefs, &AppPreferences::projectsSaveRootChanged);
    prefs.setProjectsSaveRoot(QString());
    EXPECT_EQ(prefs.projectsSaveRoot(), QString());
    EXPECT_EQ(spy.count(), 1);
    prefs.setProjectsSaveRoot(QString());
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ProjectsSaveRootSetter, UncreatableFolderIsDropped)
{
    test::writeFile(m_dir / "blocker", "a file, not a folder");
    AppPreferences prefs(m_dir / "data");
    QSignalSpy spy(&prefs, &AppPreferences::projectsSaveRootChanged);
    LogCapture log;
    prefs.setProjectsSaveRoot(folder("blocker") + "/sub");
    EXPECT_EQ(prefs.projectsSaveRoot(), QString());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(log.count(spdlog::level::warn, "AppPreferences::setProjectsSaveRoot: cannot create '"), 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "data" / "preferences.json"));
}

} // namespace
} // namespace kx

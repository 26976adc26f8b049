// Application settings: custom colours, copyright tips, the two flags, the in-place file and
// its failure paths.
#include "app/config/AppSettings.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::LogCapture;
using test::TempDir;

QJsonObject readSettingsFile(const TempDir& dir)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(test::readFile(dir / "app-settings.json"))).object();
}

TEST(AppSettings, MissingFileGivesDefaults)
{
    TempDir dir("kx-settings");
    AppSettings settings(dir.path());
    EXPECT_TRUE(settings.customColors().isEmpty());
    EXPECT_FALSE(settings.cutoutSaveToLibrary());
    EXPECT_TRUE(settings.shouldShowProjectPathNotFound());
    EXPECT_TRUE(settings.shouldShowCopyrightTips(QStringLiteral("font"), false));
    EXPECT_FALSE(std::filesystem::exists(dir / "app-settings.json"));
}

TEST(AppSettings, AddCustomColorNormalisesAndPutsNewestFirst)
{
    TempDir dir("kx-settings");
    AppSettings settings(dir.path());
    QSignalSpy spy(&settings, &AppSettings::customColorsChanged);

    settings.addCustomColor(QColor(QStringLiteral("#ff8800")));
    settings.addCustomColor(QColor(0, 0x10, 0xab, 0x40)); // alpha is dropped
    EXPECT_EQ(settings.customColors(), (QStringList { "#0010AB", "#FF8800" }));
    EXPECT_EQ(spy.count(), 2);

    // Already present (in any case), or invalid: no change, no signal, no write.
    std::filesystem::remove(dir / "app-settings.json");
    settings.addCustomColor(QColor(QStringLiteral("#FF8800")));
    settings.addCustomColor(QColor());
    settings.addCustomColor(QColor(QStringLiteral("not a colour")));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "app-settings.json"));
    EXPECT_EQ(settings.customColors(), (QStringList { "#0010AB", "#FF8800" }));
}

TEST(AppSettings, RemoveCustomColorAtChecksTheIndex)
{
    TempDir dir("kx-settings");
    AppSettings settings(dir.path());
    for (const char* c : { "#111111", "#222222", "#333333" })
        settings.addCustomColor(QColor(QString::fromLatin1(c)));
    QSignalSpy spy(&settings, &AppSettings::customColorsChanged);
    settings.removeCustomColorAt(-1);
    settings.removeCustomColorAt(3);
    EXPECT_EQ(spy.count(), 0);
    settings.removeCustomColorAt(1);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(settings.customColors(), (QStringList { "#333333", "#111111" }));
    EXPECT_EQ(readSettingsFile(dir).value("customColors").toArray(), QJsonArray({ "#333333", "#111111" }));

    settings.clearCustomColors();
    settings.clearCustomColors();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(AppSettings(dir.path()).customColors().isEmpty());
}

TEST(AppSettings, LoadedColoursAreCheckedUpperCasedAndDeduplicated)
{
    TempDir dir("kx-settings");
    test::writeFile(dir / "app-settings.json", R"({"version": 1, "customColors":
        ["#abcdef", "#ABCDEF", "red", "#12345", "#GGGGGG", 123, null, "#00ff00", "#00ff00ff", " #010203"]})");
    AppSettings settings(dir.path());
    EXPECT_EQ(settings.customColors(), (QStringList { "#ABCDEF", "#00FF00" }));
}

TEST(AppSettings, FileIsWrittenWholeWithEveryKey)
{
    TempDir dir("kx-settings");
    test::writeFile(dir / "app-settings.json", R"({"version": 1, "backgroundImages": [{"path": "/a.png"}]})");
    AppSettings settings(dir.path());
    settings.setCutoutSaveToLibrary(true);
    settings.dismissCopyrightTips(QStringLiteral("font"));
    settings.dismissCopyrightTips(QStringLiteral("audio"));
    const QJsonObject file = readSettingsFile(dir);
    EXPECT_EQ(file.value("version").toInt(), 1);
    EXPECT_EQ(file.value("customColors").toArray(), QJsonArray());
    EXPECT_EQ(file.value("backgroundImages").toArray(), QJsonArray({ QJsonObject { { "path", "/a.png" } } }))
        << "kept as read";
    EXPECT_EQ(file.value("copyrightTipsDismissed").toArray(), QJsonArray({ "audio", "font" }));
    EXPECT_TRUE(file.value("cutoutSaveToLibrary").toBool());
    EXPECT_FALSE(file.value("projectPathNotFoundDismissed").toBool());
    EXPECT_TRUE(file.contains("projectPathNotFoundDismissed"));
    // Indented, not compact.
    EXPECT_NE(test::readFile(dir / "app-settings.json").find("\n    \""), std::string::npos);
}

TEST(AppSettings, CopyrightTipsAskOncePerDragAndRespectDismissal)
{
    TempDir dir("kx-settings");
    AppSettings settings(dir.path());
    const QString font = QStringLiteral("font");
    const QString filter = QStringLiteral("filter");

    EXPECT_TRUE(settings.shouldShowCopyrightTips(font, false));
    EXPECT_TRUE(settings.shouldShowCopyrightTips(font, false)) << "a click asks every time";
    EXPECT_TRUE(settings.shouldShowCopyrightTips(font, true));
    EXPECT_FALSE(settings.shouldShowCopyrightTips(font, true)) << "a drop asks at most once per run";
    EXPECT_TRUE(settings.shouldShowCopyrightTips(font, false));
    EXPECT_TRUE(settings.shouldShowCopyrightTips(filter, true)) << "per identifier";

    settings.dismissCopyrightTips(font);
    EXPECT_FALSE(settings.shouldShowCopyrightTips(font, false));

    std::filesystem::remove(dir / "app-settings.json");
    settings.dismissCopyrightTips(font);
    settings.dismissCopyrightTips(QString());
    EXPECT_FALSE(std::filesystem::exists(dir / "app-settings.json")) << "nothing to save";

    AppSettings next(dir.path()); // a new run: the drag memory is empty, the dismissal is not
    EXPECT_TRUE(next.shouldShowCopyrightTips(filter, true));
    settings.dismissCopyrightTips(QStringLiteral("audio"));
    AppSettings third(dir.path());
    EXPECT_FALSE(third.shouldShowCopyrightTips(font, true));
    EXPECT_FALSE(third.shouldShowCopyrightTips(QStringLiteral("audio"), false));
}

TEST(AppSettings, DismissedListSkipsEmptyAndNonStringEntries)
{
    TempDir dir("kx-settings");
    test::writeFile(dir / "app-settings.json", R"({"copyrightTipsDismissed": ["", 5, "audio", null, ["x"]]})");
    AppSettings settings(dir.path());
    EXPECT_EQ(settings.data().copyrightTipsDismissed, (QSet<QString> { "audio" }));
}

TEST(AppSettings, FlagsAreSavedOnceAndSignalled)
{
    TempDir dir("kx-settings");
    {
        AppSettings settings(dir.path());
        QSignalSpy spy(&settings, &AppSettings::cutoutSaveToLibraryChanged);
        settings.setCutoutSaveToLibrary(false);
        EXPECT_EQ(spy.count(), 0);
        settings.setCutoutSaveToLibrary(true);
        settings.setCutoutSaveToLibrary(true);
        EXPECT_EQ(spy.count(), 1);
        settings.dismissProjectPathNotFound();
        EXPECT_FALSE(settings.shouldShowProjectPathNotFound());
    }
    AppSettings settings(dir.path());
    EXPECT_TRUE(settings.cutoutSaveToLibrary());
    EXPECT_FALSE(settings.shouldShowProjectPathNotFound());
}

TEST(AppSettings, ReloadSignalsOnlyWhatDiffers)
{
    TempDir dir("kx-settings");
    AppSettings settings(dir.path());
    settings.addCustomColor(QColor(Qt::red));
    QSignalSpy colors(&settings, &AppSettings::customColorsChanged);
    QSignalSpy cutout(&settings, &AppSettings::cutoutSaveToLibraryChanged);
    settings.reload();
    EXPECT_EQ(colors.count(), 0);
    test::writeFile(dir / "app-settings.json", R"({"customColors": ["#FF0000", "#00FF00"]})");
    settings.reload();
    EXPECT_EQ(colors.count(), 1);
    EXPECT_EQ(cutout.count(), 0);
    EXPECT_EQ(settings.customColors(), (QStringList { "#FF0000", "#00FF00" }));
}

struct BrokenFileCase {
    const char* name;
    const char* content;
    const char* warning;
};

class AppSettingsBrokenFile : public ::testing::TestWithParam<BrokenFileCase> { };

TEST_P(AppSettingsBrokenFile, LogsAndStartsEmpty)
{
    const BrokenFileCase& c = GetParam();
    TempDir dir("kx-settings");
    test::writeFile(dir / "app-settings.json", c.content);
    LogCapture log;
    AppSettings settings(dir.path());
    EXPECT_TRUE(settings.customColors().isEmpty());
    EXPECT_EQ(log.count(spdlog::level::warn, c.warning), 1);
    settings.addCustomColor(QColor(Qt::blue)); // the next save replaces the damaged file
    EXPECT_EQ(readSettingsFile(dir).value("customColors").toArray(), QJsonArray({ "#0000FF" }));
}

INSTANTIATE_TEST_SUITE_P(Cases, AppSettingsBrokenFile,
    ::testing::Values(BrokenFileCase { "truncated", R"({"customColors": ["#FF)", "AppSettings: parse failed: " },
        BrokenFileCase { "array", R"(["#FF0000"])", "AppSettings: parse failed: not a JSON object" },
        BrokenFileCase { "empty", "", "AppSettings: parse failed: " }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppSettings, UnopenableFileIsLoggedAndChangesStayInMemory)
{
    TempDir dir("kx-settings");
    std::filesystem::create_directories(dir / "app-settings.json"); // a folder where the file belongs
    LogCapture log;
    AppSettings settings(dir.path());
    EXPECT_EQ(log.count(spdlog::level::warn, "AppSettings: open for read failed: "), 1);
    QSignalSpy spy(&settings, &AppSettings::customColorsChanged);
    settings.addCustomColor(QColor(Qt::green));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(settings.customColors(), (QStringList { "#00FF00" }));
    EXPECT_EQ(log.count(spdlog::level::err, "AppSettings: open for write failed: "), 1);
}

TEST(AppSettings, NoWritableLocationSkipsTheSave)
{
    LogCapture log;
    AppSettings settings { std::filesystem::path() };
    QSignalSpy spy(&settings, &AppSettings::cutoutSaveToLibraryChanged);
    settings.setCutoutSaveToLibrary(true);
    EXPECT_TRUE(settings.cutoutSaveToLibrary());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "AppSettings: save skipped, no writable location"), 1);
}

} // namespace
} // namespace kx

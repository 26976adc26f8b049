// Insertion from the Text tab: presets as styled texts or their template, templates with the
// style of their meta, online templates after their download, and the guards.
#include "TextPanelTestSupport.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QSettings>
#include <QSignalSpy>

namespace kx::test {
namespace {

using text::TextPanelViewModel;

TEST(TextPanelInsert, PresetsTable)
{
    IsolatedUserFolders user;
    TextPanelUnderTest panel;
    auto& vm = panel.start();
    struct Case {
        const char* name;
        std::function<QString()> insert;
        double x, y, anchorX, anchorY;
        int grid;
        qint64 atUs;
        QString track;
    };
    const Case cases[] = {
        { "plain at the playhead", [&] { return vm.insertDefaultStyleToTrack(7, QString()); }, 0.5, 0.85, 0.5, 0.5, -1,
            -1, QString() },
        { "time (grid 3)", [&] { return vm.insertDefaultStyleToTrack(4, "t1"); }, 0.0, 0.5, 0.0, 0.5, 3, -1, "t1" },
        { "location vertical (grid 4)", [&] { return vm.insertDefaultStyleToTrack(5, QString()); }, 0.5, 0.5, 0.5, 0.5,
            4, -1, QString() },
        { "date horizontal (grid 6)", [&] { return vm.insertDefaultStyleToTrack(2, QString()); }, 0.0, 1.0, 0.0, 1.0, 6,
            -1, QString() },
        { "dropped on the preview", [&] {
             vm.insertDefaultStyleAt(4, 0.2, 0.3);
             return QStringLiteral("x");
         },
            0.2, 0.3, 0.5, 0.5, -1, -1, QString() },
        { "dropped on a track at 1500 ms", [&] { return vm.insertDefaultStyleToTrackAtTime(7, "t2", 1500); }, 0.5, 0.85,
            0.5, 0.5, -1, 1'500'000, "t2" },
        { "negative time goes to 0", [&] { return vm.insertDefaultStyleToTrackAtTime(7, "t2", -5); }, 0.5, 0.85, 0.5,
            0.5, -1, 0, "t2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.log->textInserts.clear();
        EXPECT_FALSE(c.insert().isEmpty());
        ASSERT_EQ(panel.log->textInserts.size(), 1u);
        const auto& ins = panel.log->textInserts[0];
        ASSERT_TRUE(ins.styled);
        EXPECT_DOUBLE_EQ(ins.style.posXNorm, c.x);
        EXPECT_DOUBLE_EQ(ins.style.posYNorm, c.y);
        EXPECT_DOUBLE_EQ(ins.style.anchorPointX01, c.anchorX);
        EXPECT_DOUBLE_EQ(ins.style.anchorPointY01, c.anchorY);
        EXPECT_EQ(ins.style.gridPosition, c.grid);
        EXPECT_EQ(ins.atUs, c.atUs);
        EXPECT_EQ(ins.trackUuid, c.track);
    }
    // The plain preset's fields.
    panel.log->textInserts.clear();
    vm.insertDefaultStyleToTrack(7, QString());
    const TextStyleSnapshot& plain = panel.log->textInserts[0].style;
    EXPECT_EQ(plain.content, QString());
    EXPECT_EQ(plain.placeholder, QStringLiteral("Input Title"));
    EXPECT_EQ(plain.titleType, 7);
    EXPECT_EQ(plain.letterSpacing, 0);
    EXPECT_EQ(plain.fontFamily, QStringLiteral("Inter"));
    EXPECT_EQ(plain.fontPointSize, 18.0);
    // Location gets its translated placeholder; a bubble its look.
    panel.log->textInserts.clear();
    vm.insertDefaultStyleToTrack(6, QString());
    vm.insertDefaultStyleToTrack(22, QString());
    EXPECT_EQ(panel.log->textInserts[0].style.placeholder, QStringLiteral("textpanel.default.locationPlaceholder"));
    EXPECT_EQ(panel.log->textInserts[1].style.backgroundRadius, 50);
    EXPECT_TRUE(panel.log->textInserts[1].style.backgroundEnabled);
    EXPECT_EQ(panel.log->textInserts[1].style.fillColor, 0xFF000000u);

    // The subtitle preset inserts its template with the text unchanged at its own position.
    panel.log->textInserts.clear();
    vm.insertDefaultStyleToTrack(15, QString());
    ASSERT_EQ(panel.log->textInserts.size(), 1u);
    EXPECT_FALSE(panel.log->textInserts[0].styled);
    EXPECT_EQ(panel.log->textInserts[0].md5, QString::fromLatin1(text::kSubtitleLeftTemplateMd5));
    EXPECT_EQ(panel.log->textInserts[0].content, QStringLiteral("Input Title"));
    EXPECT_DOUBLE_EQ(panel.log->textInserts[0].y, 0.85);
}

TEST(TextPanelInsert, DatePresetsShowTheMediaDateOrToday)
{
    IsolatedUserFolders user;
    TextPanelUnderTest panel;
    auto& vm = panel.start();
    const QDateTime shot(QDate(2021, 3, 14), QTime(9, 26));
    panel.log->creationDateMs = shot.toMSecsSinceEpoch();
    vm.insertDefaultStyleToTrack(2, QString());
    const auto& dated = panel.log->textInserts.back().style;
    EXPECT_FALSE(dated.content.isEmpty());
    EXPECT_TRUE(dated.content.contains(QStringLiteral("2021")) || dated.content.contains(QStringLiteral("14")))
        << dated.content.toStdString();
    EXPECT_EQ(dated.dateIntervalMs, shot.toMSecsSinceEpoch());
    EXPECT_TRUE(dated.placeholder.isEmpty());
    panel.log->creationDateMs = 0;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    vm.insertDefaultStyleToTrack(4, QString());
    EXPECT_GE(panel.log->textInserts.back().style.dateIntervalMs, before - 1000);
}

TEST(TextPanelInsert, GuardsAndRefusals)
{
    IsolatedUserFolders user;
    TextPanelUnderTest panel;
    auto& vm = panel.start();
    LogCapture log;
    panel.log->durationMs = 0;
    EXPECT_EQ(vm.insertDefaultStyleToTrack(7, QString()), QString());
    vm.insertTemplate("b1");
    EXPECT_EQ(log.count("insertDefaultStyle: blocked, project has no media yet"), 1);
    EXPECT_EQ(log.count("insertTemplate: blocked, project has no media yet"), 1);
    panel.log->durationMs = 5000;
    EXPECT_EQ(vm.insertDefaultStyleToTrack(99, QString()), QString());
    EXPECT_EQ(log.count("insertDefaultStyle: unknown styleType 99"), 1);
    vm.insertTemplate("nowhere");
    EXPECT_EQ(log.count("insertTemplate: md5 'nowhere' not found"), 1);
    vm.insertGridItem(-1);
    vm.insertGridItem(15);
    EXPECT_EQ(log.count("insertGridItem: row -1 out of range (size 15)"), 1);
    EXPECT_EQ(log.count("insertGridItem: row 15 out of range (size 15)"), 1);
    EXPECT_TRUE(panel.log->textInserts.empty());

    TextPanelUnderTest noSession;
    auto& lonely = noSession.start(false);
    EXPECT_EQ(lonely.insertDefaultStyleToTrack(7, QString()), QString());
    EXPECT_EQ(log.count("insertDefaultStyle: no session"), 1);
}

TEST(TextPanelInsert, BuiltInTemplatesUseTheirMeta)
{
    IsolatedUserFolders user;
    TextPanelUnderTest panel;
    auto& vm = panel.start();
    vm.selectCategory("cover");
    vm.insertGridItem(0);
    ASSERT_EQ(panel.log->textInserts.size(), 1u);
    EXPECT_EQ(panel.log->textInserts[0].md5, QStringLiteral("b1"));
    EXPECT_EQ(panel.log->textInserts[0].content, QStringLiteral("BIG\nsmall"));
    EXPECT_DOUBLE_EQ(panel.log->textInserts[0].x, 0.5);
    EXPECT_EQ(panel.log->textInserts[0].atUs, -1);
    LogCapture log;
    vm.insertTemplateAt("b2", 0.1, 0.9); // broken meta: its name, at the drop point
    EXPECT_EQ(log.count("cannot parse template"), 1);
    EXPECT_EQ(panel.log->textInserts[1].content, QStringLiteral("Broken"));
    EXPECT_DOUBLE_EQ(panel.log->textInserts[1].x, 0.1);
    EXPECT_DOUBLE_EQ(panel.log->textInserts[1].y, 0.9);
}

TEST(TextPanelInsert, OnlineTemplatesWaitForTheirDownload)
{
    IsolatedUserFolders user;
    QSettings().setValue(TextPanelViewModel::kLastCategoryKey, QStringLiteral("online:c1"));
    TextPanelUnderTest panel;
    panel.answer = onlineLibrary();
    auto& vm = panel.start();
    panel.settle();
    QSignalSpy failed(&vm, &TextPanelViewModel::templateDownloadFailed);

    vm.insertTemplateAt("on1", 0.3, 0.4);
    EXPECT_TRUE(panel.log->textInserts.empty());
    ASSERT_EQ(panel.client->installs.back(), std::make_pair(std::string("on1"), true));
    EXPECT_TRUE(panel.row("on1").downloading);
    vm.insertTemplate("on2"); // replaces the pending insertion
    EXPECT_EQ(vm.pendingInsertionMd5(), std::optional<std::string>("on2"));
    panel.client->finish("on1", true, "First");
    EXPECT_TRUE(panel.log->textInserts.empty()); // installed, not inserted
    EXPECT_FALSE(panel.row("on1").needsDownload);
    panel.client->finish("on2", true, "Second");
    ASSERT_EQ(panel.log->textInserts.size(), 1u);
    EXPECT_EQ(panel.log->textInserts[0].md5, QStringLiteral("on2"));
    EXPECT_EQ(panel.log->textInserts[0].content, QStringLiteral("Second"));
    EXPECT_FALSE(vm.pendingInsertionMd5());

    // Installed in the background after the grid was built: found by looking again.
    writeText(panel.downloads.path() / "on3" / "p" / "meta.json", R"({"titles":[{"text":"Third"}]})");
    vm.insertTemplate("on3");
    ASSERT_EQ(panel.log->textInserts.size(), 2u);
    EXPECT_EQ(panel.log->textInserts[1].content, QStringLiteral("Third"));

    // A user download that fails: nothing inserted, the tab is told.
    panel.answer.reset();
    texttpl::Library more = onlineLibrary();
    more.materials["c1"].push_back({ "u5", "on5", "Late", "", 5, "{}" });
    TextPanelUnderTest second;
    QSettings().setValue(TextPanelViewModel::kLastCategoryKey, QStringLiteral("online:c1"));
    second.answer = more;
    auto& vm2 = second.start();
    second.settle();
    QSignalSpy failed2(&vm2, &TextPanelViewModel::templateDownloadFailed);
    vm2.insertTemplate("on5");
    second.client->finish("on5", false);
    EXPECT_EQ(failed2.count(), 1);
    EXPECT_FALSE(vm2.pendingInsertionMd5());
    EXPECT_TRUE(second.log->textInserts.empty());
    EXPECT_FALSE(vm2.prefetchStopped()); // user failures do not count against prefetch
    EXPECT_EQ(failed.count(), 0);
}

} // namespace
} // namespace kx::test

#include "LifecycleFixture.h"

#include "editor/CommandStack.h"
#include "utils/json/JsonFile.h"

#include <QFileInfo>

#include <string>
#include <vector>

namespace kx::test {
namespace {

// Names of the session signals in the order they were emitted.
class SignalLog {
public:
    explicit SignalLog(EditorSession* s)
    {
        add(s, &EditorSession::projectChanged, "projectChanged");
        add(s, &EditorSession::projectCanvasSizeChanged, "projectCanvasSizeChanged");
        add(s, &EditorSession::currentPageChanged, "currentPageChanged");
        add(s, &EditorSession::playheadMsChanged, "playheadMsChanged");
        add(s, &EditorSession::durationMsChanged, "durationMsChanged");
        add(s, &EditorSession::playingChanged, "playingChanged");
        add(s, &EditorSession::selectedClipIdChanged, "selectedClipIdChanged");
        add(s, &EditorSession::trimClipIdChanged, "trimClipIdChanged");
        add(s, &EditorSession::previewSelectionFrameVisibleChanged, "previewSelectionFrameVisibleChanged");
    }
    std::vector<std::string> names;
    // The tail of the log from the last projectChanged on.
    std::vector<std::string> fromLastProjectChanged() const
    {
        for (std::size_t i = names.size(); i-- > 0;)
            if (names[i] == "projectChanged")
                return { names.begin() + static_cast<std::ptrdiff_t>(i), names.end() };
        return {};
    }

private:
    template <typename Signal> void add(EditorSession* s, Signal sig, const char* name)
    {
        QObject::connect(s, sig, s, [this, name] { names.emplace_back(name); });
    }
};

const std::vector<std::string> kResetOrder = { "projectChanged", "projectCanvasSizeChanged", "currentPageChanged",
    "playheadMsChanged", "durationMsChanged", "playingChanged" };

std::int64_t briefModifiedMs(const std::filesystem::path& folder)
{
    const auto j = readJsonFromFile(folder / "brief.json");
    return j ? j->value("lastModifiedTimeMs", std::int64_t { -1 }) : -1;
}

TEST_F(LifecycleTest, NewProjectIsOpenSquareAndTitledWithResetSignalsInOrder)
{
    SignalLog log(session.get());
    life->newProject(toQString(dir / "fresh"));
    ASSERT_TRUE(session->hasProject());
    EXPECT_EQ(session->projectCanvasSize(), QSize(1080, 1080));
    EXPECT_FALSE(life->projectTitle().isEmpty());
    EXPECT_EQ(life->projectDirPath(), toQString(project().directory()));
    EXPECT_TRUE(session->selectedClipId().isEmpty());
    EXPECT_EQ(log.fromLastProjectChanged(), kResetOrder);
}

TEST_F(LifecycleTest, OpenSelectsTheEarliestMainSliceAndMovesThePlayhead)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) { b.main({ 2 * kSecond, 3 * kSecond }); });
    session->setPlayheadUs(5 * kSecond);
    SignalLog log(session.get());
    life->openProject(toQString(folder));
    ASSERT_TRUE(session->hasProject());
    EXPECT_EQ(session->selectedClipId(), QStringLiteral("m0"));
    EXPECT_TRUE(session->previewSelectionFrameVisible());
    EXPECT_EQ(session->playheadUs(), 0);
    EXPECT_FALSE(session->canUndo());
    EXPECT_EQ(log.fromLastProjectChanged(), kResetOrder);
    // The posted repaint announces the playhead once more after the event.
    const auto before = log.names.size();
    QCoreApplication::processEvents();
    ASSERT_GT(log.names.size(), before);
    EXPECT_EQ(log.names.back(), "playheadMsChanged");
}

TEST_F(LifecycleTest, OpenOfAnEmptyMainTrackSelectsNothing)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder&) {});
    life->openProject(toQString(folder));
    ASSERT_TRUE(session->hasProject());
    EXPECT_TRUE(session->selectedClipId().isEmpty());
    EXPECT_FALSE(session->previewSelectionFrameVisible());
    EXPECT_EQ(session->playheadUs(), 0);
}

TEST_F(LifecycleTest, OpenRepairsALeadingGapAndKeepsTheModificationTime)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) {
        VideoSlice s = makeVideoSlice("late", 2 * kSecond, kSecond);
        b.mainSlice(s);
    });
    const std::int64_t modified = briefModifiedMs(folder);
    ASSERT_GT(modified, 0);
    life->openProject(toQString(folder));
    ASSERT_TRUE(session->hasProject());
    EXPECT_EQ(project().currentState().videoTracks[0].items.at(0).startTimeUs, 0);
    EXPECT_FALSE(project().isDirty()); // the repair was saved
    EXPECT_EQ(briefModifiedMs(folder), modified);
    life->closeProject();

    // The repaired page is what the folder holds now.
    Project reread;
    ASSERT_TRUE(reread.open(folder));
    EXPECT_EQ(reread.currentState().videoTracks[0].items.at(0).startTimeUs, 0);
}

TEST_F(LifecycleTest, FailedOpenClosesTheOpenProjectAndAdvancesTheToken)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) { b.main({ kSecond }); });
    life->openProject(toQString(folder));
    ASSERT_TRUE(session->hasProject());
    const auto token = life->autoSaveToken();
    life->openProject(toQString(dir / "no-such-project"));
    EXPECT_FALSE(session->hasProject());
    EXPECT_GT(life->autoSaveToken(), token);
    EXPECT_TRUE(life->projectTitle().isEmpty());
    EXPECT_TRUE(life->projectDirPath().isEmpty());
}

TEST_F(LifecycleTest, CloseClearsTransientStateAndASecondCloseEmitsNothing)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) { b.main({ kSecond, kSecond }); });
    life->openProject(toQString(folder));
    session->setTrimClipId(QStringLiteral("m1"));
    session->setPlayheadUs(1500000);
    session->setPreviewOverrideUs(200000);
    SignalLog log(session.get());
    life->closeProject();
    EXPECT_FALSE(session->hasProject());
    EXPECT_TRUE(session->selectedClipId().isEmpty());
    EXPECT_TRUE(session->trimClipId().isEmpty());
    EXPECT_FALSE(session->previewSelectionFrameVisible());
    EXPECT_FALSE(session->hasPreviewOverride());
    EXPECT_EQ(session->playheadUs(), 0);
    EXPECT_TRUE(life->projectTitle().isEmpty());
    EXPECT_EQ(log.fromLastProjectChanged(), kResetOrder);

    log.names.clear();
    life->closeProject();
    EXPECT_TRUE(log.names.empty());
}

TEST_F(LifecycleTest, CloseSavesADirtyProject)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) { b.main({ kSecond }); });
    life->openProject(toQString(folder));
    ProjectBuilder(project()).main({ kSecond, kSecond }).applyAsEdit();
    life->closeProject();
    Project reread;
    ASSERT_TRUE(reread.open(folder));
    EXPECT_EQ(reread.currentState().videoTracks[0].items.size(), 2u);
}

TEST_F(LifecycleTest, ProjectTitleRules)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder&) {});
    life->openProject(toQString(folder));
    const QString initial = life->projectTitle();
    QSignalSpy changed(session.get(), &EditorSession::projectChanged);

    // Blanks or the current title change nothing.
    for (const QString& t : { QStringLiteral("   "), QString(), initial }) {
        life->setProjectTitle(t);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_FALSE(project().isDirty());
    }
    life->setProjectTitle(QStringLiteral("  Holiday  "));
    EXPECT_EQ(life->projectTitle(), QStringLiteral("Holiday"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(project().isDirty());
    life->saveProject();
    life->closeProject();
    life->openProject(toQString(folder));
    EXPECT_EQ(life->projectTitle(), QStringLiteral("Holiday"));
}

TEST_F(LifecycleTest, SaveWritesADirtyProjectAndStampsTheModificationTime)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) { b.main({ kSecond }); });
    life->openProject(toQString(folder));
    const std::int64_t before = briefModifiedMs(folder);
    life->saveProject(); // clean: nothing written
    EXPECT_EQ(briefModifiedMs(folder), before);
    ProjectBuilder(project()).main({ kSecond, kSecond, kSecond }).applyAsEdit();
    life->saveProject();
    EXPECT_FALSE(project().isDirty());
    EXPECT_GE(briefModifiedMs(folder), before);
    Project reread;
    life->closeProject();
    ASSERT_TRUE(reread.open(folder));
    EXPECT_EQ(reread.currentState().videoTracks[0].items.size(), 3u);
}

} // namespace
} // namespace kx::test

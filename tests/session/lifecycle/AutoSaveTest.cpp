#include "LifecycleFixture.h"

#include "project/project/Project.h"

#include <filesystem>
#include <fstream>

namespace kx::test {
namespace {

class AutoSaveTest : public LifecycleTest {
protected:
    std::filesystem::path folder;

    void openProject()
    {
        folder = makeProjectOnDisk([](ProjectBuilder& b) { b.main({ kSecond }); });
        life->openProject(toQString(folder));
        ASSERT_TRUE(session->hasProject());
    }
    void edit(int mainSlices)
    {
        std::vector<std::int64_t> lengths(static_cast<std::size_t>(mainSlices), kSecond);
        ProjectBuilder(project()).main(lengths).applyAsEdit();
    }
    std::size_t mainSlicesOnDisk() const
    {
        Project p;
        EXPECT_TRUE(p.open(folder));
        return p.currentState().videoTracks[0].items.size();
    }
};

TEST_F(AutoSaveTest, AnEditIsWrittenInTheBackgroundAndTheProjectBecomesClean)
{
    openProject();
    QSignalSpy saved(life, &SessionProjectLifecycle::autoSaved);
    edit(2);
    ASSERT_TRUE(waitFor([&] { return !project().isDirty(); }));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_GT(saved.at(0).at(0).toLongLong(), 0);
    EXPECT_FALSE(life->autoSaveInFlight());
    life->closeProject(); // clean: close writes nothing more
    EXPECT_EQ(mainSlicesOnDisk(), 2u);
}

TEST_F(AutoSaveTest, AContinuousBurstIsSavedBeforeItEnds)
{
    // Edits every 10 ms never leave a quiet 250 ms, so only the burst cap can start a save
    // while they go on.
    life->setAutoSaveTimings({ 250, 100, 100000 });
    openProject();
    QSignalSpy saved(life, &SessionProjectLifecycle::autoSaved);
    int editsLeft = 300;
    while (editsLeft-- > 0 && saved.isEmpty()) {
        project().markModified();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(saved.isEmpty());
    EXPECT_GT(editsLeft, 0) << "no save while the edits went on";
}

TEST_F(AutoSaveTest, AnEditDuringTheWriteKeepsTheProjectDirtyUntilTheNextSave)
{
    openProject();
    edit(2);
    life->runAutoSave(); // the job of this revision is with the worker
    ASSERT_TRUE(life->autoSaveInFlight());
    edit(3); // before its result comes back
    bool dirtyAtFirstResult = false;
    int results = 0;
    QObject::connect(life, &SessionProjectLifecycle::autoSaved, life, [&] {
        if (results++ == 0)
            dirtyAtFirstResult = project().isDirty();
    });
    ASSERT_TRUE(waitFor([&] { return results >= 1 && !project().isDirty(); }));
    EXPECT_TRUE(dirtyAtFirstResult);
    EXPECT_GE(results, 2);
    life->closeProject();
    EXPECT_EQ(mainSlicesOnDisk(), 3u);
}

TEST_F(AutoSaveTest, AResultOfAnEarlierTokenIsIgnored)
{
    openProject();
    edit(2);
    QSignalSpy saved(life, &SessionProjectLifecycle::autoSaved);
    const auto token = life->autoSaveToken();
    life->runAutoSave();
    life->quiesceAutoSave(); // waits for the write, then moves on to a new token
    EXPECT_EQ(life->autoSaveToken(), token + 1);
    EXPECT_FALSE(life->autoSaveInFlight());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(project().isDirty()); // the model does not know the write happened
}

TEST_F(AutoSaveTest, QuiesceAnnouncesThatTheShownAutoSaveTimeIsGone)
{
    openProject();
    QSignalSpy saved(life, &SessionProjectLifecycle::autoSaved);
    edit(2);
    ASSERT_TRUE(waitFor([&] { return saved.count() == 1; }));
    life->saveProject();
    ASSERT_EQ(saved.count(), 2);
    EXPECT_EQ(saved.at(1).at(0).toLongLong(), 0);
    EXPECT_EQ(life->lastAutoSaveMs(), 0);
    life->saveProject(); // nothing shown any more: no second 0
    EXPECT_EQ(saved.count(), 2);
}

TEST_F(AutoSaveTest, AFailedWriteKeepsTheProjectDirty)
{
    openProject();
    // The page folder becomes a file: the step cannot be written.
    const std::filesystem::path pageDir = folder / project().currentPageFolderName();
    std::filesystem::remove_all(pageDir);
    {
        std::ofstream(pageDir) << "x";
    }
    QSignalSpy saved(life, &SessionProjectLifecycle::autoSaved);
    edit(2);
    life->runAutoSave();
    ASSERT_TRUE(waitFor([&] { return !life->autoSaveInFlight(); }));
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(project().isDirty());
    // Let the close fail quietly on the same folder.
    std::filesystem::remove(pageDir);
}

} // namespace
} // namespace kx::test

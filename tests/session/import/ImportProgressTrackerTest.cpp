// The import progress tracker: totals, done and failed counts and the fraction through a batch,
// with and without thumbnails and proxies counted.
#include "ImportFixture.h"

#include "utils/DebugSwitches.h"

#include <QSignalSpy>

namespace kx::test {
namespace {

class TrackerTest : public ImportTest {
protected:
    void TearDown() override
    {
        debug::switches().importProgressIncludesThumbnails.reset();
        debug::switches().importProgressIncludesProxy.reset();
        ImportTest::TearDown();
    }
};

TEST_F(TrackerTest, DefaultBatchCountsImportsAndFailures)
{
    QSignalSpy changed(&tracker(), &ImportProgressTracker::changed);
    EXPECT_DOUBLE_EQ(tracker().fraction(), 0.0);
    tracker().markItemImported("ignored"); // no batch: nothing counts
    EXPECT_EQ(tracker().doneCount(), 0);

    tracker().beginBatch(3);
    EXPECT_TRUE(tracker().active());
    EXPECT_EQ(tracker().totalCount(), 3);
    tracker().markItemFailed("c");
    EXPECT_EQ(tracker().failedCount(), 1);
    EXPECT_DOUBLE_EQ(tracker().fraction(), 0.0) << "failures do not advance the default fraction";
    tracker().markItemImported("a");
    tracker().markItemImported("a"); // twice counts once
    EXPECT_EQ(tracker().doneCount(), 1);
    EXPECT_DOUBLE_EQ(tracker().fraction(), 1.0 / 3.0);
    tracker().markItemFailed("a"); // an imported item cannot fail any more
    EXPECT_EQ(tracker().failedCount(), 1);
    EXPECT_TRUE(tracker().active());
    tracker().markItemImported("b");
    EXPECT_DOUBLE_EQ(tracker().fraction(), 2.0 / 3.0);
    EXPECT_FALSE(tracker().active());
    EXPECT_GE(changed.count(), 6);
}

TEST_F(TrackerTest, ASecondBatchJoinsTheRunningOne)
{
    tracker().beginBatch(2);
    tracker().markItemImported("a");
    tracker().beginBatch(2);
    EXPECT_EQ(tracker().totalCount(), 4);
    EXPECT_EQ(tracker().doneCount(), 1);
    // After the batch ended, the next one starts from zero.
    tracker().markItemImported("b");
    tracker().markItemImported("c");
    tracker().markItemFailed("d");
    EXPECT_FALSE(tracker().active());
    tracker().beginBatch(1);
    EXPECT_EQ(tracker().totalCount(), 1);
    EXPECT_EQ(tracker().doneCount(), 0);
    EXPECT_EQ(tracker().failedCount(), 0);
}

TEST_F(TrackerTest, ThumbnailsAndProxiesWeighTheFraction)
{
    struct Case {
        const char* name;
        bool backup;
        double importWeight;
    };
    const Case cases[] = { { "copying", true, 0.3 }, { "probing only", false, 0.05 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<EditorSession>(prefs.get());
        prefs->setBackupUsedMaterials(c.backup);
        debug::switches().importProgressIncludesThumbnails.set(true);
        tracker().markThumbnailReady("early"); // remembered before the batch? cleared by its start
        tracker().beginBatch(2);
        tracker().markItemImported("a");
        EXPECT_NEAR(tracker().fraction(), c.importWeight / 2.0, 1e-9);
        EXPECT_EQ(tracker().doneCount(), 0);
        tracker().markThumbnailReady("a");
        EXPECT_EQ(tracker().doneCount(), 1);
        EXPECT_NEAR(tracker().fraction(), 0.5, 1e-9);
        // A thumbnail that comes first completes the item at its import.
        tracker().markThumbnailReady("b");
        tracker().markItemImported("b");
        EXPECT_EQ(tracker().doneCount(), 2);
        EXPECT_FALSE(tracker().active());
    }

    // Proxies counted but none queued: the items decide the end; the fraction mixes 0.6 x items.
    session = std::make_unique<EditorSession>(prefs.get());
    debug::switches().importProgressIncludesThumbnails.set(false);
    debug::switches().importProgressIncludesProxy.set(true);
    tracker().beginBatch(1);
    tracker().markItemImported("a");
    EXPECT_FALSE(tracker().active());
    EXPECT_NEAR(tracker().fraction(), 0.6, 1e-9);

    // With proxies queued, the batch waits for them.
    tracker().beginBatch(1);
    tracker().onProxyStatusChanged({ 2, 0, 0, 50.0 });
    tracker().markItemImported("b");
    EXPECT_TRUE(tracker().active());
    EXPECT_NEAR(tracker().fraction(), 0.6 + 0.4 * 0.25, 1e-9);
    tracker().onProxyStatusChanged({ 2, 1, 1, 0.0 });
    EXPECT_FALSE(tracker().active());
}

TEST_F(TrackerTest, ABatchOfRealImportsWithFailuresAndCancel)
{
    open([](ProjectBuilder& b) { b.main({ kSecond }); });
    const auto good = clip(0.5);
    const auto bad = dir / "bad.mp4";
    writeFile(bad, "not a movie");
    tracker().beginBatch(3);
    importer().addVideoSlice(q(good));
    importer().addVideoSlice(q(bad));
    importer().addVideoSlice(q(good));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(tracker().doneCount(), 2);
    EXPECT_EQ(tracker().failedCount(), 1);
    EXPECT_DOUBLE_EQ(tracker().fraction(), 2.0 / 3.0);
    EXPECT_FALSE(tracker().active());

    // Cancel: inactive at once, counts kept until the next batch.
    tracker().beginBatch(1);
    tracker().cancel();
    EXPECT_FALSE(tracker().active());
    EXPECT_EQ(tracker().totalCount(), 1);
    tracker().cancel(); // no batch: nothing happens
}

} // namespace
} // namespace kx::test

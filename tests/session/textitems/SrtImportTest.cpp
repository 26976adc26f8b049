// SRT files into a subtitle track: at once, and parsed in a job then inserted eight cues per
// event-loop turn inside one undo macro, with progress, duplicate keys, cancel and undo.
#include "../core/SessionFixture.h"

#include "session/SessionTextItems.h"
#include "support/LogCapture.h"

#include <QTest>

#include <fstream>
#include <sstream>

namespace kx::test {
namespace {

std::string timecode(std::int64_t ms)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
        static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
        static_cast<long long>(ms % 1000));
    return buf;
}

// `count` cues of one second from 1 s, "line N".
std::string srtText(int count, const char* eol = "\n")
{
    std::ostringstream out;
    for (int i = 0; i < count; ++i)
        out << (i + 1) << eol << timecode(1000 + i * 1000) << " --> " << timecode(2000 + i * 1000) << eol << "line "
            << i << eol << eol;
    return out.str();
}

class SrtImportTest : public SessionTest {
protected:
    QString writeSrt(const std::string& name, const std::string& bytes)
    {
        const auto path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return QString::fromStdString(path.string());
    }
    void openPage()
    {
        open([](ProjectBuilder& b) { b.main({ 60 * kSecond }).text("keep", 0, kSecond); });
    }
    std::vector<const SubtitleItem*> imported()
    {
        std::vector<const SubtitleItem*> out;
        for (const SubtitleItem& t : page().subtitleTracks[0].items)
            if (t.srtImported)
                out.push_back(&t);
        return out;
    }
    // Runs the event loop until the job's finished signal; its ok flag. The 3,000-cue import takes
    // 375 event-loop turns (about a second in a sanitizer build): the wait is generous.
    static bool waitFinished(QSignalSpy& finished, int timeoutMs = 10000)
    {
        EXPECT_TRUE(finished.wait(timeoutMs) || !finished.isEmpty());
        return !finished.isEmpty() && finished.last()[1].toBool();
    }
};

TEST_F(SrtImportTest, SynchronousImportSkipsMalformedCuesAndGivesTheCaptionLook)
{
    openPage();
    const std::string bom = "\xEF\xBB\xBF";
    const QString path = writeSrt("a.srt",
        bom
            + "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nworld\r\n\r\n2\r\n00:00:xx,000 --> "
              "00:00:03,000\r\nbad\r\n\r\n"
              "3\r\n00:00:04,000 --> 00:00:04,000\r\nzero\r\n\r\n4\r\n00:00:05,000 --> 00:00:06,000\r\nbyte \xFF "
              "end\r\n\r\n");
    QSignalSpy batch(session.get(), &EditorSession::subtitleTrackBatchChanged);
    QSignalSpy inserted(session.get(), &EditorSession::subtitleInserted);
    const int n = session->importSrtFileToTrack(path, {});
    const auto items = imported();
    ASSERT_EQ(n, static_cast<int>(items.size()));
    ASSERT_GE(n, 2);
    EXPECT_EQ(items[0]->startTimeUs, kSecond);
    EXPECT_EQ(items[0]->endTimeUs, 2500000);
    EXPECT_EQ(items[0]->content, "Hello\nworld");
    for (const SubtitleItem* t : items) {
        EXPECT_EQ(t->fontFamily, "Inter");
        EXPECT_EQ(t->fontStyle, "Bold");
        EXPECT_TRUE(t->bold);
        EXPECT_EQ(t->fontPointSize, 18.0);
        EXPECT_TRUE(t->borderEnabled);
        EXPECT_EQ(t->strokeWidth, 10.0);
        EXPECT_EQ(t->widthBehavior, 1);
        EXPECT_DOUBLE_EQ(t->widthNorm, 0.8);
        EXPECT_EQ(t->titleType, kSrtImportTitleType);
        EXPECT_EQ(t->srtImportId, items[0]->srtImportId);
        EXPECT_EQ(t->uuid.size(), 36u);
        EXPECT_NE(session->findSubtitleItem(t->uuid), nullptr);
    }
    EXPECT_FALSE(items[0]->srtImportId.empty());
    ASSERT_EQ(batch.size(), 1);
    EXPECT_EQ(batch[0][0].toString(), QStringLiteral("s1"));
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_FALSE(session->canUndo());
}

TEST_F(SrtImportTest, SynchronousImportRefusals)
{
    LogCapture log;
    EXPECT_EQ(session->importSrtFileToTrack(writeSrt("x.srt", srtText(2)), {}), 0);
    EXPECT_TRUE(log.contains("importSrtFileToTrack: no open project"));
    openPage();
    QSignalSpy batch(session.get(), &EditorSession::subtitleTrackBatchChanged);
    EXPECT_EQ(session->importSrtFileToTrack({}, {}), 0);
    EXPECT_EQ(session->importSrtFileToTrack(writeSrt("empty.srt", "not a subtitle file"), {}), 0);
    EXPECT_TRUE(log.contains("no cues recovered"));
    EXPECT_EQ(session->importSrtFileToTrack(writeSrt("y.srt", srtText(3)), QStringLiteral("ghost")), 0);
    EXPECT_EQ(log.count("addSubtitleItemToTrack failed for cue"), 3);
    EXPECT_EQ(batch.size(), 0);
    EXPECT_TRUE(imported().empty());
}

TEST_F(SrtImportTest, AsyncImportRunsInBatchesAsOneUndoEntry)
{
    openPage();
    const QString path = writeSrt("twenty.srt", srtText(20));
    QSignalSpy started(session.get(), &EditorSession::srtImportJobStarted);
    QSignalSpy progress(session.get(), &EditorSession::srtImportJobProgress);
    QSignalSpy finished(session.get(), &EditorSession::srtImportJobFinished);
    const QString key = session->importSrtFileToTrackAsync(path, {});
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(key, path + QChar(0x1F) + QStringLiteral("s1") + QChar(0x1F) + QStringLiteral("-1"));
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_EQ(started.size(), 1);
    std::vector<int> percents;
    for (const auto& p : progress) {
        EXPECT_EQ(p[0].toString(), key);
        percents.push_back(p[1].toInt());
    }
    EXPECT_EQ(percents, (std::vector<int> { 40, 80, 100 }));
    ASSERT_EQ(imported().size(), 20u);
    EXPECT_EQ(imported()[0]->startTimeUs, kSecond);
    EXPECT_EQ(session->undoDescription(), "Import SRT");

    session->undo();
    EXPECT_TRUE(imported().empty());
    EXPECT_EQ(page().subtitleTracks[0].items.size(), 1u);
    session->redo();
    EXPECT_EQ(imported().size(), 20u);
    // A finished key can be used again.
    EXPECT_FALSE(session->importSrtFileToTrackAsync(path, {}).isEmpty());
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_EQ(imported().size(), 40u);
}

TEST_F(SrtImportTest, AnchorShiftsCuesAndDuplicateKeysAreRefused)
{
    openPage();
    const QString path = writeSrt("two.srt", srtText(2));
    QSignalSpy finished(session.get(), &EditorSession::srtImportJobFinished);
    const QString first = session->importSrtFileToTrackAsync(path, QStringLiteral("s1"), 5000);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(session->importSrtFileToTrackAsync(path, QStringLiteral("s1"), 5000).isEmpty());
    const QString second = session->importSrtFileToTrackAsync(path, QStringLiteral("s1"), 0);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(session->importSrtFileToTrackAsync(path, QStringLiteral("ghost"), 0).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 10000));
    std::vector<std::int64_t> starts;
    for (const SubtitleItem* t : imported())
        starts.push_back(t->startTimeUs);
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<std::int64_t> { kSecond, 2 * kSecond, 6 * kSecond, 7 * kSecond }));
}

// The preview is rebuilt once when the import ends (until then it may lack the new cues), and
// an import that ends early (cancelled) leaves the rebuilds running again.
TEST_F(SrtImportTest, CompositionIsRebuiltWhenTheImportEnds)
{
    openPage();
    const auto textLayers = [this] {
        std::size_t n = 0;
        for (const CompositionLayer& l : *session->compositionLayersSnapshot())
            n += l.kind == layer_kind::Text ? 1 : 0;
        return n;
    };
    spin();
    const std::size_t before = textLayers();
    QSignalSpy rebuilt(session.get(), &EditorSession::compositionSnapshotRebuilt);
    QSignalSpy finished(session.get(), &EditorSession::srtImportJobFinished);
    std::size_t seenWhileImporting = 0;
    QObject::connect(session.get(), &EditorSession::srtImportJobProgress, session.get(), [&](const QString&, int p) {
        if (p < 100)
            seenWhileImporting = std::max(seenWhileImporting, textLayers());
    });
    ASSERT_FALSE(session->importSrtFileToTrackAsync(writeSrt("twenty.srt", srtText(20)), {}).isEmpty());
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_EQ(seenWhileImporting, before);
    spin();
    EXPECT_EQ(textLayers(), before + 20);
    EXPECT_EQ(rebuilt.size(), 1);

    const QString key = session->importSrtFileToTrackAsync(writeSrt("more.srt", srtText(20)), {});
    QObject::connect(session.get(), &EditorSession::srtImportJobProgress, session.get(),
        [&](const QString& k, int) { session->cancelSrtImportJob(k); });
    EXPECT_FALSE(waitFinished(finished));
    spin();
    EXPECT_EQ(textLayers(), before + 20);
    session->undo(); // the first import
    spin();
    EXPECT_EQ(textLayers(), before);
}

TEST_F(SrtImportTest, CancelAfterTheFirstBatchUnwindsEverything)
{
    openPage();
    const PageState before = page();
    const QString path = writeSrt("many.srt", srtText(20, "\r\n"));
    QSignalSpy finished(session.get(), &EditorSession::srtImportJobFinished);
    const QString key = session->importSrtFileToTrackAsync(path, {});
    std::size_t seenAfterFirst = 0;
    QObject::connect(session.get(), &EditorSession::srtImportJobProgress, session.get(), [&](const QString& k, int) {
        if (seenAfterFirst == 0) {
            seenAfterFirst = imported().size();
            session->cancelSrtImportJob(k);
        }
    });
    EXPECT_FALSE(waitFinished(finished));
    EXPECT_EQ(seenAfterFirst, 8u);
    EXPECT_TRUE(imported().empty());
    EXPECT_FALSE(session->canUndo());
    EXPECT_EQ(page().subtitleTracks, before.subtitleTracks);

    LogCapture log;
    session->cancelSrtImportJob(key);
    EXPECT_TRUE(log.contains("cancelSrtImportJob: no in-flight job"));
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(SrtImportTest, FirstBatchWaitsForAnOpenMacro)
{
    openPage();
    session->beginMacro(QStringLiteral("Other edit"));
    QSignalSpy finished(session.get(), &EditorSession::srtImportJobFinished);
    ASSERT_FALSE(session->importSrtFileToTrackAsync(writeSrt("w.srt", srtText(3)), {}).isEmpty());
    QTest::qWait(200);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(imported().empty());
    session->endMacro();
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_EQ(imported().size(), 3u);
    EXPECT_EQ(session->undoDescription(), "Import SRT");
}

TEST_F(SrtImportTest, LargeFileAndEmptyFile)
{
    openPage();
    QSignalSpy finished(session.get(), &EditorSession::srtImportJobFinished);
    ASSERT_FALSE(session->importSrtFileToTrackAsync(writeSrt("big.srt", srtText(3000)), {}).isEmpty());
    ASSERT_TRUE(waitFinished(finished, 30000));
    EXPECT_EQ(imported().size(), 3000u);
    session->undo();
    EXPECT_TRUE(imported().empty());

    ASSERT_FALSE(session->importSrtFileToTrackAsync(writeSrt("none.srt", "garbage\n"), {}).isEmpty());
    EXPECT_FALSE(waitFinished(finished));
    EXPECT_TRUE(imported().empty());
}

} // namespace
} // namespace kx::test

// The subtitle list model and its sort model over a real session: rows under the model tester,
// display texts, caption groups, bilingual partners, speech freshness, sub-lanes, and the SRT
// export byte-compared with a golden file.
#include "TimelineFixture.h"

#include "project/helpers/DateTitles.h"
#include "ui/timeline/models/SrtText.h"
#include "ui/timeline/models/SubtitleListModel.h"
#include "ui/timeline/models/SubtitleListSortModel.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

#include <filesystem>

namespace kx::test {
namespace {

using S = SubtitleListModel;

SubtitleItem caption(const std::string& uuid, std::int64_t startUs, std::int64_t endUs, const std::string& text,
    const std::string& source = "src1", const std::string& captionId = "")
{
    SubtitleItem t = makeTextItem(uuid, startUs, endUs);
    t.content = text;
    t.autoCaptionGenerated = true;
    t.sourceUUID = source;
    t.captionID = captionId;
    return t;
}

QStringList column(const QAbstractItemModel& m, int role)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.push_back(m.index(r, 0).data(role).toString());
    return out;
}

class SubtitleModelTest : public TimelineTest { };

TEST_F(SubtitleModelTest, RowsFollowEditsUnderTheModelTester)
{
    open([](ProjectBuilder& b) {
        b.main({ 5 * kSecond }); // the playhead stays inside the project
        b.text("t1", 0, 2 * kSecond).text("t2", 0, 2 * kSecond).text("t3", 3 * kSecond, 4 * kSecond);
    });
    SubtitleListModel model(session.get());
    const auto tester = watch(&model);
    QSignalSpy lanes(&model, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(column(model, S::SubLaneIndexRole), QStringList({ "0", "1", "0" }));
    EXPECT_EQ(column(model, S::ConcurrentCountRole), QStringList({ "2", "2", "1" }));
    session->setSelectedClipId("t3");
    session->setPlayheadUs(3500000);
    ASSERT_TRUE(edit().splitAtPlayhead());
    spin();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(ModelTesterLog::failures().isEmpty()) << ModelTesterLog::failures().join('\n').toStdString();
    lanes.clear();
    edit().removeClip("t1");
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(column(model, S::IdRole).mid(0, 1), QStringList({ "t2" }));
    // t2 moved from lane 1 to lane 0 and is alone now: its new row is reported as one run.
    bool reported = false;
    for (const auto& c : changes(lanes))
        reported |= c.first == std::make_pair(0, 0)
            && c.second == QList<int>({ S::SubLaneIndexRole, S::ConcurrentCountRole });
    EXPECT_TRUE(reported);
    session->undo();
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(column(model, S::IdRole).mid(0, 2), QStringList({ "t1", "t2" }));
    EXPECT_TRUE(ModelTesterLog::failures().isEmpty()) << ModelTesterLog::failures().join('\n').toStdString();
    lanes.clear();
    emit session->subtitleChanged(session->currentPageId(), -1, "s1");
    ASSERT_EQ(lanes.count(), 1);
    EXPECT_EQ(changes(lanes)[0].first, std::make_pair(0, 3));
    EXPECT_EQ(changes(lanes)[0].second.size(), 27);
}

TEST_F(SubtitleModelTest, DisplayTextsAndEditability)
{
    open([](ProjectBuilder& b) {
        SubtitleItem timing = makeTextItem("timing", 1500, 3499);
        SubtitleItem tpl = makeTextItem("tpl", 0, kSecond);
        tpl.titleTemplateMd5 = "00000000000000000000000000000000"; // not installed: no default texts
        tpl.titleTemplateTexts = { "A\r\nB", "", "C" };
        SubtitleItem location = makeTextItem("loc", 0, kSecond);
        location.titleType = 5;
        location.content.clear();
        SubtitleItem date = makeTextItem("date", 0, kSecond);
        date.titleType = 2;
        date.dateIntervalMs = 1700000000000;
        b.page().subtitleTracks[0].items = { timing, tpl, location, date };
    });
    SubtitleListModel model(session.get());
    const QModelIndex timing = model.index(0, 0);
    EXPECT_DOUBLE_EQ(timing.data(S::StartMsRole).toDouble(), 1.5);
    EXPECT_EQ(timing.data(S::EndMsRole).toLongLong(), 3);
    EXPECT_EQ(timing.data(S::DurationMsRole).toLongLong(), 1);
    EXPECT_EQ(model.index(1, 0).data(S::ContentRole).toString(), "A B / C");
    EXPECT_FALSE(model.index(1, 0).data(S::IsEditableRole).toBool());
    EXPECT_EQ(model.index(2, 0).data(S::ContentRole).toString(), "textpanel.default.locationPlaceholder");
    EXPECT_TRUE(model.index(2, 0).data(S::IsEditableRole).toBool());
    EXPECT_EQ(model.index(2, 0).data(S::EditableContentRole).toString(), "");
    const QString formatted = QString::fromStdString(
        formatDateTitleText(2, QDateTime::fromMSecsSinceEpoch(1700000000000), preferredUiLocale()));
    EXPECT_FALSE(model.index(3, 0).data(S::IsEditableRole).toBool());
    EXPECT_EQ(model.index(3, 0).data(S::EditableContentRole).toString(), formatted);
    EXPECT_FALSE(model.index(0, 0).data(S::IdRole - 1).isValid());
    EXPECT_EQ(model.roleNames().size(), 27);
}

TEST_F(SubtitleModelTest, PartnersGroupsSpeechAndLookups)
{
    open([](ProjectBuilder& b) {
        SubtitleItem first = caption("o1", 0, kSecond, "one", "src1", "c1");
        SubtitleItem second = caption("o2", 0, kSecond, "one again", "src1", "c1");
        SubtitleItem translation = caption("tr", 0, kSecond, "un", "src1", "c1");
        translation.languageSource = 1;
        translation.translationStale = true;
        SubtitleItem cue = makeTextItem("cue", 2 * kSecond, 3 * kSecond);
        cue.srtImported = true;
        cue.srtImportId = "imp";
        SubtitleItem tts = makeTextItem("tts", 3 * kSecond, 4 * kSecond);
        tts.localTaskID = "task";
        tts.ttsInfo = TtsInfo {};
        b.page().subtitleTracks[0].items = { first, second, translation, cue, tts };
    });
    SubtitleListModel model(session.get());
    EXPECT_EQ(column(model, S::PairedIdRole), QStringList({ "tr", "", "o1", "", "" }));
    EXPECT_TRUE(model.index(0, 0).data(S::PairedStaleRole).toBool());
    EXPECT_EQ(
        column(model, S::CaptionGroupKeyRole), QStringList({ "ac:src1", "ac:src1", "ac:src1", "srt:imp", "tts:task" }));
    EXPECT_TRUE(model.index(3, 0).data(S::AutoCaptionGeneratedRole).toBool());

    // rowForTimeMs: start inclusive, end exclusive, the lower row wins.
    EXPECT_EQ(model.rowForTimeMs(0), 0);
    EXPECT_EQ(model.rowForTimeMs(2000), 3);
    EXPECT_EQ(model.rowForTimeMs(5000), -1);
    EXPECT_EQ(model.rowForUuid("cue"), 3);
    EXPECT_EQ(model.rowForUuid(""), -1);

    // Selection compares bytes exactly.
    session->setSelectedClipId("CUE");
    EXPECT_FALSE(model.index(3, 0).data(S::SelectedRole).toBool());

    // Once both originals are gone the translation has no partner.
    edit().removeClip("o1");
    spin();
    EXPECT_EQ(model.index(model.rowForUuid("tr"), 0).data(S::PairedIdRole).toString(), "o2");
    edit().removeClip("o2");
    spin();
    EXPECT_EQ(model.index(model.rowForUuid("tr"), 0).data(S::PairedIdRole).toString(), "");
}

TEST(SubtitleSpeech, OutOfDateOnlyWhenTheSpokenTextDiffers)
{
    struct Case {
        const char* name;
        std::string source;
        std::string resultInfo;
        std::string content;
        std::string audio;
        bool locked;
        bool dirty;
    };
    const std::vector<Case> cases = {
        { "differs", "hello", "", "hallo", "/a.wav", false, true },
        { "only surrounding white space", "  hello ", "", "hello\n", "/a.wav", false, false },
        { "locked", "hello", "", "hallo", "/a.wav", true, false },
        { "no audio file", "hello", "", "hallo", "", false, false },
        { "prompt of the task", "", R"({"params":{"prompt":"hi"}})", "ho", "/a.wav", false, true },
        { "task text not JSON", "", "{oops", "ho", "/a.wav", false, false },
        { "prompt not a string", "", R"({"params":{"prompt":3}})", "ho", "/a.wav", false, false },
    };
    for (const Case& c : cases) {
        SubtitleItem item = makeTextItem("x", 0, 1);
        item.content = c.content;
        item.locked = c.locked;
        item.ttsInfo = TtsInfo {};
        item.ttsInfo->sourceText = c.source;
        item.ttsInfo->resultInfo = c.resultInfo;
        item.ttsInfo->audioFilePath = c.audio;
        EXPECT_EQ(SubtitleListModel::isTtsDirty(item), c.dirty) << c.name;
    }
}

// ---- Sort model and SRT export ----

class SortModelTest : public TimelineTest {
protected:
    void openCaptions()
    {
        open([](ProjectBuilder& b) {
            SubtitleItem tiny = caption("tiny", 1500, 2400, "tiny");
            SubtitleItem hello = caption("hello", kSecond, 2 * kSecond, "Hello", "src1", "c1");
            SubtitleItem bonjour = caption("bonjour", kSecond, 2 * kSecond, "Bonjour", "src1", "c1");
            bonjour.languageSource = 1;
            SubtitleItem blank = caption("blank", 1800000, 1900000, "  \r\n ");
            SubtitleItem two = caption("two", 2 * kSecond, 2500000, "second line one\r\rsecond line two\n\n");
            SubtitleItem cafe = caption("cafe", 3723004000, 3724000000, "café ☕");
            SubtitleItem other = caption("other", 0, kSecond, "other source", "src2");
            SubtitleItem text = makeTextItem("plain", 0, kSecond);
            // Storage order is not play order.
            b.page().subtitleTracks[0].items = { cafe, two, hello, blank, other, bonjour, tiny, text };
        });
    }
};

TEST_F(SortModelTest, ShowsTheReferenceGroupInPlayOrderWithPairsFolded)
{
    openCaptions();
    SubtitleListModel source(session.get());
    SubtitleListSortModel sorted;
    sorted.setSourceModel(&source);
    const auto tester = watch(&sorted);
    EXPECT_EQ(sorted.captionCount(), 0); // no reference yet: nothing shown
    QSignalSpy bilingual(&sorted, &SubtitleListSortModel::bilingualChanged);
    sorted.setReferenceUuid("two");
    EXPECT_EQ(sorted.captionUuids(), QStringList({ "tiny", "hello", "blank", "two", "cafe" }));
    EXPECT_TRUE(sorted.bilingual());
    EXPECT_EQ(bilingual.count(), 1);

    // A hidden translation maps to its original's row; a row of another group maps nowhere.
    EXPECT_EQ(sorted.proxyRowForSourceRow(source.rowForUuid("bonjour")), 1);
    EXPECT_EQ(sorted.proxyRowForSourceRow(source.rowForUuid("other")), -1);
    EXPECT_EQ(sorted.proxyRowForSourceRow(99), -1);
    EXPECT_TRUE(sorted.captionAt(-1).isEmpty());
    EXPECT_TRUE(sorted.captionAt(sorted.captionCount()).isEmpty());
    const QVariantMap first = sorted.captionAt(1);
    EXPECT_EQ(first.size(), 4);
    EXPECT_EQ(first.value("id").toString(), "hello");
    EXPECT_DOUBLE_EQ(first.value("startMs").toDouble(), 1000.0);

    // A reference outside the track (a video slice) keeps the group shown.
    sorted.setReferenceUuid("some-video-slice");
    EXPECT_EQ(sorted.captionCount(), 5);
    EXPECT_TRUE(ModelTesterLog::failures().isEmpty()) << ModelTesterLog::failures().join('\n').toStdString();
}

TEST_F(SortModelTest, AtOneStartTheHigherSubLaneIsListedFirst)
{
    open([](ProjectBuilder& b) {
        b.page().subtitleTracks[0].items = { caption("low", 0, kSecond, "a"), caption("high", 0, kSecond, "b") };
    });
    SubtitleListModel source(session.get());
    SubtitleListSortModel sorted;
    sorted.setSourceModel(&source);
    sorted.setReferenceUuid("low");
    EXPECT_EQ(sorted.captionUuids(), QStringList({ "high", "low" }));
}

TEST_F(SortModelTest, ExportWritesTheGoldenFile)
{
    openCaptions();
    SubtitleListModel source(session.get());
    SubtitleListSortModel sorted;
    sorted.setSourceModel(&source);
    sorted.setReferenceUuid("tiny");
    const std::filesystem::path out = dir.path() / "captions.srt";
    ASSERT_TRUE(sorted.exportSrt(QUrl::fromLocalFile(QString::fromStdString(out.string()))));
    QFile written(QString::fromStdString(out.string()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QFile golden(QStringLiteral(KX_SOURCE_DIR "/tests/ui/timeline/golden/captions.srt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), golden.readAll());
}

TEST_F(SortModelTest, FailedExportsTouchNothing)
{
    openCaptions();
    SubtitleListModel source(session.get());
    SubtitleListSortModel sorted;
    sorted.setSourceModel(&source);
    // No group shown: nothing to export, no file.
    const std::filesystem::path out = dir.path() / "none.srt";
    EXPECT_FALSE(sorted.exportSrt(QUrl::fromLocalFile(QString::fromStdString(out.string()))));
    EXPECT_FALSE(std::filesystem::exists(out));
    sorted.setReferenceUuid("tiny");
    // Not a local file.
    EXPECT_FALSE(sorted.exportSrt(QUrl("https://example.invalid/captions.srt")));
    // A folder that cannot exist (its parent is a file): no partial file anywhere.
    const std::filesystem::path blocker = dir.path() / "blocker";
    {
        QFile f(QString::fromStdString(blocker.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const std::filesystem::path bad = blocker / "captions.srt";
    EXPECT_FALSE(sorted.exportSrt(QUrl::fromLocalFile(QString::fromStdString(bad.string()))));
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.path().filename().string().find("captions") != std::string::npos;
    EXPECT_EQ(files, 0u);
}

TEST_F(SortModelTest, SpeechGroupCountsOutOfDateCaptions)
{
    open([](ProjectBuilder& b) {
        std::vector<SubtitleItem> items;
        for (int i = 0; i < 3; ++i) {
            SubtitleItem t = makeTextItem("s" + std::to_string(i), i * kSecond, (i + 1) * kSecond);
            t.localTaskID = "task";
            t.ttsInfo = TtsInfo {};
            t.ttsInfo->audioFilePath = "/a.wav";
            t.ttsInfo->sourceText = i == 1 ? "said" : t.content;
            items.push_back(t);
        }
        b.page().subtitleTracks[0].items = items;
    });
    SubtitleListModel source(session.get());
    SubtitleListSortModel sorted;
    sorted.setSourceModel(&source);
    QSignalSpy revisions(&sorted, &SubtitleListSortModel::ttsRevisionChanged);
    sorted.setReferenceUuid("s2");
    EXPECT_EQ(sorted.captionCount(), 3);
    EXPECT_EQ(sorted.ttsDirtyCount(), 1);
    EXPECT_EQ(sorted.ttsGroupCaptionId(), "s0");
    EXPECT_GE(revisions.count(), 1);
}

TEST(SrtText, LinesAndTimes)
{
    EXPECT_EQ(srtCaptionLines("a\r\nb\rc\n\n  \nd "), QStringList({ "a", "b", "c", "d " }));
    EXPECT_EQ(srtTimestamp(3723004), "01:02:03,004");
    EXPECT_EQ(srtTimestamp(360000000), "100:00:00,000");
    EXPECT_EQ(srtTimestamp(-5), "00:00:00,000");
    int cues = -1;
    EXPECT_TRUE(buildSrtText({ { 0.0, 5, " ", "" } }, &cues).isEmpty());
    EXPECT_EQ(cues, 0);
    EXPECT_EQ(buildSrtText({ { 1.5, 2, "x", "" } }), QByteArray("1\r\n00:00:00,002 --> 00:00:00,003\r\nx\r\n\r\n"));
}

} // namespace
} // namespace kx::test

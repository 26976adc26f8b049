// Caption commits and filler cuts as scenarios with stored golden pages: each scenario runs on
// the same fixture page, its tracks (written through the project's JSON storage, generated uuids
// numbered in order of appearance) must equal the golden file, one undo must give back the page
// as it was and one redo the golden page again. KX_WRITE_GOLDEN=1 rewrites the golden files
// (for a deliberate change, to be reviewed in the diff).
#include "../core/SessionFixture.h"

#include "project/captions/AiCutPlanning.h"
#include "project/storage/PageStateJson.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace kx::test {
namespace {

const std::filesystem::path kGoldenDir = std::filesystem::path(KX_SOURCE_DIR) / "tests/session/textitems/golden";

CloudWord word(int id, double start, double end, const char* text, int filler = 0)
{
    CloudWord w;
    w.id = id;
    w.start = start;
    w.end = end;
    w.text = QString::fromUtf8(text);
    w.fillerKind = filler;
    return w;
}

CloudSegment segment(double start, double end, const char* text, const char* translated)
{
    CloudSegment s;
    s.start = start;
    s.end = end;
    s.text = QString::fromUtf8(text);
    s.translated = QString::fromUtf8(translated);
    return s;
}

SubtitleItem caption(const char* uuid, const char* text, std::int64_t start, std::int64_t end, int language)
{
    SubtitleItem c = makeTextItem(uuid, start, end);
    c.content = text;
    c.autoCaptionGenerated = true;
    c.sourceUUID = "m0";
    c.titleType = 80001;
    c.languageSource = language;
    c.fontPointSize = 10.0; // small enough that no seam moves a line
    c.posYNorm = 0.9;
    c.anchorBox = language == 1 ? 0 : 2;
    return c;
}

class CaptionGoldenTest : public SessionTest {
protected:
    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 10 * kSecond, 10 * kSecond }).overlay("ov", 0, 5 * kSecond).music("song", 0, 8 * kSecond);
            SubtitleItem c1 = caption("c1", "so um hello", 500000, 2 * kSecond, 0);
            c1.captionID = "p1";
            c1.wordTimings
                = { { "so", 500000, 1000000, 1 }, { "um", 1000000, 1400000, 1 }, { "hello", 1500000, 2000000, 0 } };
            SubtitleItem t1 = caption("t1", "also hallo", 500000, 2 * kSecond, 1);
            t1.captionID = "p1";
            t1.laneIndex = 1; // the lane a commit gives the second line
            SubtitleItem c2 = caption("c2", "world", 3500000, 4 * kSecond, 0);
            c2.captionID = "p2";
            c2.wordTimings = { { "world", 3500000, 4000000, 0 } };
            b.page().subtitleTracks[0].items = { c1, t1, c2 };
        });
    }

public:
    PendingAiCutClip pendingM1()
    {
        const VideoSlice* s = session->findSlice("m1");
        PendingAiCutClip c;
        c.clipUuid = QStringLiteral("m1");
        c.sourceIdentifier = "media-m1";
        c.timelineStartUs = s->startTimeUs;
        c.durationUs = s->displayDurationUs;
        c.sourceBeginUs = s->beginUs;
        c.clipWindow = aiCutSourceSnapshotOf(*s);
        c.words = { word(0, 0.5, 1.0, "so", 1), word(1, 1.0, 1.5, "hello"), word(2, 2.0, 2.4, "um", 1),
            word(3, 3.0, 3.6, "world") };
        c.segments = { segment(0.5, 1.5, "so hello", "also hallo"), segment(2.0, 2.4, "um", "ähm"),
            segment(3.0, 3.6, "world", "welt") };
        c.candidates = buildAiCutCandidates(c.words, 10.0);
        c.options.targetLanguage = QStringLiteral("de");
        c.options.keepOriginalCaption = true;
        c.options.bilingualSupported = true;
        c.taskId = QStringLiteral("task-m1");
        c.detectedLanguage = QStringLiteral("en");
        return c;
    }

protected:
    // The tracks as the project stores them, items in time order, generated uuids numbered.
    std::string tracksText()
    {
        std::vector<SubtitleTrack> subtitles = page().subtitleTracks;
        for (SubtitleTrack& t : subtitles)
            std::stable_sort(t.items.begin(), t.items.end(),
                [](const SubtitleItem& a, const SubtitleItem& b) { return a.startTimeUs < b.startTimeUs; });
        const nlohmann::json tracks
            = { { "video", page().videoTracks }, { "audio", page().audioTracks }, { "subtitles", subtitles } };
        QString text = QString::fromStdString(tracks.dump(1));
        static const QRegularExpression uuid(
            QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
        QHash<QString, int> numbers;
        QString out;
        qsizetype at = 0;
        for (auto it = uuid.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString found = m.captured(0).toUpper();
            if (!numbers.contains(found))
                numbers.insert(found, static_cast<int>(numbers.size()) + 1);
            out += text.mid(at, m.capturedStart() - at) + QStringLiteral("uuid-%1").arg(numbers.value(found));
            at = m.capturedEnd();
        }
        out += text.mid(at);
        return out.toStdString() + "\n";
    }
};

TEST_F(CaptionGoldenTest, ScenariosMatchTheirGoldenPagesAndUndoInOneStep)
{
    struct Scenario {
        const char* name;
        std::function<bool(EditorSession&, CaptionGoldenTest&)> run;
    };
    const Scenario scenarios[] = {
        { "on_device_commit",
            [](EditorSession& s, CaptionGoldenTest&) {
                CaptionSegment seg { 13 * kSecond, 14 * kSecond, QStringLiteral("three"), {} };
                return s.commitAutoCaptionSegments({ seg }, "m1", "media-m1", false, "default");
            } },
        { "cloud_bilingual_commit",
            [](EditorSession& s, CaptionGoldenTest&) {
                CloudCaptionOutcome o;
                o.layout = kCaptionBilingual;
                o.sourceUuid = "ov";
                o.sourceMediaIdentifier = "media-ov";
                o.taskId = "task-ov";
                o.recognisedLanguage = "en";
                o.translationLanguage = "de";
                o.durationUs = 5 * kSecond;
                o.segments = { segment(0.5, 1.5, "hi", "hallo") };
                o.words = { word(0, 0.5, 0.9, "hi") };
                return s.commitCloudCaptions(o);
            } },
        { "original_captions",
            [](EditorSession& s, CaptionGoldenTest& t) {
                s.setPendingAiCut({ t.pendingM1() });
                return s.commitOriginalCaptions({}, true) == 0;
            } },
        { "ai_cut",
            [](EditorSession& s, CaptionGoldenTest& t) {
                const PendingAiCutClip m1 = t.pendingM1();
                s.setPendingAiCut({ m1 });
                return s.commitFillerCleanup({ "word_2", "silent_0" }, { m1.segments }, false)
                    == AiCutCommitResult::Committed;
            } },
        { "manual_filler",
            [](EditorSession& s, CaptionGoldenTest&) {
                return s.commitManualFillerRemoval({ { "c1", { 1 } } }, true, s.manualFillerPauses({ "c2" })).status
                    == ManualFillerOutcome::Done;
            } },
        { "translations",
            [](EditorSession& s, CaptionGoldenTest&) {
                return s.applyCaptionTranslations({ { "c2", QStringLiteral("Welt") } }, { "t1" });
            } },
    };
    const bool write = std::getenv("KX_WRITE_GOLDEN") != nullptr;
    const PageState base = page();
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        page() = base;
        session->rebuildUuidIndex();
        const std::string before = tracksText();
        ASSERT_TRUE(sc.run(*session, *this));
        const std::string after = tracksText();
        const std::filesystem::path golden = kGoldenDir / (std::string(sc.name) + ".json");
        if (write) {
            std::filesystem::create_directories(kGoldenDir);
            std::ofstream(golden, std::ios::binary) << after;
        }
        std::ifstream in(golden, std::ios::binary);
        ASSERT_TRUE(in) << "missing golden file " << golden;
        std::ostringstream stored;
        stored << in.rdbuf();
        EXPECT_EQ(after, stored.str());
        session->undo();
        EXPECT_EQ(tracksText(), before);
        session->redo();
        EXPECT_EQ(tracksText(), after);
        session->undo();
    }
}

} // namespace
} // namespace kx::test

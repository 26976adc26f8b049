// Default, styled and title-template text items: where they start, which lane, undo and redo,
// the track rule, removal, edit requests and the template helpers.
#include "../core/SessionFixture.h"

#include "app/config/AppPreferences.h"
#include "session/SessionTextItems.h"
#include "support/LogCapture.h"

#include <QFile>
#include <fstream>

namespace kx::test {
namespace {

class TextItemsTest : public SessionTest {
protected:
    TempDir prefsDir { "kx-prefs" };
    std::unique_ptr<AppPreferences> prefs;

    void SetUp() override
    {
        prefs = std::make_unique<AppPreferences>(prefsDir.path());
        session = std::make_unique<EditorSession>(prefs.get());
    }
    void TearDown() override
    {
        session.reset();
        prefs.reset();
    }
    const SubtitleItem* item(const QString& uuid) { return session->findSubtitleItem(uuid.toStdString()); }
};

TEST_F(TextItemsTest, DefaultTextStartsAtThePlayheadPulledBackInsideTheMainTrack)
{
    struct Case {
        std::int64_t playheadUs;
        std::vector<std::int64_t> mainUs;
        bool exceedAllowed;
        std::int64_t startUs;
        std::int64_t endUs;
    };
    // A main track shorter than the text: the text is built from 0 for 3 s, then the session's
    // fit of the other tracks to the main track cuts it at the main-track end.
    const Case cases[] = {
        { 10 * kSecond, { 11 * kSecond }, false, 8 * kSecond, 11 * kSecond },
        { 10 * kSecond, { 11 * kSecond }, true, 10 * kSecond, 13 * kSecond },
        { 1 * kSecond, { 2 * kSecond }, false, 0, 2 * kSecond },
        { 5 * kSecond, {}, false, 5 * kSecond, 8 * kSecond },
        { 0, { 20 * kSecond }, false, 0, 3 * kSecond },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playheadUs);
        TempDir d { "kx-text" };
        session = std::make_unique<EditorSession>(prefs.get());
        ASSERT_TRUE(createOpenProject(project(), d.path()));
        ProjectBuilder b(project());
        b.main(c.mainUs);
        b.apply();
        session->rebuildUuidIndex();
        prefs->setAllowOverlayExceedMainTrack(c.exceedAllowed);
        session->setPlayheadUs(c.playheadUs);
        const QString uuid = session->addDefaultTextItemToTrack({});
        ASSERT_EQ(uuid.size(), 36);
        const SubtitleItem* t = item(uuid);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->startTimeUs, c.startUs);
        EXPECT_EQ(t->endTimeUs, c.endUs);
        EXPECT_EQ(t->content, "Text");
        EXPECT_EQ(t->fontFamily, "Inter");
        EXPECT_EQ(t->fontStyle, "Regular");
        EXPECT_EQ(t->fontPointSize, 24.0);
        EXPECT_EQ(session->selectedClipId(), uuid);
        EXPECT_EQ(session->trimClipId(), uuid);
        session.reset();
    }
}

TEST_F(TextItemsTest, OverlappingDefaultTextIsPinnedToAFreeLaneAndUndoRedoRoundTrips)
{
    open([](ProjectBuilder& b) { b.main({ 20 * kSecond }).text("old", 0, 5 * kSecond); });
    session->setPlayheadUs(kSecond);
    QSignalSpy inserted(session.get(), &EditorSession::subtitleInserted);
    QSignalSpy removed(session.get(), &EditorSession::subtitleRemoved);
    const QString uuid = session->addDefaultTextItemToTrack(QStringLiteral("s1"));
    ASSERT_FALSE(uuid.isEmpty());
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toString(), QStringLiteral("s1"));
    const SubtitleItem* t = item(uuid);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->lanePinned);
    EXPECT_NE(t->laneIndex, item(QStringLiteral("old"))->laneIndex);

    ASSERT_TRUE(session->canUndo());
    session->undo();
    EXPECT_EQ(item(uuid), nullptr);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(page().subtitleTracks[0].items.size(), 1u);

    session->redo();
    ASSERT_NE(item(uuid), nullptr);
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(page().subtitleTracks[0].items.size(), 2u);
}

TEST_F(TextItemsTest, StyledTextCopiesTheSnapshotAndHonoursAnExplicitStart)
{
    open([](ProjectBuilder& b) { b.main({ 20 * kSecond }); });
    session->setPlayheadUs(7 * kSecond);
    TextStyleSnapshot style;
    style.content = QStringLiteral("Grüße 😀");
    style.fontFamily = QStringLiteral("Serif");
    style.fontPointSize = 40.0;
    style.fillColor = 0xFF112233u;
    style.underline = true;
    style.alignment = 2;
    style.backgroundEnabled = true;
    style.gridPosition = 4;
    style.dateIntervalMs = 86400000;
    style.widthBehavior = 1;
    style.widthNorm = 0.7;
    style.posYNorm = 0.2;
    const QString atPlayhead = session->addStyledTextItemToTrack({}, style, -1);
    const QString atZero = session->addStyledTextItemToTrack({}, style, 0);
    const SubtitleItem* t = item(atZero);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->startTimeUs, 0);
    EXPECT_EQ(item(atPlayhead)->startTimeUs, 7 * kSecond);
    EXPECT_EQ(t->content, "Grüße 😀");
    EXPECT_EQ(t->fontFamily, "Serif");
    EXPECT_EQ(t->fontPointSize, 40.0);
    EXPECT_EQ(t->fillColor, 0xFF112233u);
    EXPECT_TRUE(t->underline);
    EXPECT_EQ(t->alignment, 2);
    EXPECT_TRUE(t->backgroundEnabled);
    EXPECT_EQ(t->gridPosition, 4);
    EXPECT_EQ(t->dateIntervalMs, 86400000);
    EXPECT_EQ(t->widthBehavior, 1);
    EXPECT_DOUBLE_EQ(t->widthNorm, 0.7);
    EXPECT_DOUBLE_EQ(t->posYNorm, 0.2);
    EXPECT_FALSE(t->lanePinned);
}

TEST_F(TextItemsTest, TrackRuleRefusesMissingOrUnseededTracks)
{
    LogCapture log;
    EXPECT_TRUE(session->addDefaultTextItemToTrack({}).isEmpty());
    EXPECT_TRUE(log.contains("addDefaultTextItem: no open project"));

    open([](ProjectBuilder& b) { b.main({ 5 * kSecond }); });
    EXPECT_EQ(session->resolveSubtitleTrackId({}), std::optional<std::string>("s1"));
    EXPECT_TRUE(session->addDefaultTextItemToTrack(QStringLiteral("nope")).isEmpty());
    EXPECT_TRUE(log.contains("resolveSubtitleTrackId: track 'nope' not found"));

    page().subtitleTracks[0].uuid.clear();
    EXPECT_TRUE(session->addTitleTemplateItemToTrack({}, QStringLiteral("abc"), {}, 0.5, 0.5, 0).isEmpty());
    EXPECT_TRUE(log.contains("assignAllTrackUuidsIfEmpty"));
    page().subtitleTracks.clear();
    EXPECT_TRUE(session->addStyledTextItemToTrack({}, TextStyleSnapshot {}, 0).isEmpty());
    EXPECT_TRUE(log.contains("subtitleTracks empty"));
    EXPECT_FALSE(session->canUndo());
}

TEST_F(TextItemsTest, TitleTemplateWithoutPayloadIsStillAdded)
{
    open([](ProjectBuilder& b) { b.main({ 5 * kSecond }); });
    LogCapture log;
    EXPECT_TRUE(session->addTitleTemplateItemToTrack({}, {}, {}, 0.5, 0.5, 0).isEmpty());
    EXPECT_TRUE(log.contains("addTitleTemplateItemToTrack: empty md5"));
    const QString uuid = session->addTitleTemplateItemToTrack(
        {}, QStringLiteral("0123456789abcdef"), QStringLiteral("Hi"), 0.3, 0.6, 0);
    const SubtitleItem* t = item(uuid);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->titleType, kTitleTemplateTitleType);
    EXPECT_EQ(t->titleTemplateMd5, "0123456789abcdef");
    EXPECT_EQ(t->content, "Hi");
    EXPECT_DOUBLE_EQ(t->posXNorm, 0.3);
    EXPECT_DOUBLE_EQ(t->posYNorm, 0.6);
    EXPECT_TRUE(log.contains("no payload dir for md5 '0123456789abcdef'"));
    EXPECT_EQ(session->subtitleTitleTemplateId(uuid), QStringLiteral("0123456789abcdef"));
    EXPECT_TRUE(session->subtitleTitleTemplateId(QStringLiteral("missing")).isEmpty());
    page().subtitleTracks[0].items.back().titleTemplateTexts = { "A", "B" };
    EXPECT_EQ(session->subtitleTitleTemplateTexts(uuid), (QStringList { "A", "B" }));
}

TEST_F(TextItemsTest, RemovalAndEditRequests)
{
    open([](ProjectBuilder& b) { b.main({ 5 * kSecond }).text("a", 0, kSecond).text("b", kSecond, 2 * kSecond); });
    page().subtitleTracks[0].items[0].titleType = 2; // a date preset: its text is locked
    session->rebuildUuidIndex();
    QSignalSpy removed(session.get(), &EditorSession::subtitleRemoved);
    QSignalSpy edit(session.get(), &EditorSession::editTextRequested);

    session->removeSubtitleItem(QStringLiteral("nobody"));
    EXPECT_EQ(removed.size(), 0);
    session->removeSubtitleItem(QStringLiteral("b"));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_FALSE(session->canUndo());

    session->requestEditText(QStringLiteral("a"));
    session->requestEditText({});
    EXPECT_EQ(edit.size(), 0);
    page().subtitleTracks[0].items[0].titleType = 7;
    session->requestEditText(QStringLiteral("a"));
    ASSERT_EQ(edit.size(), 1);
    EXPECT_EQ(edit[0][0].toString(), QStringLiteral("a"));
}

TEST(TitleTemplateHelpers, ContentFromMetaJson)
{
    struct Case {
        const char* json;
        const char* content;
    };
    const Case cases[] = {
        { R"({"titles":[{"text":"A"},{"text":"B"}]})", "A\nB" },
        { R"({"titles":[{"text":"A"},{},{"text":"C"}]})", "A\n\nC" },
        { R"({"titles":[{"text":"你好"},7]})", "你好\n" },
        { R"({"titles":{}})", "" },
        { R"({"titles":[{"text":"A"})", "" },
        { "[]", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleContentFromTemplateJson(c.json), c.content) << c.json;
}

TEST(TitleTemplateHelpers, FitCanvasAndScale)
{
    EXPECT_EQ(titleFitCanvasHeight(1920, 1080), 608); // 1080 * 1080 / 1920 = 607.5
    EXPECT_EQ(titleFitCanvasHeight(1080, 1920), 1920);
    EXPECT_EQ(titleFitCanvasHeight(0, 0), 608);
    EXPECT_EQ(titleFitCanvasHeight(100000, 1), 1);
    EXPECT_DOUBLE_EQ(tpl::fitScaleForContent(1080, 100, 1080, 608), 0.8);
    EXPECT_DOUBLE_EQ(tpl::fitScaleForContent(100, 100, 1080, 608), 1.0);
    EXPECT_DOUBLE_EQ(tpl::fitScaleForContent(100, 1216, 1080, 608), 0.4);
}

TEST(TitleTemplateHelpers, CopyIntoProjectOnceAndNeverOutsideIt)
{
    TempDir root { "kx-tpl" };
    const auto payload = root.path() / "downloads" / "pack";
    std::filesystem::create_directories(payload / "img");
    std::ofstream(payload / "meta.json") << "{}";
    std::ofstream(payload / "img" / "a.png") << "x";
    const auto projectDir = root.path() / "proj";
    std::filesystem::create_directories(projectDir);

    ensureTitleTemplateInProject(projectDir, "abc123", payload);
    EXPECT_TRUE(std::filesystem::exists(projectDir / "TitleTemplate" / "abc123" / "pack" / "img" / "a.png"));
    // A second copy leaves the existing folder alone.
    std::filesystem::remove(payload / "meta.json");
    ensureTitleTemplateInProject(projectDir, "abc123", payload);
    EXPECT_TRUE(std::filesystem::exists(projectDir / "TitleTemplate" / "abc123" / "pack" / "meta.json"));

    LogCapture log;
    ensureTitleTemplateInProject(projectDir, "../../escape", payload);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "escape"));
    EXPECT_FALSE(std::filesystem::exists(projectDir / "escape"));
    EXPECT_TRUE(log.contains("not a plain name"));
    ensureTitleTemplateInProject({}, "def", payload);
    EXPECT_FALSE(std::filesystem::exists(projectDir / "TitleTemplate" / "def"));
}

} // namespace
} // namespace kx::test

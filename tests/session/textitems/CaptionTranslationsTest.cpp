// Translations written into bilingual pairs as one undo step (partners re-texted, missing ones
// created and lifted with their originals so that the lower line stays inside the canvas,
// orphans removed), the seam itself against a measured text box, and the seam clamp of a
// bilingual cloud commit.
#include "../core/SessionFixture.h"

#include "project/composition/LayerBuilder.h"
#include "project/storage/PageStateJson.h"
#include "render/text/TextLayerLayout.h"
#include "render/text/TextRasterizer.h"
#include "session/SessionCaptions.h"
#include "support/LogCapture.h"

#include <nlohmann/json.hpp>

namespace kx::test {
namespace {

const char* kLongText = "a translated line that wraps onto two rows";

SubtitleItem autoCaption(const char* uuid, std::int64_t start, std::int64_t end, const char* text, int language)
{
    SubtitleItem c = makeTextItem(uuid, start, end);
    c.content = text;
    c.autoCaptionGenerated = true;
    c.sourceUUID = "m0";
    c.captionID = std::string("pair-") + uuid;
    c.languageSource = language;
    c.taskID = "task";
    c.sourceMediaIdentifier = "media";
    c.fontFamily = "Inter";
    c.fontPointSize = 30.0;
    c.widthBehavior = 1;
    c.widthNorm = 0.8;
    return c;
}

class CaptionTranslationsTest : public SessionTest {
protected:
    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 10 * kSecond });
            SubtitleItem o1 = autoCaption("o1", 0, kSecond, "first", 0);
            o1.sourceUUID = "other"; // no translation of its source yet
            o1.posYNorm = 0.9;
            SubtitleItem o2 = autoCaption("o2", kSecond, 2 * kSecond, "second", 0);
            SubtitleItem t2 = autoCaption("t2", kSecond + 5, 2 * kSecond - 5, "old text", 1);
            t2.captionID = o2.captionID;
            t2.translationStale = true;
            t2.anchorBox = 0;
            t2.posYNorm = 0.5;
            b.page().subtitleTracks[0].items = { o1, o2, t2 };
            b.page().renderRatioWidth = 1920;
            b.page().renderRatioHeight = 1080;
        });
    }
    const SubtitleItem* item(const std::string& uuid)
    {
        for (const SubtitleItem& c : page().subtitleTracks[0].items)
            if (c.uuid == uuid)
                return &c;
        return nullptr;
    }
    nlohmann::json tracksJson() { return nlohmann::json(page().subtitleTracks); }
};

TEST_F(CaptionTranslationsTest, SeamIsWhereTheMeasuredBoxMeetsTheCanvasBottom)
{
    SubtitleItem line = autoCaption("x", 0, kSecond, kLongText, 1);
    line.anchorBox = 0;
    line.posYNorm = 0.95;
    TextRasterizer measurer(8);
    const double seam = session->bilingualSeamInsideCanvas(line, measurer);
    // The box measured the way the preview measures it.
    const QSize canvas = session->projectCanvasSize();
    TextRasterizer reference(8);
    const TextRasterSpec spec = buildTextRasterSpecForPreview(subtitleStyleFromItem(line), canvas.width());
    TextLayerBox box;
    ASSERT_TRUE(layoutTextLayer(reference, kLongText, spec, spec.fontPx, box, false));
    ASSERT_GT(box.height, 0);
    EXPECT_NEAR(seam, 1.0 - static_cast<double>(box.height) / canvas.height(), 1e-12);
    EXPECT_LT(seam, 0.95);

    line.posYNorm = 0.05; // already higher than the seam
    EXPECT_DOUBLE_EQ(session->bilingualSeamInsideCanvas(line, measurer), 0.05);
    // A box taller than the canvas is put at the top edge, never above the canvas.
    SubtitleItem tall = line;
    tall.posYNorm = 0.95;
    tall.content = std::string(kLongText) + " " + kLongText + " " + kLongText;
    EXPECT_DOUBLE_EQ(session->bilingualSeamInsideCanvas(tall, measurer), 0.0);
    line.posYNorm = 0.95;
    line.anchorBox = 2; // not measured against the canvas
    EXPECT_DOUBLE_EQ(session->bilingualSeamInsideCanvas(line, measurer), 0.95);
}

TEST_F(CaptionTranslationsTest, NewTranslationIsLiftedWithItsOriginalAndUndoneInOneStep)
{
    const nlohmann::json before = tracksJson();
    ASSERT_TRUE(session->applyCaptionTranslations({ { "o1", QString::fromUtf8(kLongText) } }, {}));
    EXPECT_EQ(session->undoDescription(), "Sync Translated Captions");
    const std::string partner = session->captionPartnerUuid("o1");
    ASSERT_FALSE(partner.empty());
    const SubtitleItem* t = item(partner);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->content, kLongText);
    EXPECT_EQ(t->languageSource, 1);
    EXPECT_EQ(t->anchorBox, 0);
    EXPECT_EQ(t->startTimeUs, 0);
    EXPECT_EQ(t->endTimeUs, kSecond);
    EXPECT_EQ(t->taskID, "task");
    // Both lines meet at the seam, which lies above 0.9 because the long line does not fit below it.
    EXPECT_LT(t->posYNorm, 0.9);
    EXPECT_GT(t->posYNorm, 0.0);
    EXPECT_NEAR(item("o1")->posYNorm, t->posYNorm, 1e-12);

    session->undo();
    EXPECT_EQ(tracksJson(), before);
}

TEST_F(CaptionTranslationsTest, ExistingPartnerIsRetextedResyncedAndNoLongerStale)
{
    ASSERT_TRUE(session->applyCaptionTranslations({ { "o2", QStringLiteral("zweite") } }, {}));
    const SubtitleItem* t2 = item("t2");
    EXPECT_EQ(t2->content, "zweite");
    EXPECT_FALSE(t2->translationStale);
    EXPECT_EQ(t2->startTimeUs, kSecond);
    EXPECT_EQ(t2->endTimeUs, 2 * kSecond);
    EXPECT_DOUBLE_EQ(t2->posYNorm, 0.5); // a short line fits: no move
    EXPECT_EQ(page().subtitleTracks[0].items.size(), 3u);
    // The same text again still writes (and would clear a stale flag).
    ASSERT_TRUE(session->applyCaptionTranslations({ { "o2", QStringLiteral("zweite") } }, {}));
    session->undo();
    session->undo();
    EXPECT_EQ(item("t2")->content, "old text");
    EXPECT_TRUE(item("t2")->translationStale);
}

TEST_F(CaptionTranslationsTest, GoneOriginalsAndOrphans)
{
    const nlohmann::json before = tracksJson();
    LogCapture log;
    EXPECT_FALSE(session->applyCaptionTranslations({ { "deleted", QStringLiteral("x") } }, {}));
    EXPECT_TRUE(log.contains("gone or unpaired"));
    EXPECT_FALSE(session->applyCaptionTranslations({}, { "o1", "nothing" })); // not translations
    EXPECT_EQ(tracksJson(), before);
    EXPECT_FALSE(session->canUndo());

    ASSERT_TRUE(session->applyCaptionTranslations({}, { "t2" }));
    EXPECT_FALSE(item("t2"));
    EXPECT_TRUE(log.contains("wrote 0 translation(s), removed 1 orphan(s)"));
    session->undo();
    EXPECT_TRUE(item("t2"));

    session->closeProject();
    EXPECT_FALSE(session->applyCaptionTranslations({ { "o1", QStringLiteral("x") } }, {}));
}

TEST_F(CaptionTranslationsTest, BilingualCloudCommitKeepsBothLinesAboveTheSeam)
{
    CloudCaptionOutcome o;
    o.layout = kCaptionBilingual;
    o.sourceUuid = "m0";
    o.taskId = "cloud";
    CloudSegment shortPair;
    shortPair.start = 3.0;
    shortPair.end = 4.0;
    shortPair.text = QStringLiteral("hi");
    shortPair.translated = QStringLiteral("hallo");
    CloudSegment longPair;
    longPair.start = 5.0;
    longPair.end = 6.0;
    longPair.text = QStringLiteral("long");
    longPair.translated = QStringLiteral("row one\nrow two\nrow three\nrow four");
    o.segments = { shortPair, longPair };
    ASSERT_TRUE(session->commitCloudCaptions(o));
    std::map<std::string, std::vector<double>> byPair;
    for (const SubtitleItem& c : page().subtitleTracks[0].items)
        if (c.taskID == "cloud")
            byPair[c.content == "hi" || c.content == "hallo" ? "short" : "long"].push_back(c.posYNorm);
    ASSERT_EQ(byPair["short"].size(), 2u);
    ASSERT_EQ(byPair["long"].size(), 2u);
    for (double y : byPair["short"])
        EXPECT_DOUBLE_EQ(y, 0.82);
    EXPECT_LT(byPair["long"][0], 0.82);
    EXPECT_DOUBLE_EQ(byPair["long"][0], byPair["long"][1]);
}

} // namespace
} // namespace kx::test

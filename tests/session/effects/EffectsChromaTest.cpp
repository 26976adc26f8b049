// Chroma key of a video slice: each property merges its own drag into one step, the reset is a
// step of its own, the getter reads back the packed colour.
#include "session/core/SessionFixture.h"

#include "session/EffectsController.h"

#include <QColor>

#include <limits>

namespace kx::test {
namespace {

class EffectsChromaTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 2 * kSecond });
            b.text("t", 0, kSecond);
        });
    }
};

TEST_F(EffectsChromaTest, DragsMergePerPropertyAndUndoRestoresThatProperty)
{
    ASSERT_TRUE(fx().setChromaColorAndPosition("m0", QColor(0, 255, 0, 255), -0.2, 1.3));
    ASSERT_TRUE(slice("m0").chroma);
    EXPECT_DOUBLE_EQ(slice("m0").chroma->positionX, 0.0);
    EXPECT_DOUBLE_EQ(slice("m0").chroma->positionY, 1.0);
    EXPECT_EQ(static_cast<std::uint32_t>(slice("m0").chroma->intColor), 0x00FF00FFu);
    EXPECT_DOUBLE_EQ(slice("m0").chroma->intensity, 0.25);

    for (double v : { 0.3, 0.6, 1.4 })
        ASSERT_TRUE(fx().setChromaIntensity("m0", v));
    EXPECT_DOUBLE_EQ(slice("m0").chroma->intensity, 1.0);
    EXPECT_EQ(stack().undoCount(), 2u); // the colour pick and one intensity drag
    EXPECT_EQ(stack().undoText(), "Set Slice Chroma");

    session->undo();
    ASSERT_TRUE(slice("m0").chroma);
    EXPECT_DOUBLE_EQ(slice("m0").chroma->intensity, 0.25);
    EXPECT_EQ(static_cast<std::uint32_t>(slice("m0").chroma->intColor), 0x00FF00FFu);
    session->undo();
    EXPECT_FALSE(slice("m0").chroma);
}

TEST_F(EffectsChromaTest, SpillOnAKeylessSliceAndResetSteps)
{
    ASSERT_TRUE(fx().setChromaSpill("m0", 0.8));
    EXPECT_EQ(slice("m0").chroma, (ChromaState { 0.5, 0.5, 0, 0.25, 0.8 }));
    ASSERT_TRUE(fx().resetChroma("m0"));
    EXPECT_FALSE(slice("m0").chroma);
    ASSERT_TRUE(fx().setChromaColorAndPosition("m0", QColor(10, 20, 30, 40), 0.5, 0.5));
    EXPECT_EQ(stack().undoCount(), 3u); // the reset never merges
    const QVariantMap map = fx().sliceChroma("m0");
    EXPECT_TRUE(map.value("enabled").toBool());
    EXPECT_EQ(map.value("color").value<QColor>(), QColor(10, 20, 30, 40));
    session->undo();
    EXPECT_FALSE(slice("m0").chroma);
    session->undo();
    EXPECT_DOUBLE_EQ(slice("m0").chroma->spill, 0.8);

    // A reset of a slice without a key is still one step and marks the project changed.
    session->undo();
    const std::int64_t revision = project().revision();
    const std::size_t steps = stack().undoCount();
    ASSERT_TRUE(fx().resetChroma("m0"));
    EXPECT_EQ(stack().undoCount(), steps + 1);
    EXPECT_GT(project().revision(), revision);
}

TEST_F(EffectsChromaTest, RefusalsAndDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(fx().setChromaIntensity("t", 0.5)); // text items carry no key
    EXPECT_FALSE(fx().setChromaSpill("nope", 0.5));
    EXPECT_FALSE(fx().setChromaIntensity("m0", nan));
    EXPECT_FALSE(fx().setChromaColorAndPosition("m0", QColor(), 0.5, 0.5));
    slice("m0").manualLocked = true;
    EXPECT_FALSE(fx().resetChroma("m0"));
    EXPECT_EQ(stack().undoCount(), 0u);
    const QVariantMap map = fx().sliceChroma("t");
    EXPECT_FALSE(map.value("enabled").toBool());
    EXPECT_EQ(map.value("color").value<QColor>(), QColor(0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(map.value("intensity").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(map.value("spill").toDouble(), 0.5);
}

} // namespace
} // namespace kx::test

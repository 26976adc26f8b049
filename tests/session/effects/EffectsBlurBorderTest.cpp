// Blur and border writers of the effects controller over a real session.
#include "session/core/SessionFixture.h"

#include "session/EffectsController.h"

#include <QColor>

#include <limits>

namespace kx::test {
namespace {

class EffectsBlurBorderTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) { b.main({ 2'000'000, 2'000'000 }); });
    }
};

TEST_F(EffectsBlurBorderTest, BlurClampsAndKeepsOrTakesTheCentre)
{
    struct Case {
        const char* name;
        std::function<bool(EffectsController&)> call;
        BlurState expected;
    };
    const std::vector<Case> cases {
        { "plain form keeps the centre", [](EffectsController& c) { return c.setSliceBlur("m0", 2, 40.0); },
            { 2, 40.0, 0.5, 0.5 } },
        { "type and radius clamped", [](EffectsController& c) { return c.setSliceBlur("m0", 9, 250.0); },
            { 4, 100.0, 0.5, 0.5 } },
        { "negative values clamped", [](EffectsController& c) { return c.setSliceBlur("m0", -3, -1.0); },
            { 0, 0.0, 0.5, 0.5 } },
        { "centre form clamps the centre",
            [](EffectsController& c) { return c.setSliceBlur("m0", 3, 20.0, 1.5, -0.25); }, { 3, 20.0, 1.0, 0.0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.call(fx()));
        EXPECT_EQ(slice("m0").blurModel, c.expected);
        const QVariantMap map = fx().sliceBlur("m0");
        EXPECT_EQ(map.value("type").toInt(), c.expected.type);
        EXPECT_EQ(map.value("radius").toDouble(), c.expected.radius);
    }
    // One slice, one blur drag: everything merged into one step whose undo restores the default.
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Set Slice Blur");
    session->undo();
    EXPECT_EQ(slice("m0").blurModel, BlurState {});
}

TEST_F(EffectsBlurBorderTest, BorderWritesWidthAndColourAndMerges)
{
    QSignalSpy rows(session.get(), &EditorSession::clipChanged);
    ASSERT_TRUE(fx().setSliceBorder("m1", 12, QColor(255, 0, 0)));
    EXPECT_EQ(slice("m1").borderWidth, 12);
    EXPECT_EQ(slice("m1").borderColor, 0xFFFF0000u);
    EXPECT_EQ(rows.count(), 1);
    ASSERT_TRUE(fx().setSliceBorder("m1", 80, QColor(0, 0, 255, 128)));
    EXPECT_EQ(slice("m1").borderWidth, 50);
    EXPECT_EQ(slice("m1").borderColor, 0x800000FFu);
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Set Slice Border");
    const QVariantMap map = fx().sliceBorder("m1");
    EXPECT_EQ(map.value("width").toInt(), 50);
    EXPECT_EQ(map.value("color").value<QColor>(), QColor(0, 0, 255, 128));

    // The same values again record nothing.
    ASSERT_TRUE(fx().setSliceBorder("m1", 50, QColor(0, 0, 255, 128)));
    EXPECT_EQ(stack().undoCount(), 1u);

    session->undo();
    EXPECT_EQ(slice("m1").borderWidth, 0);
    EXPECT_EQ(slice("m1").borderColor, 0xFFFFFFFFu);

    // A border edit of another slice is its own step.
    ASSERT_TRUE(fx().setSliceBorder("m0", 3, QColor(Qt::white)));
    ASSERT_TRUE(fx().setSliceBorder("m1", 3, QColor(Qt::white)));
    EXPECT_EQ(stack().undoCount(), 2u);
}

TEST_F(EffectsBlurBorderTest, RefusalsAndDefaults)
{
    slice("m1").manualLocked = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(fx().setSliceBlur("m1", 1, 10.0));
    EXPECT_FALSE(fx().setSliceBlur("m1", 1, 10.0, 0.2, 0.2));
    EXPECT_FALSE(fx().setSliceBorder("m1", 4, QColor(Qt::red)));
    EXPECT_FALSE(fx().setSliceBlur("nope", 1, 10.0));
    EXPECT_FALSE(fx().setSliceBlur("m0", 1, nan));
    EXPECT_FALSE(fx().setSliceBlur("m0", 1, 10.0, nan, 0.5));
    EXPECT_EQ(stack().undoCount(), 0u);

    const QVariantMap blur = fx().sliceBlur("nope");
    EXPECT_EQ(blur.value("type").toInt(), 0);
    EXPECT_EQ(blur.value("radius").toDouble(), 30.0);
    EXPECT_EQ(blur.value("centerX").toDouble(), 0.5);
    const QVariantMap border = fx().sliceBorder("nope");
    EXPECT_EQ(border.value("width").toInt(), 0);
    EXPECT_EQ(border.value("color").value<QColor>(), QColor(255, 255, 255, 255));
}

} // namespace
} // namespace kx::test

// Every single-item look setter of the effects controller in one table: the value it writes, its
// undo text and type id, the row notification and its role hint, its merge rule, and that an
// unchanged value records nothing. Each applied change also asks the preview for a repaint.
#include "session/core/SessionFixture.h"

#include "editor/UndoCommand.h"
#include "session/EffectsController.h"
#include "session/PlaybackController.h"

#include <QMetaMethod>
#include <QSet>

#include <cmath>

namespace kx::test {
namespace {

class EffectsSetterTableTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 3 * kSecond, 3 * kSecond, 3 * kSecond });
            b.overlay("ov", 0, 2 * kSecond);
        });
    }
};

TEST_F(EffectsSetterTableTest, SettersRecordTheirStepAndMergeByTheirRule)
{
    using Call = std::function<bool(EffectsController&)>;
    struct Case {
        const char* name;
        Call first;
        Call second; // a further edit of the same kind on the same item
        std::function<bool(EditorSession&)> written; // the project after both calls
        const char* undoText;
        int typeId;
        bool merges;
        int roleHint; // of the row notification; 99: none expected
        std::string rowUuid;
    };
    const std::vector<Case> cases {
        { "opacity", [](EffectsController& c) { return c.setSliceOpacity("ov", 0.5); },
            [](EffectsController& c) { return c.setSliceOpacity("ov", 0.25); },
            [](EditorSession& s) { return s.findSlice("ov")->opacity == 0.25; }, "Set Slice Opacity", 1004, true, -1,
            "ov" },
        { "blend mode", [](EffectsController& c) { return c.setSliceBlendMode("ov", 2); },
            [](EffectsController& c) { return c.setSliceBlendMode("ov", 3); },
            [](EditorSession& s) { return s.findSlice("ov")->blendMode == BlendMode::ColorBurn; },
            "Set Slice Blend Mode", 1053, false, -1, "ov" },
        { "border", [](EffectsController& c) { return c.setSliceBorder("ov", 4, QColor(Qt::red)); },
            [](EffectsController& c) { return c.setSliceBorder("ov", 6, QColor(0x12, 0x34, 0x56)); },
            [](EditorSession& s) {
                return s.findSlice("ov")->borderWidth == 6 && s.findSlice("ov")->borderColor == 0xFF123456u;
            },
            "Set Slice Border", 1006, true, -1, "ov" },
        { "blur", [](EffectsController& c) { return c.setSliceBlur("ov", 1, 20); },
            [](EffectsController& c) { return c.setSliceBlur("ov", 4, 40, 0.2, 0.8); },
            [](EditorSession& s) {
                const BlurState& b = s.findSlice("ov")->blurModel;
                return b.type == 4 && b.radius == 40.0 && b.centerX == 0.2 && b.centerY == 0.8;
            },
            "Set Slice Blur", 1010, true, -1, "ov" },
        { "transform", [](EffectsController& c) { return c.setSliceTransform("ov", 0.2, 0.3, 1.5, 10, 1, 1); },
            [](EffectsController& c) { return c.setSlicePositionOnly("ov", 0.4, 0.6); },
            [](EditorSession& s) {
                const SliceTransform& t = s.findSlice("ov")->transform;
                return t.posXNorm == 0.4 && t.posYNorm == 0.6 && t.scale == 1.5 && t.rotationDeg == 10.0;
            },
            "Set Transform", 1001, true, 0, "ov" },
        { "quarter turn", [](EffectsController& c) { return c.rotateSliceCcw90("m2"); },
            [](EffectsController& c) { return c.rotateSliceCcw90("m2"); },
            [](EditorSession& s) { return s.findSlice("m2")->transform.rotationDeg == 180.0; }, "Set Transform", 1001,
            true, 0, "m2" },
        { "rotation commit of the preview", [](EffectsController& c) { return c.setSliceRotation("m2", 45); },
            [](EffectsController& c) { return c.setSliceRotation("m2", 50); },
            [](EditorSession& s) {
                const SliceTransform& t = s.findSlice("m2")->transform;
                return t.rotationDeg == 50.0 && t.posXNorm == 0.5 && t.scale == 1.0;
            },
            "Set Transform", 1001, true, 0, "m2" },
        { "flip then mirror", [](EffectsController& c) { return c.toggleSliceFlip("m2"); },
            [](EffectsController& c) { return c.toggleSliceMirror("m2"); },
            [](EditorSession& s) { return s.findSlice("m2")->isFlip && s.findSlice("m2")->isMirror; }, "Set Slice Flag",
            1003, false, 0, "m2" },
        { "junction", [](EffectsController& c) { return c.setSliceTransition("m1", 1, 500'000); },
            [](EffectsController& c) { return c.setSliceTransition("m1", 2, 800'000); },
            [](EditorSession& s) { return toInt(s.findSlice("m1")->transition.type) == 2; }, "Set Slice Transition",
            1015, true, -1, "m1" },
        { "transition intensity", [](EffectsController& c) { return c.setSliceTransitionIntensity("m2", 2.0); },
            [](EffectsController& c) { return c.setSliceTransitionLoopLength("m2", 500); },
            [](EditorSession& s) {
                const TransitionModel& t = s.findSlice("m2")->transition;
                return t.intensity == 2.0f && t.loopLength == 500'000;
            },
            "Set Slice Transition", 1015, true, -1, "m2" },
        { "head", [](EffectsController& c) { return c.setHeadTransition(1, 500'000); },
            [](EffectsController& c) { return c.setHeadTransition(2, 600'000); },
            [](EditorSession& s) { return toInt(s.project()->currentState().headTransition.type) == 2; },
            "Set Head Transition", 1016, true, 99, "" },
        { "tail", [](EffectsController& c) { return c.setTailTransition(9, 500'000); },
            [](EffectsController& c) { return c.setTailTransition(10, 600'000); },
            [](EditorSession& s) { return s.project()->currentState().tailTransition.intervalUs == 600'000; },
            "Set Tail Transition", 1017, true, 99, "" },
    };
    PlaybackController& playback = *session->playbackController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stack().clear();
        QSignalSpy rows(session.get(), &EditorSession::clipChanged);
        QSignalSpy undoState(session.get(), &EditorSession::undoStateChanged);
        const quint64 repaints = playback.repaintRequestCount();
        ASSERT_TRUE(c.first(fx()));
        EXPECT_EQ(stack().undoCount(), 1u);
        EXPECT_EQ(stack().undoText(), c.undoText);
        ASSERT_NE(stack().topCommand(), nullptr);
        EXPECT_EQ(stack().topCommand()->typeId(), c.typeId);
        EXPECT_EQ(undoState.count(), 1);
        EXPECT_GT(playback.repaintRequestCount(), repaints);
        if (c.roleHint == 99) {
            EXPECT_EQ(rows.count(), 0);
        } else {
            ASSERT_GE(rows.count(), 1);
            const QList<QVariant> row = rows.last();
            EXPECT_EQ(row.at(0).toString(), session->currentPageId());
            EXPECT_EQ(row.at(2).toInt(), c.roleHint);
            const std::string track = row.at(3).toString().toStdString();
            EXPECT_EQ(row.at(1).toInt(), c.rowUuid == "ov" ? 0 : c.rowUuid[1] - '0');
            EXPECT_EQ(track, c.rowUuid == "ov" ? "ov1" : "main");
        }

        ASSERT_TRUE(c.second(fx()));
        EXPECT_TRUE(c.written(*session));
        EXPECT_EQ(stack().undoCount(), c.merges ? 1u : 2u);

        // Repeating the last value records nothing and announces nothing; flips toggle by
        // design, so they have no "equal value".
        if (c.typeId != 1003 && std::string(c.name) != "quarter turn") {
            QSignalSpy quiet(session.get(), &EditorSession::undoStateChanged);
            const std::size_t steps = stack().undoCount();
            ASSERT_TRUE(c.second(fx()));
            EXPECT_EQ(stack().undoCount(), steps);
            EXPECT_EQ(quiet.count(), 0);
        }

        // Undoing everything gives the item back as it was.
        while (stack().canUndo())
            session->undo();
        EXPECT_FALSE(c.written(*session));
    }
}

TEST_F(EffectsSetterTableTest, FlagStepsOfEveryKind)
{
    struct Case {
        const char* name;
        int kind;
        int from;
        int to;
        std::function<int(const VideoSlice&)> read;
        int roleHint;
    };
    const std::vector<Case> cases {
        { "flip", 0, 0, 1, [](const VideoSlice& s) { return s.isFlip ? 1 : 0; }, 0 },
        { "mirror", 1, 0, 1, [](const VideoSlice& s) { return s.isMirror ? 1 : 0; }, 0 },
        { "scale mode", 2, 1001, 1000, [](const VideoSlice& s) { return s.scaleMode; }, 0 },
        { "reverse", 3, 0, 1, [](const VideoSlice& s) { return s.isReverse ? 1 : 0; }, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy rows(session.get(), &EditorSession::clipChanged);
        ASSERT_TRUE(fx().setSliceFlag("m0", c.kind, c.from, c.to));
        EXPECT_EQ(c.read(slice("m0")), c.to);
        ASSERT_GE(rows.count(), 1);
        EXPECT_EQ(rows.last().at(2).toInt(), c.roleHint);
        session->undo();
        EXPECT_EQ(c.read(slice("m0")), c.from);
    }
    // Equal values record nothing.
    stack().clear();
    ASSERT_TRUE(fx().setSliceFlag("m0", 0, 1, 1));
    EXPECT_EQ(stack().undoCount(), 0u);
}

TEST_F(EffectsSetterTableTest, EditsOfAnotherItemDoNotMerge)
{
    ASSERT_TRUE(fx().setSliceOpacity("m0", 0.5));
    ASSERT_TRUE(fx().setSliceOpacity("m1", 0.5));
    ASSERT_TRUE(fx().setSliceBorder("m1", 3, QColor(Qt::red)));
    ASSERT_TRUE(fx().setSliceOpacity("m1", 0.4)); // the border step lies between
    EXPECT_EQ(stack().undoCount(), 4u);
}

TEST_F(EffectsSetterTableTest, APreviewedOpacityDragCommitsAsOneStepFromTheValueBeforeIt)
{
    slice("ov").opacity = 0.9;
    for (double v : { 0.8, 0.6, 0.5 })
        ASSERT_TRUE(fx().previewSliceOpacity("ov", v));
    EXPECT_EQ(stack().undoCount(), 0u);
    // The release repeats the last previewed value: still one step, undone to before the drag.
    ASSERT_TRUE(fx().setSliceOpacity("ov", 0.5));
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(slice("ov").opacity, 0.5);
    session->undo();
    EXPECT_EQ(slice("ov").opacity, 0.9);
    session->redo();
    EXPECT_EQ(slice("ov").opacity, 0.5);

    // A drag that ends where it began records nothing and leaves the value as it was.
    stack().clear();
    ASSERT_TRUE(fx().previewSliceOpacity("ov", 0.2));
    ASSERT_TRUE(fx().setSliceOpacity("ov", 0.5));
    EXPECT_EQ(stack().undoCount(), 0u);
    EXPECT_EQ(slice("ov").opacity, 0.5);

    // Another slice's preview starts its own baseline.
    ASSERT_TRUE(fx().previewSliceOpacity("ov", 0.3));
    ASSERT_TRUE(fx().previewSliceOpacity("m0", 0.3));
    ASSERT_TRUE(fx().setSliceOpacity("m0", 0.4));
    session->undo();
    EXPECT_EQ(slice("m0").opacity, 1.0);
}

TEST_F(EffectsSetterTableTest, RefusedWritesLeaveNoStep)
{
    slice("m1").lockedInEditor = true;
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::function<bool(EffectsController&)> call;
    };
    const std::vector<Case> cases {
        { "locked opacity", [](EffectsController& c) { return c.setSliceOpacity("m1", 0.5); } },
        { "locked transform", [](EffectsController& c) { return c.setSliceTransform("m1", 0.2, 0.2, 1, 0, 1, 1); } },
        { "locked position", [](EffectsController& c) { return c.setSlicePositionOnly("m1", 0.2, 0.2); } },
        { "locked rotation", [](EffectsController& c) { return c.setSliceRotation("m1", 20); } },
        { "locked blur", [](EffectsController& c) { return c.setSliceBlur("m1", 1, 5); } },
        { "locked border", [](EffectsController& c) { return c.setSliceBorder("m1", 5, QColor(Qt::red)); } },
        { "locked flip", [](EffectsController& c) { return c.toggleSliceFlip("m1"); } },
        { "locked junction", [](EffectsController& c) { return c.setSliceTransition("m2", 1, 500'000); } },
        { "unknown uuid", [](EffectsController& c) { return c.setSliceBlendMode("nope", 1); } },
        { "not a number", [nan](EffectsController& c) { return c.setSliceTransform("m0", nan, 0.5, 1, 0, 1, 1); } },
        { "infinite radius", [](EffectsController& c) { return c.setSliceBlur("m0", 1, HUGE_VAL); } },
        { "not a number position", [nan](EffectsController& c) { return c.setSlicePositionOnly("m0", 0.5, nan); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call(fx()));
    }
    EXPECT_EQ(stack().undoCount(), 0u);
    EXPECT_EQ(slice("m1").opacity, 1.0);
}

TEST_F(EffectsSetterTableTest, TheWholeSurfaceIsReachableFromQml)
{
    // Every operation name of the panels is an invokable of the controller; the ones of features
    // built separately answer their refusal value.
    const QMetaObject* meta = fx().metaObject();
    QSet<QByteArray> names;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Method)
            names.insert(meta->method(i).name());
    EXPECT_GE(names.size(), 226);
    bool result = true;
    ASSERT_TRUE(QMetaObject::invokeMethod(
        &fx(), "setSliceSpeed", Q_RETURN_ARG(bool, result), Q_ARG(QString, QStringLiteral("m0")), Q_ARG(double, 2.0)));
    EXPECT_TRUE(result);
    EXPECT_EQ(slice("m0").mSpeed, 2.0);
    ASSERT_TRUE(QMetaObject::invokeMethod(&fx(), "setChromaIntensity", Q_RETURN_ARG(bool, result),
        Q_ARG(QString, QStringLiteral("m0")), Q_ARG(double, 0.5)));
    EXPECT_TRUE(result);
    ASSERT_TRUE(slice("m0").chroma);
    EXPECT_EQ(slice("m0").chroma->intensity, 0.5);
    ASSERT_TRUE(QMetaObject::invokeMethod(
        &fx(), "applyBlurToAllVideoSlices", Q_RETURN_ARG(bool, result), Q_ARG(int, 1), Q_ARG(double, 5.0)));
    EXPECT_FALSE(result);
    ASSERT_TRUE(QMetaObject::invokeMethod(&fx(), "setSliceOpacity", Q_RETURN_ARG(bool, result),
        Q_ARG(QString, QStringLiteral("m0")), Q_ARG(double, 0.5)));
    EXPECT_TRUE(result);
    EXPECT_EQ(slice("m0").opacity, 0.5);
    double zoom = 0.0;
    ASSERT_TRUE(QMetaObject::invokeMethod(
        &fx(), "sliceZoomIntensity", Q_RETURN_ARG(double, zoom), Q_ARG(QString, QStringLiteral("m0"))));
    EXPECT_EQ(zoom, 1.0);
}

} // namespace
} // namespace kx::test

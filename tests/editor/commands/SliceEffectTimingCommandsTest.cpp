#include "editor/CommandStack.h"
#include "editor/commands/KeyframeCommand.h"
#include "editor/commands/SliceAudioCommands.h"
#include "editor/commands/SliceEffectCommands.h"
#include "editor/commands/SliceSpeedCommands.h"
#include "editor/commands/SliceTimingCommands.h"
#include "editor/commands/TransitionCommands.h"

#include "ItemCommandConformance.h"
#include "TestPage.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kx {
namespace {

using test::TestPage;
using namespace test; // the typed-suite macros name its members unqualified

struct SliceTraitsBase {
    static constexpr const char* kTarget = "s2";
    static constexpr const char* kOther = "s3";
};

// ---- Traits of each command class (see ItemCommandConformance.h) ----

struct SliceTransitionTraits : SliceTraitsBase {
    static constexpr const char* kName = "SliceTransition";
    static constexpr const char* kDescription = "Set Slice Transition";
    static constexpr int32_t kTypeId = 1015;
    static constexpr bool kMerges = true;
    using Value = TransitionModel;
    static Value value(int i)
    {
        return { static_cast<TransitionType>(100 + i), 200'000 * i, "script" + std::to_string(i), 1000 * i, 500 * i,
            0.5f };
    }
    static Value read(TestPage& p, const std::string& u) { return p.slice(u)->transition; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        auto write = p.onSlice([](VideoSlice& s, TransitionType type, int64_t interval, int64_t offset, int64_t loop,
                                   float intensity, const std::string& script) {
            s.transition = { type, interval, script, offset, loop, intensity };
        });
        return std::make_unique<SetSliceTransitionCommand>(u, o.type, o.intervalUs, o.startOffsetUs, o.loopLength,
            o.intensity, n.type, n.intervalUs, n.startOffsetUs, n.loopLength, n.intensity, write, o.scriptUUID,
            n.scriptUUID);
    }
};

// The fx under edit is the slice's first applied effect.
struct FxTraits : SliceTraitsBase {
    static constexpr const char* kName = "Fx";
    static constexpr const char* kDescription = "Set Slice FX";
    static constexpr int32_t kTypeId = 1018;
    static constexpr bool kMerges = true;
    using Value = std::tuple<bool, FxParameters>;
    static Value value(int i)
    {
        FxParameters fx;
        fx.uniqueKey = "shake";
        fx.length = 1.0 * i;
        return { true, fx };
    }
    static Value read(TestPage& p, const std::string& u)
    {
        const auto& list = p.slice(u)->fxParametersArray;
        return list.empty() ? Value { false, FxParameters {} } : Value { true, list.front() };
    }
    static auto writer(TestPage& p)
    {
        return p.onSlice([](VideoSlice& s, bool enabled, const FxParameters& fx) {
            s.fxParametersArray.clear();
            if (enabled) {
                s.fxParametersArray.push_back(fx);
            }
        });
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSliceFxCommand>(
            u, std::get<0>(o), std::get<1>(o), std::get<0>(n), std::get<1>(n), writer(p));
    }
};

struct AiEffectTraits : SliceTraitsBase {
    static constexpr const char* kName = "AiEffect";
    static constexpr const char* kDescription = "Set Slice AI Effect";
    static constexpr int32_t kTypeId = 1064;
    static constexpr bool kMerges = false;
    using Value = std::optional<AiEffectInfo>;
    static Value value(int i)
    {
        // A different effect each time, so no two of these merge (the merge rule has its own test).
        AiEffectInfo info;
        info.effectID = "effect" + std::to_string(i);
        info.params["strength"] = i;
        return info;
    }
    static Value read(TestPage& p, const std::string& u) { return p.slice(u)->aiEffectInfo; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSliceAiEffectCommand>(
            u, o, n, p.onSlice([](VideoSlice& s, const Value& v) { s.aiEffectInfo = v; }));
    }
};

// Edits of the in-animation's interval under one animation type.
struct AnimationTraits : SliceTraitsBase {
    static constexpr const char* kName = "Animation";
    static constexpr const char* kDescription = "Set Motion Animation";
    static constexpr int32_t kTypeId = 1060;
    static constexpr bool kMerges = true;
    using Value = AnimatorParameters;
    static Value value(int i)
    {
        AnimatorParameters a;
        a.inItem = { 7, 0.5 * i };
        return a;
    }
    static Value read(TestPage& p, const std::string& u) { return p.slice(u)->animatorParameters.value_or(Value {}); }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSliceAnimationCommand>(
            u, 0, o, n, p.onSlice([](VideoSlice& s, const Value& v) { s.animatorParameters = v; }));
    }
};

struct FlagTraits : SliceTraitsBase {
    static constexpr const char* kName = "Flag";
    static constexpr const char* kDescription = "Set Slice Flag";
    static constexpr int32_t kTypeId = 1003;
    static constexpr bool kMerges = false;
    using Value = int32_t;
    static Value value(int i) { return 1100 + i; }
    static Value read(TestPage& p, const std::string& u) { return p.slice(u)->scaleMode; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSliceFlagCommand>(
            u, SliceFlagKind::ScaleMode, o, n, p.onSlice([](VideoSlice& s, SliceFlagKind kind, int32_t v) {
                EXPECT_EQ(kind, SliceFlagKind::ScaleMode);
                s.scaleMode = v;
            }));
    }
};

struct SpeedTraits : SliceTraitsBase {
    static constexpr const char* kName = "Speed";
    static constexpr const char* kDescription = "Set Slice Speed";
    static constexpr int32_t kTypeId = 1003;
    static constexpr bool kMerges = true;
    using Value = double;
    static Value value(int i) { return 0.5 * i + 0.25; }
    static Value read(TestPage& p, const std::string& u) { return p.slice(u)->mSpeed; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        const VideoSlice* s = p.slice(u);
        return std::make_unique<SetSliceSpeedCommand>(u, o, n,
            p.onSlice([](VideoSlice& sl, double v) { sl.mSpeed = v; }), s->curveSpeedPresetType, s->speedPoints,
            p.onSlice([](VideoSlice& sl, int32_t type, const std::vector<SpeedPoint>& points) {
                sl.curveSpeedPresetType = type;
                sl.speedPoints = points;
            }));
    }
};

struct CurveSpeedTraits : SliceTraitsBase {
    static constexpr const char* kName = "CurveSpeed";
    static constexpr const char* kDescription = "Set Slice Curve Speed";
    static constexpr int32_t kTypeId = 1061;
    static constexpr bool kMerges = true;
    using Value = std::tuple<int32_t, std::vector<SpeedPoint>>;
    static Value value(int i) { return { 3, { { 0.0, 0.1 * i }, { 1.0, 0.0 } } }; }
    static Value read(TestPage& p, const std::string& u)
    {
        return { p.slice(u)->curveSpeedPresetType, p.slice(u)->speedPoints };
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        const VideoSlice* s = p.slice(u);
        SliceFlatSpeedState flat { s->mSpeed, s->isReverse, s->audioMuted, s->volume, s->reverseInfo };
        return std::make_unique<SetSliceCurveSpeedCommand>(u, std::get<0>(o), std::get<1>(o), flat, std::get<0>(n),
            std::get<1>(n), p.onSlice([](VideoSlice& sl, int32_t type, const std::vector<SpeedPoint>& points) {
                sl.curveSpeedPresetType = type;
                sl.speedPoints = points;
            }),
            p.onSlice([](VideoSlice& sl, const SliceFlatSpeedState& f) {
                sl.curveSpeedPresetType = 0;
                sl.speedPoints.clear();
                sl.mSpeed = f.mSpeed;
                sl.isReverse = f.isReverse;
                sl.audioMuted = f.audioMuted;
                sl.volume = f.volume;
                sl.reverseInfo = f.reverseInfo;
            }),
            p.onSlice([](VideoSlice& sl, double speed) { sl.mSpeed = speed; }), true, 0);
    }
};

inline constexpr char kSlice2[] = "s2";
inline constexpr char kSlice3[] = "s3";
inline constexpr char kMusic1[] = "m1";
inline constexpr char kMusic2[] = "m2";

template <const char* Target, const char* Other> struct KeyframeTraitsOf {
    static constexpr const char* kTarget = Target;
    static constexpr const char* kOther = Other;
    static constexpr const char* kDescription = "Set Keyframe Opacity";
    static constexpr int32_t kTypeId = 1034;
    static constexpr bool kMerges = true;
    using Value = KeyframeContext;
    static Value value(int i)
    {
        KeyframeContext c;
        Keyframe k;
        k.timeOffsetUs = 100'000 * i;
        k.alpha = 0.1 * i;
        c.keyframeArray.push_back(k);
        return c;
    }
};

struct SliceKeyframeTraits : KeyframeTraitsOf<kSlice2, kSlice3> {
    static constexpr const char* kName = "SliceKeyframe";
    static Value read(TestPage& p, const std::string& u) { return p.slice(u)->keyframeContext; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSliceKeyframeCommand>(
            u, o, n, p.onSlice([](VideoSlice& s, const Value& v) { s.keyframeContext = v; }), kDescription, true, 0);
    }
};

// The keyframe command also serves music and text items.
struct MusicKeyframeTraits : KeyframeTraitsOf<kMusic1, kMusic2> {
    static constexpr const char* kName = "MusicKeyframe";
    static constexpr const char* kDescription = "Set Keyframe Volume";
    static Value read(TestPage& p, const std::string& u) { return p.music(u)->keyframeContext; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSliceKeyframeCommand>(
            u, o, n, p.onMusic([](MusicItem& m, const Value& v) { m.keyframeContext = v; }), kDescription, true, 0);
    }
};

struct ZoomTraits : SliceTraitsBase {
    static constexpr const char* kName = "Zoom";
    static constexpr const char* kDescription = "Set Slice Zoom";
    static constexpr int32_t kTypeId = 1063;
    static constexpr bool kMerges = true;
    using Value = std::tuple<ZoomType, float>;
    static Value value(int i) { return { ZoomType::ZoomIn, 0.25f * i }; }
    static Value read(TestPage& p, const std::string& u)
    {
        return { static_cast<ZoomType>(p.slice(u)->mZoomType), p.slice(u)->zoomIntensity };
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSliceZoomCommand>(u, std::get<0>(o), std::get<1>(o), std::get<0>(n), std::get<1>(n),
            p.onSlice([](VideoSlice& s, ZoomType type, float intensity) {
                s.mZoomType = toInt(type);
                s.zoomIntensity = intensity;
            }));
    }
};

template <bool Intensity> struct FilterTraitsOf : SliceTraitsBase {
    static constexpr const char* kDescription = Intensity ? "Set Filter Intensity" : "Set Slice Filter";
    static constexpr int32_t kTypeId = Intensity ? 1026 : 1025;
    static constexpr bool kMerges = true;
    using Value = FilterState;
    static Value value(int i)
    {
        FilterState f;
        f.filterId = 42;
        f.intensity = 0.2 * i;
        return f;
    }
    static Value read(TestPage& p, const std::string& u) { return p.slice(u)->filter.value_or(FilterState {}); }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSliceFilterCommand>(
            u, o, n, p.onSlice([](VideoSlice& s, const Value& v) { s.filter = v; }), Intensity, true);
    }
};
struct FilterIntensityTraits : FilterTraitsOf<true> {
    static constexpr const char* kName = "FilterIntensity";
};
struct FilterChoiceTraits : FilterTraitsOf<false> {
    static constexpr const char* kName = "FilterChoice";
};

struct TrimTraits : SliceTraitsBase {
    static constexpr const char* kName = "Trim";
    static constexpr const char* kDescription = "Set Slice Trim";
    static constexpr int32_t kTypeId = 1011;
    static constexpr bool kMerges = true;
    using Value = std::tuple<int64_t, int64_t, int64_t, int64_t>;
    static Value value(int i) { return { 10'000 * i, 900'000, 900'000 - 10'000 * i, 1'000'000 + 10'000 * i }; }
    static Value read(TestPage& p, const std::string& u)
    {
        const VideoSlice& s = *p.slice(u);
        return { s.beginUs, s.endUs, s.displayDurationUs, s.startTimeUs };
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        const auto [ob, oe, od, os] = o;
        const auto [nb, ne, nd, ns] = n;
        return std::make_unique<SetSliceTrimCommand>(u, ob, oe, od, os, nb, ne, nd, ns,
            p.onSlice([](VideoSlice& s, int64_t b, int64_t e, int64_t d, int64_t start) {
                s.beginUs = b;
                s.endUs = e;
                s.displayDurationUs = d;
                s.startTimeUs = start;
            }));
    }
};

using EffectTimingTraitsList = ::testing::Types<SliceTransitionTraits, FxTraits, AiEffectTraits, AnimationTraits,
    FlagTraits, SpeedTraits, CurveSpeedTraits, SliceKeyframeTraits, MusicKeyframeTraits, ZoomTraits,
    FilterIntensityTraits, FilterChoiceTraits, TrimTraits>;
INSTANTIATE_TYPED_TEST_SUITE_P(SliceEffect, ItemCommandConformance, EffectTimingTraitsList, test::TraitsName);

// ---- Class-specific rules ----

class SliceEffectRules : public ::testing::Test {
protected:
    TestPage page;
    CommandStack stack { 100 };

    VideoSlice& s2() { return *page.slice("s2"); }
};

TEST_F(SliceEffectRules, ConstantSpeedOverACurveUndoesBackToTheCurve)
{
    const std::vector<SpeedPoint> curve { { 0.0, 0.5 }, { 0.5, -0.2 }, { 1.0, 0.3 } };
    s2().curveSpeedPresetType = 4;
    s2().speedPoints = curve;
    s2().mSpeed = 1.0;
    int curveCalls = 0;
    auto curveFn = page.onSlice([&](VideoSlice& s, int32_t type, const std::vector<SpeedPoint>& points) {
        ++curveCalls;
        s.curveSpeedPresetType = type;
        s.speedPoints = points;
    });
    auto speedFn = page.onSlice([](VideoSlice& s, double v) {
        s.mSpeed = v;
        s.speedPoints.clear();
        s.curveSpeedPresetType = 0;
    });
    stack.push(std::make_unique<SetSliceSpeedCommand>("s2", 1.0, 2.0, speedFn, 4, curve, curveFn));
    EXPECT_TRUE(s2().speedPoints.empty());
    EXPECT_DOUBLE_EQ(s2().mSpeed, 2.0);
    // A second constant speed merges; the curve stays the old side of the step.
    stack.push(std::make_unique<SetSliceSpeedCommand>("s2", 2.0, 3.0, speedFn, 0, std::vector<SpeedPoint> {}, curveFn));
    EXPECT_EQ(stack.undoCount(), 1u);

    stack.undo();
    EXPECT_EQ(curveCalls, 1);
    EXPECT_EQ(s2().curveSpeedPresetType, 4);
    EXPECT_EQ(s2().speedPoints, curve);
    stack.redo();
    EXPECT_DOUBLE_EQ(s2().mSpeed, 3.0);
}

TEST_F(SliceEffectRules, FirstCurveUndoesToTheWholeFlatStateInOneCall)
{
    s2().mSpeed = 1.5;
    s2().isReverse = true;
    s2().audioMuted = true;
    s2().volume = 0.4;
    s2().reverseInfo.startUs = 7;
    const SliceFlatSpeedState flat { 1.5, true, true, 0.4, s2().reverseInfo };
    int restores = 0;
    int speedCalls = 0;
    auto restore = page.onSlice([&](VideoSlice& s, const SliceFlatSpeedState& f) {
        ++restores;
        s.speedPoints.clear();
        s.mSpeed = f.mSpeed;
        s.isReverse = f.isReverse;
        s.audioMuted = f.audioMuted;
        s.volume = f.volume;
        s.reverseInfo = f.reverseInfo;
    });
    auto curveFn = page.onSlice([](VideoSlice& s, int32_t type, const std::vector<SpeedPoint>& points) {
        s.curveSpeedPresetType = type;
        s.speedPoints = points;
        s.mSpeed = 1.0;
        s.isReverse = false;
        s.audioMuted = false;
        s.volume = 1.0;
        s.reverseInfo = {};
    });
    auto speedFn = page.onSlice([&](VideoSlice& s, double v) {
        ++speedCalls;
        s.mSpeed = v;
    });
    stack.push(std::make_unique<SetSliceCurveSpeedCommand>("s2", 0, std::vector<SpeedPoint> {}, flat, 2,
        std::vector<SpeedPoint> { { 0, 1 }, { 1, 0 } }, curveFn, restore, speedFn, true, 0));
    ASSERT_FALSE(s2().speedPoints.empty());
    stack.undo();
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(speedCalls, 0);
    EXPECT_TRUE(s2().speedPoints.empty());
    EXPECT_DOUBLE_EQ(s2().mSpeed, 1.5);
    EXPECT_TRUE(s2().isReverse);
    EXPECT_TRUE(s2().audioMuted);
    EXPECT_DOUBLE_EQ(s2().volume, 0.4);
    EXPECT_EQ(s2().reverseInfo.startUs, 7);

    // Replacing an existing curve: undo re-applies the old curve and then the flat speed, unless
    // the curve could not be applied.
    stack.clear();
    bool curveWorks = true;
    auto flakyCurve = [&](const std::string& u, int32_t type, const std::vector<SpeedPoint>& points) {
        return curveWorks && curveFn(u, type, points);
    };
    const std::vector<SpeedPoint> before { { 0, 0.2 }, { 1, 0.2 } };
    stack.push(std::make_unique<SetSliceCurveSpeedCommand>(
        "s2", 1, before, flat, 2, std::vector<SpeedPoint> { { 0, 1 } }, flakyCurve, restore, speedFn, true, 0));
    stack.undo();
    EXPECT_EQ(s2().speedPoints, before);
    EXPECT_EQ(speedCalls, 1);
    EXPECT_DOUBLE_EQ(s2().mSpeed, 1.5);
    stack.redo();
    curveWorks = false;
    stack.undo();
    EXPECT_EQ(speedCalls, 1) << "a failed curve application skips the speed restore";
    EXPECT_EQ(restores, 1);
}

TEST_F(SliceEffectRules, CurveDragsMergeUnderOneKeyAndKeyZeroAbsorbsAll)
{
    auto curve = [&](uint64_t key, bool mergeable, double y) {
        return std::make_unique<SetSliceCurveSpeedCommand>("s2", 0, std::vector<SpeedPoint> {}, SliceFlatSpeedState {},
            1, std::vector<SpeedPoint> { { 0, y } }, nullptr, nullptr, nullptr, mergeable, key);
    };
    struct Case {
        const char* name;
        uint64_t first;
        uint64_t second;
        bool secondMergeable;
        std::size_t entries;
    };
    const Case cases[] = {
        { "same key", 9, 9, true, 1 },
        { "other key", 9, 10, true, 2 },
        { "first key zero", 0, 10, true, 1 },
        { "second key zero", 9, 0, true, 2 },
        { "not mergeable", 9, 9, false, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stack.clear();
        stack.push(curve(c.first, true, 0.1));
        stack.push(curve(c.second, c.secondMergeable, 0.2));
        EXPECT_EQ(stack.undoCount(), c.entries);
    }
    // Without a curve function the step is still recorded.
    EXPECT_TRUE(stack.canUndo());
}

TEST_F(SliceEffectRules, HeadAndTailTransitionsMergeWithinTheirOwnClass)
{
    auto apply = [](TransitionModel& target) {
        return [&target](int32_t type, int64_t interval) {
            target.type = static_cast<TransitionType>(type);
            target.intervalUs = interval;
            return true;
        };
    };
    auto head = [&](int32_t type, int64_t interval) {
        const TransitionModel& h = page.page.headTransition;
        return std::make_unique<SetHeadTransitionCommand>(
            toInt(h.type), h.intervalUs, type, interval, apply(page.page.headTransition));
    };
    auto tail = [&](int32_t type, int64_t interval) {
        const TransitionModel& t = page.page.tailTransition;
        return std::make_unique<SetTailTransitionCommand>(
            toInt(t.type), t.intervalUs, type, interval, apply(page.page.tailTransition));
    };
    stack.push(head(5, 100));
    stack.push(head(6, 200));
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.undoText(), "Set Head Transition");
    stack.push(tail(7, 300));
    stack.push(head(8, 400));
    EXPECT_EQ(stack.undoCount(), 3u);
    EXPECT_EQ(stack.topCommand()->typeId(), 1016);

    stack.undo();
    EXPECT_EQ(toInt(page.page.headTransition.type), 6);
    stack.undo();
    EXPECT_EQ(page.page.tailTransition.type, TransitionType::None);
    stack.undo();
    EXPECT_EQ(page.page.headTransition.type, TransitionType::None);
    EXPECT_EQ(page.page.headTransition.intervalUs, 0);
}

TEST_F(SliceEffectRules, ZoomMergesWhileTheTypeStays)
{
    stack.push(ZoomTraits::make(page, "s2", ZoomTraits::read(page, "s2"), { ZoomType::ZoomIn, 0.5f }));
    stack.push(ZoomTraits::make(page, "s2", ZoomTraits::read(page, "s2"), { ZoomType::ZoomIn, 0.7f }));
    EXPECT_EQ(stack.undoCount(), 1u);
    stack.push(ZoomTraits::make(page, "s2", ZoomTraits::read(page, "s2"), { ZoomType::ZoomOut, 0.7f }));
    EXPECT_EQ(stack.undoCount(), 2u);
}

TEST_F(SliceEffectRules, AnimationMergesOnTheSameSlotAndType)
{
    auto write = page.onSlice([](VideoSlice& s, const AnimatorParameters& a) { s.animatorParameters = a; });
    auto anim = [&](int32_t slot, int32_t inType, double inInterval, int32_t outType) {
        AnimatorParameters o = s2().animatorParameters.value_or(AnimatorParameters {});
        AnimatorParameters n = o;
        n.inItem = { inType, inInterval };
        n.outItem.type = outType;
        return std::make_unique<SetSliceAnimationCommand>("s2", slot, o, n, write);
    };
    stack.push(anim(0, 3, 0.5, 0));
    stack.push(anim(0, 3, 0.8, 0));
    EXPECT_EQ(stack.undoCount(), 1u) << "interval of the same in-animation";
    stack.push(anim(0, 4, 0.8, 0));
    EXPECT_EQ(stack.undoCount(), 2u) << "another in-animation type";
    stack.push(anim(1, 4, 0.8, 9));
    EXPECT_EQ(stack.undoCount(), 3u) << "the out-animation";
    stack.push(anim(5, 4, 0.8, 9));
    stack.push(anim(5, 4, 0.9, 9));
    EXPECT_EQ(stack.undoCount(), 5u) << "a slot outside 0..2 never merges";
}

TEST_F(SliceEffectRules, FxMergesForOneEffectAndForRemovals)
{
    auto fx = [&](bool enabled, const std::string& key, double length) {
        FxParameters n;
        n.uniqueKey = key;
        n.length = length;
        const auto [oe, op] = FxTraits::read(page, "s2");
        return std::make_unique<SetSliceFxCommand>("s2", oe, op, enabled, n, FxTraits::writer(page));
    };
    stack.push(fx(true, "shake", 1));
    stack.push(fx(true, "shake", 2));
    EXPECT_EQ(stack.undoCount(), 1u);
    stack.push(fx(true, "blur", 2));
    EXPECT_EQ(stack.undoCount(), 2u);
    stack.push(fx(false, "blur", 0));
    stack.push(fx(false, "other", 0));
    EXPECT_EQ(stack.undoCount(), 3u) << "two removals in a row merge";
}

TEST_F(SliceEffectRules, AiEffectParameterChangesMergeButAddingNeverIsMergedInto)
{
    auto info = [](const std::string& id, double strength) {
        AiEffectInfo i;
        i.effectID = id;
        i.params["strength"] = strength;
        return std::optional<AiEffectInfo>(i);
    };
    auto ai = [&](std::optional<AiEffectInfo> to) {
        return AiEffectTraits::make(page, "s2", AiEffectTraits::read(page, "s2"), to);
    };
    stack.push(ai(info("glow", 1)));
    stack.push(ai(info("glow", 2)));
    EXPECT_EQ(stack.undoCount(), 2u) << "the add stays its own step";
    stack.push(ai(info("glow", 3)));
    EXPECT_EQ(stack.undoCount(), 2u) << "parameter changes of one effect merge";
    stack.push(ai(info("sparkle", 1)));
    EXPECT_EQ(stack.undoCount(), 3u);
    stack.push(ai(std::nullopt));
    stack.push(ai(std::nullopt));
    EXPECT_EQ(stack.undoCount(), 5u) << "removals never merge";
}

TEST_F(SliceEffectRules, KeyframeEditsMergeOnlyForTheSameMergeableEdit)
{
    auto write = page.onSlice([](VideoSlice& s, const KeyframeContext& c) { s.keyframeContext = c; });
    auto kf = [&](const std::string& desc, bool mergeable, uint64_t key, int i) {
        return std::make_unique<SetSliceKeyframeCommand>(
            "s2", s2().keyframeContext, SliceKeyframeTraits::value(i), write, desc, mergeable, key);
    };
    stack.push(kf("Set Keyframe Opacity", true, 0, 1));
    stack.push(kf("Set Keyframe Opacity", true, 0, 2));
    EXPECT_EQ(stack.undoCount(), 1u);
    stack.push(kf("Set Keyframe Blur", true, 0, 3));
    EXPECT_EQ(stack.undoCount(), 2u);
    stack.push(kf("Insert Keyframe", false, 0, 4));
    stack.push(kf("Insert Keyframe", false, 0, 5));
    EXPECT_EQ(stack.undoCount(), 4u);
    stack.push(kf("Set Keyframe Opacity", true, 3, 1));
    stack.push(kf("Set Keyframe Opacity", true, 4, 2));
    EXPECT_EQ(stack.undoCount(), 6u) << "non-zero keys that differ";
    EXPECT_EQ(stack.undoText(), "Set Keyframe Opacity");

    // The apply result decides: no function or a failing one records nothing.
    stack.push(std::make_unique<SetSliceKeyframeCommand>(
        "s2", KeyframeContext {}, KeyframeContext {}, nullptr, "Move Keyframe", false, 0));
    stack.push(std::make_unique<SetSliceKeyframeCommand>(
        "gone", KeyframeContext {}, SliceKeyframeTraits::value(1), write, "Move Keyframe", false, 0));
    EXPECT_EQ(stack.undoCount(), 6u);
}

TEST_F(SliceEffectRules, FilterIntensityAndFilterChoiceAreSeparateMergeClasses)
{
    auto filter = [&](bool intensity, bool mergeable, double value) {
        FilterState n = s2().filter.value_or(FilterState {});
        n.intensity = value;
        return std::make_unique<SetSliceFilterCommand>("s2", s2().filter.value_or(FilterState {}), n,
            page.onSlice([](VideoSlice& s, const FilterState& f) { s.filter = f; }), intensity, mergeable);
    };
    stack.push(filter(true, true, 0.5));
    stack.push(filter(true, true, 0.6));
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.undoText(), "Set Filter Intensity");
    stack.push(filter(false, true, 0.6));
    EXPECT_EQ(stack.undoCount(), 2u);
    EXPECT_EQ(stack.undoText(), "Set Slice Filter");
    EXPECT_EQ(stack.topCommand()->typeId(), 1025);
    stack.push(filter(false, false, 0.7));
    EXPECT_EQ(stack.undoCount(), 3u);
}

TEST_F(SliceEffectRules, FlagCommandRecordsOnlyWhatItApplied)
{
    bool works = false;
    auto write = [&](const std::string& uuid, SliceFlagKind kind, int32_t value) {
        if (!works) {
            return false;
        }
        VideoSlice* s = page.slice(uuid);
        if (kind == SliceFlagKind::Flip) {
            s->isFlip = value != 0;
        } else if (kind == SliceFlagKind::Mirror) {
            s->isMirror = value != 0;
        }
        return true;
    };
    stack.push(std::make_unique<SetSliceFlagCommand>("s2", SliceFlagKind::Flip, 0, 1, write));
    EXPECT_FALSE(stack.canUndo()) << "a flag change whose application fails leaves no entry";

    works = true;
    stack.push(std::make_unique<SetSliceFlagCommand>("s2", SliceFlagKind::Flip, 0, 1, write));
    stack.push(std::make_unique<SetSliceFlagCommand>("s2", SliceFlagKind::Flip, 1, 0, write));
    EXPECT_EQ(stack.undoCount(), 2u) << "flags never merge";
    stack.push(std::make_unique<SetSliceFlagCommand>("s2", SliceFlagKind::Mirror, 0, 1, nullptr));
    EXPECT_EQ(stack.undoCount(), 3u) << "an empty apply function counts as success";

    stack.undo();
    stack.undo();
    EXPECT_TRUE(s2().isFlip);
    works = false;
    stack.redo();
    EXPECT_EQ(stack.redoCount(), 2u) << "a failed redo stays redoable";
    EXPECT_TRUE(s2().isFlip);
}

TEST_F(SliceEffectRules, SharedTypeIdsNeverMergeAcrossClasses)
{
    // 1003: flag and speed; 1011: trim and denoise.
    stack.push(SpeedTraits::make(page, "s2", 1.0, 2.0));
    stack.push(FlagTraits::make(page, "s2", scale_mode::Fill, scale_mode::Fit));
    stack.push(SpeedTraits::make(page, "s2", 2.0, 3.0));
    EXPECT_EQ(stack.undoCount(), 3u);
    stack.push(TrimTraits::make(page, "s2", TrimTraits::read(page, "s2"), TrimTraits::value(1)));
    stack.push(std::make_unique<SetSliceDenoiseCommand>(
        "s2", false, 1, true, 2, [](const std::string&, bool, int32_t) { return true; }));
    stack.push(TrimTraits::make(page, "s2", TrimTraits::read(page, "s2"), TrimTraits::value(2)));
    EXPECT_EQ(stack.undoCount(), 6u);
}

} // namespace
} // namespace kx

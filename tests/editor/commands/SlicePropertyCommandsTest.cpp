#include "editor/CommandStack.h"
#include "editor/MacroCommand.h"
#include "editor/commands/MusicCommands.h"
#include "editor/commands/SliceAudioCommands.h"
#include "editor/commands/SliceKeyingCommands.h"
#include "editor/commands/SliceLookCommands.h"
#include "editor/commands/SliceShapeCommands.h"

#include "ItemCommandConformance.h"
#include "TestPage.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kx {
namespace {

using test::TestPage;
using namespace test; // the typed-suite macros name its members unqualified

// ---- Traits of each slice property command (see ItemCommandConformance.h) ----

struct SliceTraitsBase {
    static constexpr const char* kTarget = "s1";
    static constexpr const char* kOther = "s3";
};

struct TransformTraits : SliceTraitsBase {
    static constexpr const char* kName = "Transform";
    static constexpr const char* kDescription = "Set Transform";
    static constexpr int32_t kTypeId = 1001;
    static constexpr bool kMerges = true;
    using Value = std::tuple<double, double, double, double, double, double>;
    static Value value(int i) { return { 0.1 * i, 0.2 * i, 1.0 + i, 10.0 * i, 1.5 * i, 0.5 * i }; }
    static Value read(TestPage& p, const std::string& u)
    {
        const SliceTransform& t = p.slice(u)->transform;
        return { t.posXNorm, t.posYNorm, t.scale, t.rotationDeg, t.scaleX, t.scaleY };
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        auto write = p.onSlice([](VideoSlice& s, double x, double y, double sc, double r, double sx, double sy) {
            s.transform.posXNorm = x;
            s.transform.posYNorm = y;
            s.transform.scale = sc;
            s.transform.rotationDeg = r;
            s.transform.scaleX = sx;
            s.transform.scaleY = sy;
        });
        const auto [ox, oy, os, orot, osx, osy] = o;
        const auto [nx, ny, ns, nrot, nsx, nsy] = n;
        return std::make_unique<SetTransformCommand>(u, ox, oy, os, orot, nx, ny, ns, nrot, write, osx, osy, nsx, nsy);
    }
};

// TraitsList whose value is one field of the slice.
template <typename Command, typename V, V VideoSlice::*Field> struct FieldTraits : SliceTraitsBase {
    using Value = V;
    static Value read(TestPage& p, const std::string& u) { return p.slice(u)->*Field; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<Command>(u, o, n, p.onSlice([](VideoSlice& s, const Value& v) { s.*Field = v; }));
    }
};

struct CropTraits : FieldTraits<SetSliceCropRectCommand, CropRectF, &VideoSlice::mCropRectF> {
    static constexpr const char* kName = "Crop";
    static constexpr const char* kDescription = "Set Slice Crop";
    static constexpr int32_t kTypeId = 1002;
    static constexpr bool kMerges = false;
    static Value value(int i) { return { 0.1 * i, 0.05 * i, 1.0 - 0.1 * i, 0.9, 2.0 * i }; }
};

struct OpacityTraits : FieldTraits<SetSliceOpacityCommand, double, &VideoSlice::opacity> {
    static constexpr const char* kName = "Opacity";
    static constexpr const char* kDescription = "Set Slice Opacity";
    static constexpr int32_t kTypeId = 1004;
    static constexpr bool kMerges = true;
    static Value value(int i) { return 1.0 - 0.25 * i; }
};

struct BlendModeTraits : FieldTraits<SetSliceBlendModeCommand, BlendMode, &VideoSlice::blendMode> {
    static constexpr const char* kName = "BlendMode";
    static constexpr const char* kDescription = "Set Slice Blend Mode";
    static constexpr int32_t kTypeId = 1053;
    static constexpr bool kMerges = false;
    static Value value(int i) { return static_cast<BlendMode>(i + 2); }
};

struct BorderTraits : SliceTraitsBase {
    static constexpr const char* kName = "Border";
    static constexpr const char* kDescription = "Set Slice Border";
    static constexpr int32_t kTypeId = 1006;
    static constexpr bool kMerges = true;
    using Value = std::tuple<int32_t, uint32_t>;
    static Value value(int i) { return { 2 * i, 0xFF000000u + static_cast<uint32_t>(i) }; }
    static Value read(TestPage& p, const std::string& u)
    {
        return { p.slice(u)->borderWidth, p.slice(u)->borderColor };
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSliceBorderCommand>(u, std::get<0>(o), std::get<1>(o), std::get<0>(n),
            std::get<1>(n), p.onSlice([](VideoSlice& s, int32_t width, uint32_t color) {
                s.borderWidth = width;
                s.borderColor = color;
            }));
    }
};

struct BackgroundTraits : FieldTraits<SetSliceBackgroundCommand, BackgroundModel, &VideoSlice::backgroundModel> {
    static constexpr const char* kName = "Background";
    static constexpr const char* kDescription = "Set Slice Background";
    static constexpr int32_t kTypeId = 1009;
    static constexpr bool kMerges = true;
    static Value value(int i)
    {
        BackgroundModel b;
        b.type = 2;
        b.blurRadius = 10 * i;
        b.gradientId = "g" + std::to_string(i);
        return b;
    }
};

struct BlurTraits : FieldTraits<SetSliceBlurCommand, BlurState, &VideoSlice::blurModel> {
    static constexpr const char* kName = "Blur";
    static constexpr const char* kDescription = "Set Slice Blur";
    static constexpr int32_t kTypeId = 1010;
    static constexpr bool kMerges = true;
    static Value value(int i) { return { 1, 5.0 * i, 0.5, 0.4 }; }
};

// The three keying commands store an optional in the slice; the traits create them mergeable
// with the typeId of one property.
template <typename Command, typename State, std::optional<State> VideoSlice::*Field, int32_t TypeId>
struct KeyingTraits : SliceTraitsBase {
    static constexpr int32_t kTypeId = TypeId;
    static constexpr bool kMerges = true;
    using Value = State;
    static Value read(TestPage& p, const std::string& u) { return (p.slice(u)->*Field).value_or(State {}); }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<Command>(
            u, o, n, p.onSlice([](VideoSlice& s, const State& v) { s.*Field = v; }), TypeId, true);
    }
};

struct ChromaTraits : KeyingTraits<SetSliceChromaCommand, ChromaState, &VideoSlice::chroma, 1028> {
    static constexpr const char* kName = "Chroma";
    static constexpr const char* kDescription = "Set Slice Chroma";
    static Value value(int i) { return { 0.5, 0.5, 0x00FF00FF, 0.2 * i, 0.0 }; }
};

struct CutoutTraits : KeyingTraits<SetSliceCutoutCommand, CutoutState, &VideoSlice::videoCutoutInfo, 1031> {
    static constexpr const char* kName = "Cutout";
    static constexpr const char* kDescription = "Set Slice Cutout";
    static Value value(int i) { return { "masks", "", 0.1 * i, 0.0 }; }
};

struct CutoutStrokeTraits : KeyingTraits<SetSliceCutoutStrokeCommand, CutoutStrokeState, &VideoSlice::stroke, 1055> {
    static constexpr const char* kName = "CutoutStroke";
    static constexpr const char* kDescription = "Set Slice Cutout Stroke";
    static Value value(int i) { return { 3, 2.0 * i, 0.0, "FF0000FF" }; }
};

struct SvgColorMapTraits : FieldTraits<SetSliceSvgColorMapCommand, std::string, &VideoSlice::svgColorMap> {
    static constexpr const char* kName = "SvgColorMap";
    static constexpr const char* kDescription = "Change Element Color";
    static constexpr int32_t kTypeId = 1052;
    static constexpr bool kMerges = false;
    static Value value(int i) { return "{\"#fff\":\"#00" + std::to_string(i) + "\"}"; }
};

template <typename Command, typename V, V VideoSlice::*Field> struct KeyedTraits : SliceTraitsBase {
    static constexpr bool kMerges = true;
    using Value = V;
    static Value read(TestPage& p, const std::string& u) { return p.slice(u)->*Field; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<Command>(u, o, n, p.onSlice([](VideoSlice& s, const V& v) { s.*Field = v; }), 7);
    }
};

struct MaskTraits : KeyedTraits<SetSliceMaskCommand, MaskModel, &VideoSlice::mask> {
    static constexpr const char* kName = "Mask";
    static constexpr const char* kDescription = "Set Slice Mask";
    static constexpr int32_t kTypeId = 1050;
    static Value value(int i)
    {
        MaskModel m;
        m.type = 2;
        m.radius = 0.1 * i;
        return m;
    }
};

struct MagnifierTraits : KeyedTraits<SetSliceMagnifierCommand, MagnifierModel, &VideoSlice::magnifier> {
    static constexpr const char* kName = "Magnifier";
    static constexpr const char* kDescription = "Set Slice Magnifier";
    static constexpr int32_t kTypeId = 1053;
    static Value value(int i)
    {
        MagnifierModel m;
        m.zoomScale = 2.0 + i;
        return m;
    }
};

struct MosaicTraits : KeyedTraits<SetSliceMosaicCommand, MosaicModel, &VideoSlice::mosaic> {
    static constexpr const char* kName = "Mosaic";
    static constexpr const char* kDescription = "Set Slice Mosaic";
    static constexpr int32_t kTypeId = 1051;
    static Value value(int i)
    {
        MosaicModel m;
        m.size = 10.0 * i;
        return m;
    }
};

// TraitsList whose value is two fields of the slice.
template <typename Command, typename A, A VideoSlice::*FieldA, typename B, B VideoSlice::*FieldB>
struct PairTraits : SliceTraitsBase {
    using Value = std::tuple<A, B>;
    static Value read(TestPage& p, const std::string& u) { return { p.slice(u)->*FieldA, p.slice(u)->*FieldB }; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<Command>(
            u, std::get<0>(o), std::get<1>(o), std::get<0>(n), std::get<1>(n), p.onSlice([](VideoSlice& s, A a, B b) {
                s.*FieldA = a;
                s.*FieldB = b;
            }));
    }
};

struct FadeTraits
    : PairTraits<SetSliceFadeCommand, int64_t, &VideoSlice::fadeInIntervalUs, int64_t, &VideoSlice::fadeOutIntervalUs> {
    static constexpr const char* kName = "Fade";
    static constexpr const char* kDescription = "Set Slice Fade";
    static constexpr int32_t kTypeId = 1004;
    static constexpr bool kMerges = true;
    static Value value(int i) { return { 100'000 * i, 200'000 * i }; }
};

struct DenoiseTraits
    : PairTraits<SetSliceDenoiseCommand, bool, &VideoSlice::denoiseEnabled, int32_t, &VideoSlice::denoiseLevel> {
    static constexpr const char* kName = "Denoise";
    static constexpr const char* kDescription = "Set Slice Denoise";
    static constexpr int32_t kTypeId = 1011;
    static constexpr bool kMerges = true;
    static Value value(int i) { return { i % 2 == 1, i + 1 }; }
};

struct VoiceEffectTraits : FieldTraits<SetSliceVoiceEffectCommand, int32_t, &VideoSlice::voiceEffect> {
    static constexpr const char* kName = "VoiceEffect";
    static constexpr const char* kDescription = "Set Voice Effect";
    static constexpr int32_t kTypeId = 1062;
    static constexpr bool kMerges = false;
    static Value value(int i) { return 100 + i; }
};

struct AudioTraits : PairTraits<SetSliceAudioCommand, bool, &VideoSlice::audioMuted, double, &VideoSlice::volume> {
    static constexpr const char* kName = "Audio";
    static constexpr const char* kDescription = "Set Slice Audio";
    static constexpr int32_t kTypeId = 1002;
    static constexpr bool kMerges = true;
    static Value value(int i) { return { i == 2, 0.3 * i }; }
};

struct PhotoCutoutTraits : SliceTraitsBase {
    static constexpr const char* kName = "PhotoCutout";
    static constexpr const char* kDescription = "Set Slice Cutout";
    static constexpr int32_t kTypeId = 1041;
    static constexpr bool kMerges = false;
    using Value = PhotoCutoutState;
    static Value value(int i) { return { "mask" + std::to_string(i) + ".png", "cut.png", i == 1 }; }
    static Value read(TestPage& p, const std::string& u) { return p.slice(u)->photoCutout.value_or(Value {}); }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSlicePhotoCutoutCommand>(u, o, n, p.onSlice([](VideoSlice& s, const Value& v) {
            s.photoCutout = v;
            s.photoCutoutStroke = CutoutStrokeState {};
        }));
    }
};

using SlicePropertyTraitsList
    = ::testing::Types<TransformTraits, CropTraits, OpacityTraits, BlendModeTraits, BorderTraits, BackgroundTraits,
        BlurTraits, ChromaTraits, CutoutTraits, CutoutStrokeTraits, SvgColorMapTraits, MaskTraits, MagnifierTraits,
        MosaicTraits, FadeTraits, DenoiseTraits, VoiceEffectTraits, AudioTraits, PhotoCutoutTraits>;
INSTANTIATE_TYPED_TEST_SUITE_P(SliceProperty, ItemCommandConformance, SlicePropertyTraitsList, test::TraitsName);

// ---- Class-specific rules ----

class SlicePropertyRules : public ::testing::Test {
protected:
    TestPage page;
    CommandStack stack { 100 };
};

TEST_F(SlicePropertyRules, ThirtyOpacityChangesLeaveOneEntry)
{
    auto write = page.onSlice([](VideoSlice& s, double v) { s.opacity = v; });
    double current = 1.0;
    for (int i = 1; i <= 30; ++i) {
        const double next = 1.0 - i / 40.0;
        stack.push(std::make_unique<SetSliceOpacityCommand>("s1", current, next, write));
        current = next;
    }
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.undoText(), "Set Slice Opacity");
    stack.undo();
    EXPECT_DOUBLE_EQ(page.slice("s1")->opacity, 1.0);
    stack.redo();
    EXPECT_DOUBLE_EQ(page.slice("s1")->opacity, 1.0 - 30 / 40.0);
}

TEST_F(SlicePropertyRules, FadeAfterOpacitySharesTypeIdButNotTheEntry)
{
    stack.push(OpacityTraits::make(page, "s1", 1.0, 0.5));
    stack.push(FadeTraits::make(page, "s1", { 0, 0 }, { 300'000, 0 }));
    EXPECT_EQ(stack.undoCount(), 2u);
    stack.undo();
    EXPECT_EQ(page.slice("s1")->fadeInIntervalUs, 0);
    EXPECT_DOUBLE_EQ(page.slice("s1")->opacity, 0.5);
    stack.undo();
    EXPECT_DOUBLE_EQ(page.slice("s1")->opacity, 1.0);

    // The same holds for crop and audio (1002) and for blend mode and magnifier (1053).
    stack.clear();
    stack.push(AudioTraits::make(page, "s1", { false, 1.0 }, { true, 1.0 }));
    stack.push(CropTraits::make(page, "s1", CropRectF {}, CropTraits::value(1)));
    stack.push(BlendModeTraits::make(page, "s1", BlendMode::Normal, BlendModeTraits::value(1)));
    stack.push(MagnifierTraits::make(page, "s1", MagnifierModel {}, MagnifierTraits::value(1)));
    EXPECT_EQ(stack.undoCount(), 4u);
    // A music volume command (1004) never merges into a slice opacity command either.
    stack.push(OpacityTraits::make(page, "s1", 1.0, 0.4));
    stack.push(
        std::make_unique<SetMusicVolumeCommand>("s1", 1.0, 0.2, [](const std::string&, double) { return true; }));
    EXPECT_EQ(stack.undoCount(), 6u);
}

TEST_F(SlicePropertyRules, KeyingCommandsMergeOnlyTheSamePropertyWhileMergeable)
{
    auto write = page.onSlice([](VideoSlice& s, const ChromaState& v) { s.chroma = v; });
    auto chroma = [&](double intensity, double spill, int32_t typeId, bool mergeable) {
        ChromaState o = page.slice("s1")->chroma.value_or(ChromaState {});
        ChromaState n = o;
        n.intensity = intensity;
        n.spill = spill;
        return std::make_unique<SetSliceChromaCommand>("s1", o, n, write, typeId, mergeable);
    };
    stack.push(chroma(0.1, 0, 1028, true));
    stack.push(chroma(0.2, 0, 1028, true));
    EXPECT_EQ(stack.undoCount(), 1u) << "intensity drag";
    EXPECT_EQ(stack.topCommand()->typeId(), 1028);
    stack.push(chroma(0.2, 0.3, 1029, true));
    EXPECT_EQ(stack.undoCount(), 2u) << "spill is another property";
    stack.push(chroma(0.0, 0.0, 1029, false));
    EXPECT_EQ(stack.undoCount(), 3u) << "a reset created not mergeable is not absorbed";
    stack.push(chroma(0.0, 0.1, 1029, true));
    EXPECT_EQ(stack.undoCount(), 4u) << "and absorbs nothing later";

    stack.undo();
    stack.undo();
    EXPECT_DOUBLE_EQ(page.slice("s1")->chroma->spill, 0.3);
    stack.undo();
    stack.undo();
    EXPECT_EQ(page.slice("s1")->chroma, ChromaState {});
}

TEST_F(SlicePropertyRules, ShapeEditsMergeUnderEqualKeysOnly)
{
    auto write = page.onSlice([](VideoSlice& s, const MaskModel& m) { s.mask = m; });
    auto mask = [&](double radius, uint64_t key) {
        MaskModel n = page.slice("s1")->mask;
        n.type = 1;
        n.radius = radius;
        return std::make_unique<SetSliceMaskCommand>("s1", page.slice("s1")->mask, n, write, key);
    };
    struct Case {
        uint64_t first;
        uint64_t second;
        std::size_t entries;
    };
    for (const Case& c : { Case { 5, 6, 2 }, Case { 5, 5, 1 }, Case { 0, 0, 1 }, Case { 0, 5, 2 } }) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        stack.clear();
        stack.push(mask(0.2, c.first));
        stack.push(mask(0.3, c.second));
        EXPECT_EQ(stack.undoCount(), c.entries);
    }
}

TEST_F(SlicePropertyRules, TransformMergeTakesAllSixNewValues)
{
    using V = TransformTraits::Value;
    const V original = TransformTraits::read(page, "s1");
    stack.push(TransformTraits::make(page, "s1", original, V { 0.1, 0.2, 1.5, 5.0, 2.0, 3.0 }));
    // The later command changes only the position; its axis scales are the current ones.
    stack.push(
        TransformTraits::make(page, "s1", TransformTraits::read(page, "s1"), V { 0.4, 0.2, 1.5, 5.0, 2.0, 3.0 }));
    ASSERT_EQ(stack.undoCount(), 1u);
    const auto* merged = dynamic_cast<const SetTransformCommand*>(stack.topCommand());
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->newValues(), (V { 0.4, 0.2, 1.5, 5.0, 2.0, 3.0 }));
    EXPECT_EQ(merged->oldValues(), original);
}

TEST_F(SlicePropertyRules, ApplyFailureAndMissingApplyStillRecordTheStep)
{
    stack.push(std::make_unique<SetSliceBlurCommand>("gone", BlurState {}, BlurState { 1, 3, 0.5, 0.5 },
        [](const std::string&, const BlurState&) { return false; }));
    stack.push(std::make_unique<SetSliceCropRectCommand>("s1", CropRectF {}, CropRectF {}, nullptr));
    EXPECT_EQ(stack.undoCount(), 2u);
    stack.undo();
    stack.undo();
    EXPECT_EQ(stack.redoCount(), 2u);
}

TEST_F(SlicePropertyRules, OnlyOpacityAnswersCanMergeAmongSliceCommands)
{
    auto opacity = OpacityTraits::make(page, "s1", 1.0, 0.5);
    EXPECT_TRUE(opacity->canMergeWith(*OpacityTraits::make(page, "s1", 0.5, 0.4)));
    EXPECT_FALSE(opacity->canMergeWith(*OpacityTraits::make(page, "s2", 0.5, 0.4)));
    EXPECT_FALSE(opacity->canMergeWith(*FadeTraits::make(page, "s1", { 0, 0 }, { 1, 1 })));

    auto blur = BlurTraits::make(page, "s1", BlurState {}, BlurTraits::value(1));
    EXPECT_FALSE(blur->canMergeWith(*BlurTraits::make(page, "s1", BlurTraits::value(1), BlurTraits::value(2))));
    EXPECT_TRUE(blur->mergeWith(*BlurTraits::make(page, "s1", BlurTraits::value(1), BlurTraits::value(2))));

    // So a mergeable macro of opacity edits absorbs the next one, a macro of blur edits does not.
    auto macroOf = [&](std::unique_ptr<UndoCommand> child) {
        auto m = std::make_unique<MacroCommand>("Effect");
        m->setMergeable(true);
        m->append(std::move(child));
        return m;
    };
    EXPECT_TRUE(macroOf(OpacityTraits::make(page, "s1", 1, 0.5))
                    ->mergeWith(*macroOf(OpacityTraits::make(page, "s1", 0.5, 0.4))));
    EXPECT_FALSE(macroOf(BlurTraits::make(page, "s1", {}, BlurTraits::value(1)))
                     ->mergeWith(*macroOf(BlurTraits::make(page, "s1", BlurTraits::value(1), BlurTraits::value(2)))));
}

} // namespace
} // namespace kx

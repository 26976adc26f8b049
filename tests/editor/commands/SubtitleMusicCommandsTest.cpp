#include "editor/CommandStack.h"
#include "editor/MacroCommand.h"
#include "editor/commands/MusicCommands.h"
#include "editor/commands/SliceLookCommands.h"
#include "editor/commands/SubtitleCommands.h"
#include "editor/commands/TimelineStructureCommands.h"

#include "ItemCommandConformance.h"
#include "TestPage.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kx {
namespace {

using test::TestPage;
using namespace test; // the typed-suite macros name its members unqualified

// ---- Traits of each command class (see ItemCommandConformance.h) ----

struct SubtitleTraitsBase {
    static constexpr const char* kTarget = "t1";
    static constexpr const char* kOther = "t2";
};
struct MusicTraitsBase {
    static constexpr const char* kTarget = "m1";
    static constexpr const char* kOther = "m2";
};

struct StyleTraits : SubtitleTraitsBase {
    static constexpr const char* kName = "SubtitleStyle";
    static constexpr const char* kDescription = "Set Subtitle Style";
    static constexpr int32_t kTypeId = 1021;
    static constexpr bool kMerges = true;
    using Value = SubtitleStyleData;
    static Value value(int i)
    {
        SubtitleStyleData style;
        style.fontPointSize = 40.0 + i;
        style.bold = i % 2 == 1;
        return style;
    }
    static Value read(TestPage& p, const std::string& u) { return SubtitleStyleData::fromItem(*p.subtitle(u)); }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSubtitleStyleCommand>(
            u, o, n, p.onSubtitle([](SubtitleItem& t, const Value& v) { v.applyTo(t); }));
    }
};

// Edits of one animation type: only the interval and colour change.
struct WordAnimationTraits : SubtitleTraitsBase {
    static constexpr const char* kName = "WordAnimation";
    static constexpr const char* kDescription = "Set Subtitle Animation";
    static constexpr int32_t kTypeId = 1070;
    static constexpr bool kMerges = true;
    using Value = SubtitleAnimationModel;
    static Value value(int i) { return { 4, 4, 0.1 * i, "FFCC01FF" }; }
    static Value read(TestPage& p, const std::string& u) { return p.subtitle(u)->subtitleAnimation; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSubtitleWordAnimationCommand>(
            u, o, n, p.onSubtitle([](SubtitleItem& t, const Value& v) { t.subtitleAnimation = v; }));
    }
};

struct ContentTraits : SubtitleTraitsBase {
    static constexpr const char* kName = "SubtitleContent";
    static constexpr const char* kDescription = "Set Subtitle Content";
    static constexpr int32_t kTypeId = 1020;
    static constexpr bool kMerges = true;
    using Value = std::string;
    static Value value(int i) { return std::string("hello world").substr(0, 5 + i); }
    static Value read(TestPage& p, const std::string& u) { return p.subtitle(u)->content; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSubtitleContentCommand>(
            u, o, n, p.onSubtitle([](SubtitleItem& t, const Value& v) { t.content = v; }));
    }
};

// Typing into title field 1.
struct TitleTextsTraits : SubtitleTraitsBase {
    static constexpr const char* kName = "TitleTexts";
    static constexpr const char* kDescription = "Set Title Template Text";
    static constexpr int32_t kTypeId = 1034;
    static constexpr bool kMerges = true;
    using Value = std::vector<std::string>;
    static Value value(int i) { return { "a", std::string(static_cast<std::size_t>(i), 'x'), "c" }; }
    static Value read(TestPage& p, const std::string& u) { return p.subtitle(u)->titleTemplateTexts; }
    static auto writer(TestPage& p)
    {
        return p.onSubtitle([](SubtitleItem& t, const Value& v) { t.titleTemplateTexts = v; });
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSubtitleTitleTextsCommand>(u, o, n, writer(p));
    }
};

struct TitleJsonTraits : SubtitleTraitsBase {
    static constexpr const char* kName = "TitleJson";
    static constexpr const char* kDescription = "Set Title Template Style";
    static constexpr int32_t kTypeId = 1035;
    static constexpr bool kMerges = true;
    using Value = std::string;
    static Value value(int i) { return "{\"size\":" + std::to_string(i) + "}"; }
    static Value read(TestPage& p, const std::string& u) { return p.subtitle(u)->titleTemplateJSON; }
    static auto writer(TestPage& p)
    {
        return p.onSubtitle([](SubtitleItem& t, const Value& v) { t.titleTemplateJSON = v; });
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSubtitleTitleJsonCommand>(u, o, n, 2, writer(p));
    }
};

struct PositionTraits : SubtitleTraitsBase {
    static constexpr const char* kName = "SubtitlePosition";
    static constexpr const char* kDescription = "Set Subtitle Position";
    static constexpr int32_t kTypeId = 1022;
    static constexpr bool kMerges = true;
    using Value = std::tuple<double, double>;
    static Value value(int i) { return { 0.1 * i, 0.9 - 0.1 * i }; }
    static Value read(TestPage& p, const std::string& u)
    {
        return { p.subtitle(u)->posXNorm, p.subtitle(u)->posYNorm };
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetSubtitlePositionCommand>(u, std::get<0>(o), std::get<1>(o), std::get<0>(n),
            std::get<1>(n), p.onSubtitle([](SubtitleItem& t, double x, double y) {
                t.posXNorm = x;
                t.posYNorm = y;
            }));
    }
};

struct GridStateTraits : SubtitleTraitsBase {
    static constexpr const char* kName = "SubtitleGridState";
    static constexpr const char* kDescription = "Set Subtitle Grid State";
    static constexpr int32_t kTypeId = 1023;
    static constexpr bool kMerges = true;
    using Value = std::tuple<double, double, double, double, int32_t>;
    static Value value(int i) { return { 0.1 * i, 0.2 * i, 3.0 * i, -4.0 * i, i }; }
    static Value read(TestPage& p, const std::string& u)
    {
        const SubtitleItem& t = *p.subtitle(u);
        return { t.anchorPointX01, t.anchorPointY01, t.offsetXBase375, t.offsetYBase375, t.gridPosition };
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        const auto [oax, oay, oox, ooy, og] = o;
        const auto [nax, nay, nox, noy, ng] = n;
        return std::make_unique<SetSubtitleGridStateCommand>(u, oax, oay, oox, ooy, og, nax, nay, nox, noy, ng,
            p.onSubtitle([](SubtitleItem& t, double ax, double ay, double ox, double oy, int32_t grid) {
                t.anchorPointX01 = ax;
                t.anchorPointY01 = ay;
                t.offsetXBase375 = ox;
                t.offsetYBase375 = oy;
                t.gridPosition = grid;
            }));
    }
};

struct MusicVolumeTraits : MusicTraitsBase {
    static constexpr const char* kName = "MusicVolume";
    static constexpr const char* kDescription = "Set Music Volume";
    static constexpr int32_t kTypeId = 1004;
    static constexpr bool kMerges = true;
    using Value = double;
    static Value value(int i) { return 0.2 * i; }
    static Value read(TestPage& p, const std::string& u) { return p.music(u)->volume; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetMusicVolumeCommand>(
            u, o, n, p.onMusic([](MusicItem& m, double v) { m.volume = v; }));
    }
};

// The volume command also carries the speech volume of text items.
struct SpeechVolumeTraits : SubtitleTraitsBase {
    static constexpr const char* kName = "SpeechVolume";
    static constexpr const char* kDescription = "Set Music Volume";
    static constexpr int32_t kTypeId = 1004;
    static constexpr bool kMerges = true;
    using Value = double;
    static Value value(int i) { return 0.3 * i; }
    static Value read(TestPage& p, const std::string& u) { return p.subtitle(u)->volume; }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetMusicVolumeCommand>(
            u, o, n, p.onSubtitle([](SubtitleItem& t, double v) { t.volume = v; }));
    }
};

struct MusicFadeTraits : MusicTraitsBase {
    static constexpr const char* kName = "MusicFade";
    static constexpr const char* kDescription = "Set Music Fade";
    static constexpr int32_t kTypeId = 1005;
    static constexpr bool kMerges = true;
    using Value = std::tuple<int64_t, int64_t>;
    static Value value(int i) { return { 100'000 * i, 50'000 * i }; }
    static Value read(TestPage& p, const std::string& u)
    {
        return { p.music(u)->fadeInDurationUs, p.music(u)->fadeOutDurationUs };
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetMusicFadeCommand>(u, std::get<0>(o), std::get<1>(o), std::get<0>(n), std::get<1>(n),
            p.onMusic([](MusicItem& m, int64_t in, int64_t out) {
                m.fadeInDurationUs = in;
                m.fadeOutDurationUs = out;
            }));
    }
};

struct MusicDenoiseTraits : MusicTraitsBase {
    static constexpr const char* kName = "MusicDenoise";
    static constexpr const char* kDescription = "Set Music Denoise";
    static constexpr int32_t kTypeId = 1012;
    static constexpr bool kMerges = true;
    using Value = std::tuple<bool, int32_t>;
    static Value value(int i) { return { true, i + 1 }; }
    static Value read(TestPage& p, const std::string& u)
    {
        return { p.music(u)->denoiseEnabled, p.music(u)->denoiseLevel };
    }
    static std::unique_ptr<UndoCommand> make(TestPage& p, const std::string& u, const Value& o, const Value& n)
    {
        return std::make_unique<SetMusicDenoiseCommand>(u, std::get<0>(o), std::get<1>(o), std::get<0>(n),
            std::get<1>(n), p.onMusic([](MusicItem& m, bool on, int32_t level) {
                m.denoiseEnabled = on;
                m.denoiseLevel = level;
            }));
    }
};

using SubtitleMusicTraitsList
    = ::testing::Types<StyleTraits, WordAnimationTraits, ContentTraits, TitleTextsTraits, TitleJsonTraits,
        PositionTraits, GridStateTraits, MusicVolumeTraits, SpeechVolumeTraits, MusicFadeTraits, MusicDenoiseTraits>;
INSTANTIATE_TYPED_TEST_SUITE_P(SubtitleMusic, ItemCommandConformance, SubtitleMusicTraitsList, test::TraitsName);

// ---- Class-specific rules ----

class SubtitleMusicRules : public ::testing::Test {
protected:
    TestPage page;
    CommandStack stack { 100 };
};

TEST_F(SubtitleMusicRules, VolumeRunMergesAndOtherItemsOrPropertiesStartNewEntries)
{
    for (int i = 1; i <= 10; ++i) {
        stack.push(MusicVolumeTraits::make(page, "m1", page.music("m1")->volume, 0.1 * i));
    }
    EXPECT_EQ(stack.undoCount(), 1u);
    stack.push(MusicVolumeTraits::make(page, "m2", 1.0, 0.5));
    EXPECT_EQ(stack.undoCount(), 2u);
    stack.push(MusicFadeTraits::make(page, "m2", { 0, 0 }, { 1, 1 }));
    EXPECT_EQ(stack.undoCount(), 3u);
    // Same typeId 1004 and uuid, another class: a clip reorder and a slice opacity.
    stack.push(
        std::make_unique<SetSliceOpacityCommand>("m2", 1.0, 0.5, [](const std::string&, double) { return true; }));
    stack.push(MusicVolumeTraits::make(page, "m2", 0.5, 0.6));
    stack.push(std::make_unique<MoveSliceCommand>(
        "a", "m2", 0, 1, [] { return true; }, [] { return true; }));
    stack.push(MusicVolumeTraits::make(page, "m2", 0.6, 0.7));
    EXPECT_EQ(stack.undoCount(), 7u);

    stack.clear();
    for (int i = 1; i <= 10; ++i) {
        stack.push(MusicVolumeTraits::make(page, "m1", page.music("m1")->volume, 0.05 * i));
    }
    stack.undo();
    EXPECT_DOUBLE_EQ(page.music("m1")->volume, 1.0);
    stack.redo();
    EXPECT_DOUBLE_EQ(page.music("m1")->volume, 0.5);
}

TEST_F(SubtitleMusicRules, WordAnimationMergesOnlyUnderTheSameType)
{
    auto anim = [&](int32_t type, double interval, const std::string& colour) {
        return WordAnimationTraits::make(
            page, "t1", page.subtitle("t1")->subtitleAnimation, { type, type, interval, colour });
    };
    stack.push(anim(4, 0.2, "FFCC01FF"));
    stack.push(anim(4, 0.3, "FFCC01FF"));
    stack.push(anim(4, 0.3, "00FF00FF"));
    EXPECT_EQ(stack.undoCount(), 1u);
    stack.push(anim(5, 0.3, "00FF00FF"));
    EXPECT_EQ(stack.undoCount(), 2u);
}

TEST_F(SubtitleMusicRules, TitleTextMergesWhileTypingIntoOneField)
{
    auto texts = [&](std::vector<std::string> to) {
        return TitleTextsTraits::make(page, "t1", page.subtitle("t1")->titleTemplateTexts, std::move(to));
    };
    stack.push(texts({ "a", "b", "c1" }));
    stack.push(texts({ "a", "b", "c12" }));
    EXPECT_EQ(stack.undoCount(), 1u) << "typing into field 2";
    stack.push(texts({ "a0", "b", "c12" }));
    EXPECT_EQ(stack.undoCount(), 2u) << "then field 0";
    stack.push(texts({ "a01", "b", "c123" }));
    EXPECT_EQ(stack.undoCount(), 3u) << "two fields at once never merge";
    stack.push(texts({ "a01", "b", "c1234" }));
    EXPECT_EQ(stack.undoCount(), 4u) << "nor does the next edit after it";
    stack.push(texts({ "a01", "b", "c1234", "d" }));
    EXPECT_EQ(stack.undoCount(), 5u) << "a change of length has no changed field";

    // changedIndex on its own.
    const SetSubtitleTitleTextsCommand same("t1", { "a" }, { "a" }, nullptr);
    EXPECT_FALSE(same.changedIndex().has_value());
    const SetSubtitleTitleTextsCommand one("t1", { "a", "b" }, { "a", "x" }, nullptr);
    EXPECT_EQ(one.changedIndex(), 1u);

    stack.undo();
    stack.undo();
    stack.undo();
    stack.undo();
    stack.undo();
    EXPECT_EQ(page.subtitle("t1")->titleTemplateTexts, (std::vector<std::string> { "a", "b", "c" }));
}

TEST_F(SubtitleMusicRules, TitleStyleMergesPerFieldIndex)
{
    auto json = [&](const std::string& to, int32_t field) {
        return std::make_unique<SetSubtitleTitleJsonCommand>(
            "t1", page.subtitle("t1")->titleTemplateJSON, to, field, TitleJsonTraits::writer(page));
    };
    stack.push(json("{\"a\":1}", 0));
    stack.push(json("{\"a\":2}", 0));
    EXPECT_EQ(stack.undoCount(), 1u);
    stack.push(json("{\"a\":3}", 1));
    EXPECT_EQ(stack.undoCount(), 2u);
    const auto* top = dynamic_cast<const SetSubtitleTitleJsonCommand*>(stack.topCommand());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->fieldIndex(), 1);
}

TEST_F(SubtitleMusicRules, FailingApplyIsStillRecorded)
{
    stack.push(std::make_unique<SetSubtitleContentCommand>(
        "missing", "a", "b", [](const std::string&, const std::string&) { return false; }));
    stack.push(std::make_unique<SetMusicDenoiseCommand>("m1", false, 1, true, 2, nullptr));
    EXPECT_EQ(stack.undoCount(), 2u);
}

TEST_F(SubtitleMusicRules, StyleAndPositionAnswerCanMergeOthersDoNot)
{
    auto style = StyleTraits::make(page, "t1", StyleTraits::value(1), StyleTraits::value(2));
    EXPECT_TRUE(style->canMergeWith(*StyleTraits::make(page, "t1", StyleTraits::value(2), StyleTraits::value(3))));
    EXPECT_FALSE(style->canMergeWith(*StyleTraits::make(page, "t2", StyleTraits::value(2), StyleTraits::value(3))));
    auto position = PositionTraits::make(page, "t1", { 0, 0 }, { 1, 1 });
    EXPECT_TRUE(position->canMergeWith(*PositionTraits::make(page, "t1", { 1, 1 }, { 2, 2 })));
    EXPECT_FALSE(position->canMergeWith(*style));

    auto content = ContentTraits::make(page, "t1", "a", "b");
    EXPECT_FALSE(content->canMergeWith(*ContentTraits::make(page, "t1", "b", "c")));
    EXPECT_TRUE(content->mergeWith(*ContentTraits::make(page, "t1", "b", "c")));
}

TEST_F(SubtitleMusicRules, StyleDragInMergeableMacrosIsOneStep)
{
    const SubtitleStyleData original = StyleTraits::read(page, "t1");
    const PositionTraits::Value originalPosition = PositionTraits::read(page, "t1");
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(stack.beginMacro("SetSubtitleStyle"));
        stack.markMacroMergeable();
        stack.push(StyleTraits::make(page, "t1", StyleTraits::read(page, "t1"), StyleTraits::value(i)));
        stack.push(PositionTraits::make(page, "t1", PositionTraits::read(page, "t1"), PositionTraits::value(i)));
        stack.endMacro();
    }
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.undoText(), "SetSubtitleStyle");
    stack.undo();
    EXPECT_EQ(StyleTraits::read(page, "t1"), original);
    EXPECT_EQ(PositionTraits::read(page, "t1"), originalPosition);
    stack.redo();
    EXPECT_EQ(StyleTraits::read(page, "t1"), StyleTraits::value(5));
}

} // namespace
} // namespace kx

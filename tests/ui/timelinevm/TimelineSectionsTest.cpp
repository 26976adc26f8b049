// The timeline's height while its divider is dragged and the split of the height between its
// sections, as tables.
#include "ui/timeline/viewmodel/TimelineSections.h"

#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <limits>

namespace kx {
namespace {

TEST(TimelineSections, HeightSnapsToItsBoundsAndCollapses)
{
    struct Case {
        double h;
        bool collapsed;
        double expected;
    };
    const Case cases[] = {
        { 107, false, 100 },
        { 108, false, 100 }, // exactly 8 snaps
        { 109, false, 109 },
        { 113, true, 100 },
        { 115, true, 115 },
        { 493, false, 500 },
        { 492, false, 500 },
        { 491, false, 491 },
        { 50, false, 100 }, // below the bounds
        { 900, false, 500 },
        { std::numeric_limits<double>::quiet_NaN(), false, 100 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(snapTimelineHeight(c.h, 100, 500, c.collapsed), c.expected) << c.h << " " << c.collapsed;
    EXPECT_DOUBLE_EQ(snapTimelineHeight(300, 100, 50, false), 100) << "the upper bound is never below minH";
}

TEST(TimelineSections, HeightAlignsToWholeDevicePixels)
{
    const std::pair<double, int> steps[] = { { 1.0, 1 }, { 2.0, 1 }, { 1.5, 2 }, { 1.25, 4 }, { 1.75, 4 }, { 1.1, 10 },
        { 0.0, 1 }, { 1.0 / 3.0 + 0.0001, 1 } };
    for (const auto& [dpr, step] : steps)
        EXPECT_EQ(alignmentStepPx(dpr), step) << dpr;
    EXPECT_DOUBLE_EQ(alignTimelineHeight(203, 100, 500, 1.25), 204);
    EXPECT_DOUBLE_EQ(alignTimelineHeight(201, 100, 500, 1.25), 200);
    EXPECT_DOUBLE_EQ(alignTimelineHeight(100, 100, 500, 1.25), 100) << "bounds stay";
    EXPECT_DOUBLE_EQ(alignTimelineHeight(500, 100, 500, 1.25), 500);
    EXPECT_DOUBLE_EQ(alignTimelineHeight(499, 100, 498.5, 1.5), 498.5) << "clamped again after rounding";
}

TEST(TimelineSections, StoredRatioAndUserHeight)
{
    EXPECT_DOUBLE_EQ(timelineHeightRatioFor(600, 500), 0.95);
    EXPECT_DOUBLE_EQ(timelineHeightRatioFor(250, 500), 0.5);
    EXPECT_DOUBLE_EQ(timelineHeightRatioFor(250, 0), 0.0);
    EXPECT_DOUBLE_EQ(timelineHeightRatioFor(std::numeric_limits<double>::infinity(), 500), 0.0);
    EXPECT_DOUBLE_EQ(userTimelineHeight(0.5, 800, 100, 560, 300), 400);
    EXPECT_DOUBLE_EQ(userTimelineHeight(0.0, 800, 100, 560, 300), 300) << "never set: the demand";
    EXPECT_DOUBLE_EQ(userTimelineHeight(0.9, 800, 100, 560, 300), 560);
    EXPECT_DOUBLE_EQ(maxTimelineHeight(800, 100), 560);
    EXPECT_DOUBLE_EQ(maxTimelineHeight(300, 100), 100);
}

SectionSpec spec(double weight, double demand, double floor, std::vector<std::pair<double, double>> units = {})
{
    return { true, weight, demand, floor, std::move(units) };
}

TEST(TimelineSections, BudgetGoesByWeightThenDemandInInputOrder)
{
    struct Case {
        const char* name;
        double budget;
        std::vector<SectionSpec> specs;
        std::vector<double> expected;
    };
    const std::vector<std::pair<double, double>> threeLanes { { 0, 22 }, { 22, 44 }, { 44, 66 } };
    const Case cases[] = {
        { "weighted then demand fill", 300, { spec(2, 400, 40), spec(1, 50, 22), spec(1, 100, 22) }, { 175, 50, 75 } },
        { "everything fits", 1000, { spec(1, 100, 20), spec(1, 200, 20) }, { 100, 200 } },
        { "floors beyond the budget", 30, { spec(1, 100, 20), spec(1, 100, 20) }, { 20, 20 } },
        { "floor above demand counts as the demand", 500, { spec(1, 30, 80), spec(1, 100, 20) }, { 30, 100 } },
        { "partial lane needs 20 px; the rest moves on", 100, { spec(1, 66, 22, threeLanes), spec(1, 100, 10) },
            { 42, 58 } },
        { "lanes snap up when the budget allows", 130, { spec(1, 66, 22, threeLanes), spec(1, 64, 10) }, { 66, 64 } },
        { "invisible sections get nothing", 300, { SectionSpec { false, 5, 1000, 100, {} }, spec(1, 100, 10) },
            { 0, 100 } },
    };
    for (const Case& c : cases) {
        const std::vector<double> got = distributeSectionBudget(c.budget, c.specs);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.name << " section " << i;
    }
}

TEST(TimelineSections, AlignmentFloorsToThePixelGridAndLandsTheRemainder)
{
    std::vector<SectionSpec> specs { spec(1, 200, 20), spec(1, 200, 20), spec(1, 200, 20) };
    std::vector<double> h { 101.3, 60.7, 80 };
    alignSectionHeights(h, 242, specs, alignmentStepPx(1.5), { 2, 1, 0 });
    EXPECT_EQ(h, (std::vector<double> { 100, 60, 82 }));

    // A section at its demand is not adjustable; out-of-range indices are skipped.
    std::vector<double> h2 { 50, 101.3 };
    std::vector<SectionSpec> specs2 { spec(1, 50, 10), spec(1, 200, 10) };
    alignSectionHeights(h2, 152, specs2, 2, { 7, -1, 0, 1 });
    EXPECT_EQ(h2, (std::vector<double> { 50, 102 }));
}

TEST(TimelineSections, SpecsFromQmlMaps)
{
    const QVariantMap full { { "visible", true }, { "weight", 2 }, { "demand", 66 }, { "floor", 22 },
        { "units", QVariantList { 0, 22, 22, 44, 44 } } };
    const SectionSpec s = sectionSpecFromVariant(full);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.units.size(), 2u) << "the trailing odd number is ignored";
    const SectionSpec missing = sectionSpecFromVariant(QVariantMap { { "demand", 500 }, { "weight", 1 } });
    EXPECT_FALSE(missing.visible);
    EXPECT_FALSE(sectionSpecFromVariant(QVariant(42)).visible);
    EXPECT_EQ(distributeSectionBudget(300, { missing, s }), (std::vector<double> { 0, 66 }));
}

} // namespace
} // namespace kx

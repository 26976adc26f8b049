#include "project/catalog/TransitionCatalog.h"
#include "project/catalog/FxTransitionNames.h"

#include <gtest/gtest.h>

#include <set>

namespace kx {
namespace {

TEST(TransitionCatalog, EveryVariantBelongsToItsFamilyAtItsPosition)
{
    std::set<std::int32_t> ids;
    for (std::int32_t family = 1; family < TransitionFamily::kCount; ++family) {
        const auto variants = transitionVariantsOf(family);
        ASSERT_FALSE(variants.empty()) << family;
        EXPECT_EQ(transitionFirstVariant(family), variants.front());
        EXPECT_EQ(transitionVariantCount(family), static_cast<std::int32_t>(variants.size()));
        for (std::size_t i = 0; i < variants.size(); ++i) {
            EXPECT_EQ(transitionFamilyOf(variants[i]), family) << variants[i];
            EXPECT_EQ(transitionVariantIndexOf(variants[i]), static_cast<std::int32_t>(i)) << variants[i];
            ids.insert(variants[i]);
        }
    }
    ids.insert(300); // legacy matte id: in the matte family, not a listed variant
    // The ids that have a family are exactly the shader registry's 42.
    const std::set<std::int32_t> expected { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 21, 30, 31, 40, 41, 42, 43, 50, 51, 52,
        53, 60, 61, 70, 71, 72, 73, 80, 81, 90, 91, 100, 101, 102, 103, 110, 111, 112, 113, 300, 301 };
    EXPECT_EQ(ids, expected);
    for (std::int32_t id = -5; id < 400; ++id)
        EXPECT_EQ(transitionFamilyOf(id) != 0, expected.count(id) == 1) << id;
}

TEST(TransitionCatalog, CycleOrderAndUnknownFamilies)
{
    const auto shake = transitionVariantsOf(TransitionFamily::Shake1);
    EXPECT_EQ(std::vector<std::int32_t>(shake.begin(), shake.end()), (std::vector<std::int32_t> { 43, 41, 42, 40 }));
    const auto wipe = transitionVariantsOf(TransitionFamily::Wipe);
    EXPECT_EQ(std::vector<std::int32_t>(wipe.begin(), wipe.end()), (std::vector<std::int32_t> { 113, 111, 112, 110 }));
    EXPECT_EQ(transitionFamilyOf(1000), 0);
    EXPECT_EQ(transitionFamilyOf(300), TransitionFamily::Matte);
    EXPECT_EQ(transitionFirstVariant(TransitionFamily::Matte), 301);
    EXPECT_EQ(transitionFirstVariant(0), 1000);
    EXPECT_EQ(transitionFirstVariant(99), 1000);
    EXPECT_EQ(transitionVariantCount(-1), 1);
    EXPECT_EQ(transitionVariantIndexOf(999), 0);
    EXPECT_STREQ(transitionFamilyName(TransitionFamily::Rotate2), "Rotate 2");
}

TEST(TransitionCatalog, DefaultIntervals)
{
    struct Case {
        std::int32_t family;
        std::int64_t us;
    };
    for (const Case& c :
        { Case { 0, 0 }, Case { 1, 800000 }, Case { 8, 400000 }, Case { 15, 600000 }, Case { 16, 600000 },
            Case { 19, 600000 }, Case { 20, 600000 }, Case { 21, 800000 }, Case { 22, 600000 }, Case { -3, 600000 } })
        EXPECT_EQ(transitionDefaultIntervalUs(c.family), c.us) << c.family;
}

TEST(TransitionCatalog, HeadAndTailAcceptOnlyFiveFamilies)
{
    for (std::int32_t family = 0; family < TransitionFamily::kCount; ++family) {
        const bool allowed = family == 0 || family == 1 || family == 2 || family == 9 || family == 10;
        EXPECT_EQ(isHeadTailTransitionAllowed(transitionFirstVariant(family)), allowed) << family;
    }
}

// The longest transition at a junction between two slices of the given lengths.
TEST(TransitionCatalog, IntervalRulesAtJunctions)
{
    struct Case {
        std::int32_t type;
        std::int64_t left, right;
        std::int64_t max, atJunction;
    };
    const Case cases[] = {
        { 1, 3000000, 4000000, 3000000, 3000000 }, // whole shorter slice
        { 3, 3000000, 4000000, 1500000, 1500000 }, // dissolve overlaps both: halves
        { 301, 1000000, 8000000, 500000, 500000 }, // matte overlaps both
        { 300, 1000000, 8000000, 1000000, 1000000 }, // legacy matte id is not halved
        { 20, 9000000, 7000000, 5000000, 5000000 }, // capped at 5 s
        { 103, 0, 0, 5000000, 5000000 }, // unknown lengths count as 5 s (halving first)
        { 73, -10, 600000, 300000, 300000 },
        { 60, 300000, 300000, 150000, 200000 }, // too short: raised at the junction
        { 8, 100000, 900000, 100000, 200000 },
        { 1000, 100000, 200000, 100000, 200000 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transitionMaxIntervalUs(c.type, c.left, c.right), c.max) << c.type;
        EXPECT_EQ(transitionMaxLengthUs(c.type, c.left, c.right), c.max) << c.type;
        EXPECT_EQ(transitionMaxIntervalAtJunctionUs(c.type, c.left, c.right), c.atJunction) << c.type;
        EXPECT_EQ(maxTransitionIntervalUs(c.type, c.left, c.right), c.atJunction) << c.type;
    }
}

TEST(TransitionCatalog, FamiliesTooShortForAJunction)
{
    EXPECT_TRUE(transitionFamiliesTooShort(5000000, 5000000).empty());
    // 300 ms slices: the overlapping families get 150 ms, below the 200 ms minimum.
    EXPECT_EQ(
        transitionFamiliesTooShort(300000, 300000), (std::vector<std::int32_t> { 3, 4, 6, 7, 15, 16, 19, 20, 21 }));
    std::vector<std::int32_t> all;
    for (std::int32_t f = 1; f < TransitionFamily::kCount; ++f)
        all.push_back(f);
    EXPECT_EQ(transitionFamiliesTooShort(150000, 5000000), all);
}

TEST(TransitionCatalog, FitCrossInterval)
{
    struct Case {
        std::int32_t type;
        std::int64_t interval, prev, next, fitted;
    };
    const Case cases[] = {
        { 1, 800000, 5000000, 5000000, 800000 }, // fits
        { 1, 800000, 500000, 5000000, 500000 }, // clamped to the shorter slice
        { 3, 800000, 1000000, 5000000, 500000 }, // clamped to half of it
        { 3, 800000, 300000, 5000000, 0 }, // no room left: dropped
        { 1000, 800000, 100000, 100000, 800000 }, // none: unchanged
        { 999, 800000, 100000, 100000, 800000 }, // unknown family: unchanged
        { 1, 0, 100000, 100000, 0 },
        { 1, -5, 100000, 100000, -5 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitCrossInterval(c.type, c.interval, c.prev, c.next), c.fitted) << c.type << " " << c.interval;
}

TEST(TransitionCatalog, NormalizeHeadTail)
{
    struct Case {
        std::int32_t type;
        std::int64_t interval;
        std::int32_t outType;
        std::int64_t outInterval;
    };
    const Case cases[] = {
        { 1, 800000, 1, 800000 },
        { 1, 250000, 1, 300000 }, // halves round up
        { 2, 249999, 2, 200000 },
        { 9, 2600000, 9, 2500000 },
        { 10, 100, 10, 200000 },
        { 3, 800000, 1000, 0 }, // not allowed at the ends
        { 301, 800000, 1000, 0 },
        { 1000, 800000, 1000, 0 },
        { 12345, 800000, 1000, 0 },
    };
    for (const Case& c : cases) {
        const auto [type, interval] = normalizeHeadTailTransition(c.type, c.interval);
        EXPECT_EQ(type, c.outType) << c.type;
        EXPECT_EQ(interval, c.outInterval) << c.type << " " << c.interval;
    }
}

TEST(FxTransitionNames, TableReadsBothWays)
{
    int rows = 0;
    for (std::uint32_t id = 0; id < 400; ++id) {
        const std::string key = transition_matte::nameForTypeId(id);
        const bool inTable = (id >= 200 && id <= 205) || (id >= 210 && id <= 237);
        EXPECT_EQ(!key.empty(), inTable) << id;
        if (!key.empty()) {
            ++rows;
            EXPECT_EQ(transition_matte::typeIdForName(key), static_cast<std::int32_t>(id));
        }
    }
    EXPECT_EQ(rows, 34);
    EXPECT_EQ(transition_matte::nameForTypeId(200), "20250728_move_scene_up");
    EXPECT_EQ(transition_matte::nameForTypeId(235), "468DD76D420D6D507E31BFAD178FCF8C");
    EXPECT_EQ(transition_matte::typeIdForName("flash_white"), 237);
    EXPECT_EQ(transition_matte::typeIdForName("FLASH_WHITE"), 1000); // exact comparison
    EXPECT_EQ(transition_matte::typeIdForName(""), 1000);
    EXPECT_EQ(transition_matte::nameForTypeId(0xFFFFFFFFu), "");
}

} // namespace
} // namespace kx

#include "PageFixture.h"

#include "project/invariants/MainTrackInvariant.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using namespace kx::test;

TEST(MainTrackContiguity, Table)
{
    struct Case {
        const char* name;
        PageState page;
        bool contiguous;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases {
        { "no video track", PageState {}, true, {} },
        { "empty main", page({}), true, {} },
        { "one slice", page({ clip("a", 5, 10) }), true, {} },
        { "out of order but contiguous", page({ clip("b", 100, 50), clip("a", 0, 100) }), true, {} },
        { "gap", page({ clip("a", 0, 1000000), clip("b", 1500000, 500000) }), false,
            { "checkMainTrackContiguity[save]: gap of 500000 us at junction 1 -- 'a' ends at 1000000 but 'b' starts at "
              "1500000" } },
        { "overlap", page({ clip("a", 0, 1000000), clip("b", 900000, 1100000) }), false,
            { "checkMainTrackContiguity[save]: overlap of 100000 us at junction 1 -- 'a' ends at 1000000 but 'b' "
              "starts "
              "at 900000" } },
        { "two broken junctions", page({ clip("a", 0, 10), clip("b", 11, 10), clip("c", 20, 10) }), false,
            { "gap of 1 us at junction 1", "overlap of 1 us at junction 2" } },
        { "equal starts keep track order", page({ clip("x", 0, 10), clip("y", 0, 10) }), false,
            { "overlap of 10 us at junction 1 -- 'x' ends at 10 but 'y' starts at 0" } },
        { "zero-length slices", page({ clip("a", 0, 0), clip("b", 0, 0) }), true, {} },
    };
    for (const Case& c : cases) {
        const PageState before = c.page;
        LogCapture log;
        EXPECT_EQ(checkMainTrackContiguity(c.page, "save"), c.contiguous) << c.name;
        EXPECT_EQ(log.count("checkMainTrackContiguity["), static_cast<int>(c.warnings.size())) << c.name;
        for (const std::string& w : c.warnings) {
            EXPECT_TRUE(log.contains("[warning] ") && log.contains(w)) << c.name << ": " << w;
        }
        EXPECT_EQ(c.page, before) << c.name;
    }
}

} // namespace
} // namespace kx

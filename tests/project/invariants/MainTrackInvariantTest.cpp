#include "project/invariants/MainTrackInvariant.h"
#include "project/model/PageState.h"

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

// Collects the warnings written to the default logger while alive.
class WarningCapture {
public:
    WarningCapture()
        : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256))
        , previous_(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~WarningCapture() { spdlog::set_default_logger(previous_); }

    std::vector<std::string> warnings() const
    {
        std::vector<std::string> out;
        for (const auto& msg : sink_->last_raw()) {
            if (msg.level == spdlog::level::warn) {
                out.emplace_back(msg.payload.data(), msg.payload.size());
            }
        }
        return out;
    }
    std::size_t total() const { return sink_->last_raw().size(); }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

struct Span {
    const char* uuid;
    int64_t startUs;
    int64_t durationUs;
};

PageState pageWithMain(const std::vector<Span>& spans)
{
    PageState page;
    page.ensureDefaultTracks();
    for (const Span& s : spans) {
        VideoSlice slice;
        slice.uuid = s.uuid;
        slice.startTimeUs = s.startUs;
        slice.displayDurationUs = s.durationUs;
        slice.beginUs = 0;
        slice.endUs = s.durationUs;
        page.videoTracks[0].items.push_back(slice);
    }
    return page;
}

struct Case {
    const char* name;
    std::vector<Span> spans;
    bool contiguous;
    std::vector<std::string> warnings;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class MainTrackContiguity : public ::testing::TestWithParam<Case> { };

TEST_P(MainTrackContiguity, ReportsEveryBrokenJunctionAndChangesNothing)
{
    const Case& c = GetParam();
    const PageState page = pageWithMain(c.spans);
    const PageState before = page;
    WarningCapture capture;
    EXPECT_EQ(checkMainTrackContiguity(page, "save"), c.contiguous);
    EXPECT_EQ(capture.warnings(), c.warnings);
    if (c.warnings.empty()) {
        EXPECT_EQ(capture.total(), 0u) << "an intact track logs nothing at all";
    }
    EXPECT_EQ(page, before);
}

const std::string kPrefix = "checkMainTrackContiguity[save]: ";

INSTANTIATE_TEST_SUITE_P(Pages, MainTrackContiguity,
    ::testing::Values(Case { "EmptyMainTrack", {}, true, {} }, Case { "OneSlice", { { "a", 500, 1000 } }, true, {} },
        Case { "Contiguous", { { "a", 0, 1'000'000 }, { "b", 1'000'000, 500'000 }, { "c", 1'500'000, 1 } }, true, {} },
        Case { "StoredOutOfOrder", { { "c", 1'500'000, 10 }, { "a", 0, 1'000'000 }, { "b", 1'000'000, 500'000 } }, true,
            {} },
        Case { "Gap", { { "a", 0, 1'000'000 }, { "b", 1'500'000, 500'000 } }, false,
            { kPrefix + "gap of 500000 us at junction 1 -- 'a' ends at 1000000 but 'b' starts at 1500000" } },
        Case { "Overlap", { { "a", 0, 1'000'000 }, { "b", 900'000, 1'100'000 } }, false,
            { kPrefix + "overlap of 100000 us at junction 1 -- 'a' ends at 1000000 but 'b' starts at 900000" } },
        Case { "OneMicrosecond", { { "a", 0, 1'000'000 }, { "b", 1'000'001, 10 } }, false,
            { kPrefix + "gap of 1 us at junction 1 -- 'a' ends at 1000000 but 'b' starts at 1000001" } },
        Case { "TwoBrokenJunctions", { { "a", 0, 100 }, { "b", 200, 100 }, { "c", 300, 100 }, { "d", 350, 50 } }, false,
            { kPrefix + "gap of 100 us at junction 1 -- 'a' ends at 100 but 'b' starts at 200",
                kPrefix + "overlap of 50 us at junction 3 -- 'c' ends at 400 but 'd' starts at 350" } },
        Case { "EqualStartsKeepTrackOrder", { { "first", 0, 100 }, { "second", 0, 100 } }, false,
            { kPrefix + "overlap of 100 us at junction 1 -- 'first' ends at 100 but 'second' starts at 0" } },
        Case { "ExtremeTimesDoNotOverflow",
            { { "a", std::numeric_limits<int64_t>::max() - 5, 100 }, { "b", std::numeric_limits<int64_t>::min(), 0 } },
            false,
            { kPrefix
                + "gap of 18446744073709551610 us at junction 1 -- 'b' ends at -9223372036854775808 but 'a' "
                  "starts at 9223372036854775802" } }),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(MainTrackContiguityScope, PagesWithoutVideoTracksAndOverlayLanesAreNotChecked)
{
    WarningCapture capture;
    PageState bare;
    EXPECT_TRUE(checkMainTrackContiguity(bare, "openProject"));

    PageState page = pageWithMain({ { "a", 0, 100 }, { "b", 100, 100 } });
    page.videoTracks.emplace_back();
    for (int64_t start : { 0, 5'000, 90'000 }) {
        VideoSlice overlay;
        overlay.uuid = "o" + std::to_string(start);
        overlay.startTimeUs = start;
        overlay.displayDurationUs = 10;
        page.videoTracks[1].items.push_back(overlay);
    }
    EXPECT_TRUE(checkMainTrackContiguity(page, "autosave"));
    EXPECT_TRUE(capture.warnings().empty());
}

TEST(MainTrackContiguityScope, TheTagNamesTheOccasion)
{
    WarningCapture capture;
    const PageState page = pageWithMain({ { "a", 0, 100 }, { "b", 150, 100 } });
    EXPECT_FALSE(checkMainTrackContiguity(page, "trimVideoSlice"));
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_EQ(capture.warnings()[0].rfind("checkMainTrackContiguity[trimVideoSlice]: gap of 50 us", 0), 0u);
}

} // namespace
} // namespace kx

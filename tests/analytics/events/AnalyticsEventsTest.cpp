// The usage event functions: names, parameter order and encoding, and the dropping default.
#include "analytics/AnalyticsEvents.h"

#include <gtest/gtest.h>

namespace {

using namespace kx::analytics;

class AnalyticsEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setEventSink([this](PendingEvent e) { events.push_back(std::move(e)); });
    }
    void TearDown() override { setEventSink({}); }
    std::vector<PendingEvent> events;
};

TEST_F(AnalyticsEventsTest, EncodingOfTextsBooleansAndIntegers)
{
    logCaptionAdd(nullptr);
    logKxAppCrash(CrashInfo {});
    logKxAppCrash(CrashInfo { "c", "a", "", "m" });
    logExportStart(1920, 1080, 29.97f, 8000, false, "fit", "SDR");
    logExportStart(1280, 720, 30.0f, 4000, true, "fill", "SDR");
    logExportFail(-121, "SDR");
    logProjectOpen("draft", false);
    logKxImportFail(0);
    logClipSplit();
    logEvent(nullptr);
    logEvent("");

    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].name, "caption_add");
    EXPECT_EQ(events[0].texts, (TextParams { { "source", "" } })); // empty: left out at delivery
    EXPECT_EQ(events[1].texts[2], (std::pair<std::string, std::string> { "crash_type", "seh" }));
    EXPECT_EQ(events[2].texts[2], (std::pair<std::string, std::string> { "crash_type", "" }));
    EXPECT_EQ(events[3].name, "export_start");
    EXPECT_EQ(
        events[3].texts, (TextParams { { "audio_only", "false" }, { "fit_mode", "fit" }, { "color_space", "SDR" } }));
    EXPECT_EQ(events[3].integers,
        (IntParams { { "width", 1920 }, { "height", 1080 }, { "fps", 29970 }, { "bitrate_kbps", 8000 } }));
    EXPECT_EQ(events[4].integers[2].second, 30000);
    EXPECT_EQ(events[4].texts[0].second, "true");
    EXPECT_EQ(events[5].texts, (TextParams { { "color_space", "SDR" }, { "error_code", "-121" } }));
    EXPECT_EQ(events[6].texts[1], (std::pair<std::string, std::string> { "is_first_open", "false" }));
    EXPECT_EQ(events[7].integers, (IntParams { { "error_code", 0 } }));
    EXPECT_EQ(events[8].name, "clip_split");
    EXPECT_TRUE(events[8].texts.empty());
}

TEST(AnalyticsEventsDefault, WithoutASinkEventsAreDropped)
{
    setEventSink({});
    logTrackAdd("audio"); // returns at once, nothing to observe and nothing thrown
    SUCCEED();
}

} // namespace

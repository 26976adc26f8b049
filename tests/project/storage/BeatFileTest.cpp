// Beat documents, legacy beat arrays and the beat list operations.
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "project/storage/BeatFile.h"
#include "project/storage/BeatRanges.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace beats;

TEST(BeatDocument, ReadingRules)
{
    EXPECT_EQ(beatListFromDocument(Json { { "autoBeatsIntensity", 7 } }).autoBeatsIntensity, 4);
    EXPECT_EQ(beatListFromDocument(Json { { "autoBeatsIntensity", -2 } }).autoBeatsIntensity, 0);
    EXPECT_EQ(beatListFromDocument(Json { { "autoBeatsIntensity", 2.5 } }).autoBeatsIntensity, 4);
    EXPECT_EQ(beatListFromDocument(Json { { "autoBeatsIntensity", 1 } }).autoBeatsIntensity, 1);
    EXPECT_FALSE(beatListFromDocument(Json { { "isAutoBeatsEnabled", 1 } }).isAutoBeatsEnabled);
    EXPECT_EQ(beatListFromDocument(Json { { "manual", { 3, "x", -1, 1.5, nullptr } } }).manual,
        (std::vector<double> { 1.5, 3.0 }));

    const auto created = [](const Json& t) {
        return beatListFromDocument(Json { { "auto", { { "createTime", t } } } }).createTime;
    };
    EXPECT_EQ(created(700000000), 700000000.0 + 978307200.0);
    EXPECT_EQ(created(1700000000), 1700000000.0);
    EXPECT_EQ(created(0), 0.0);
    EXPECT_EQ(created(-5), 0.0);

    Json seven = Json::array();
    for (int i = 0; i < 7; ++i)
        seven.push_back(Json::array({ i + 1.0 }));
    const BeatList b = beatListFromDocument(Json { { "auto", { { "original", seven } } } });
    EXPECT_EQ(b.original[4], std::vector<double> { 5.0 });
    const BeatList two = beatListFromDocument(Json { { "auto", { { "original", { { 1 }, { 2 } } } } } });
    EXPECT_EQ(two.original[1], std::vector<double> { 2.0 });
    EXPECT_TRUE(two.original[2].empty());
}

TEST(BeatDocument, WritingRules)
{
    BeatList empty;
    empty.isAutoBeatsEnabled = false;
    EXPECT_EQ(beatDocument(empty), (Json { { "autoBeatsIntensity", 4 }, { "isAutoBeatsEnabled", false } }));

    BeatList b;
    b.autoBeatsIntensity = 9;
    b.original[2] = { 1, 2, 3 };
    const Json doc = beatDocument(b);
    EXPECT_EQ(doc.at("autoBeatsIntensity"), 4);
    EXPECT_EQ(doc.at("auto").at("custom").at(2), (Json { 1.0, 2.0, 3.0 }));
    EXPECT_EQ(doc.at("auto").at("custom").size(), 5u);
    EXPECT_EQ(doc.at("auto").at("createTime").dump(), "0.0");
    b.isAutoBeatsEnabled = true;
    b.autoBeatsIntensity = 2;
    const BeatList back = beatListFromDocument(beatDocument(b));
    EXPECT_EQ(back.effectiveBeats(), b.effectiveBeats());
    const std::string text = beatDocument(b).dump(2);
    EXPECT_LT(text.find("\"auto\""), text.find("\"autoBeatsIntensity\""));
}

TEST(BeatFile, SaveLoadAndLegacyFallback)
{
    test::TempDir dir("kx-beats");
    const fs::path doc = dir / "draft/song.m4a.kxbeat2";
    BeatList b;
    b.manual = { 0.5, 1.0 };
    ASSERT_TRUE(saveBeatFile(doc, b, true));
    const fs::path legacy = dir / "draft/song.m4a.kxbeat";
    EXPECT_EQ(Json::parse(test::readFile(legacy)), (Json { 0.5, 1.0 }));
    EXPECT_FALSE(fs::exists(fs::path(doc) += ".tmp"));
    const std::optional<BeatList> loaded = loadBeatFile(doc);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->manual, b.manual);

    // A damaged document falls back to the legacy array beside it.
    test::writeFile(doc, "[1, 2]");
    test::writeFile(legacy, "[2, 1]");
    test::LogCapture log;
    const std::optional<BeatList> fallback = loadBeatFile(doc);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->manual, (std::vector<double> { 1.0, 2.0 }));
    EXPECT_FALSE(fallback->isAutoBeatsEnabled);
    EXPECT_EQ(fallback->autoBeatsIntensity, 4);
    EXPECT_TRUE(log.contains("BeatFile: cannot parse '"));

    test::writeFile(legacy, "{\"beats\": [3], \"manual\": [4]}");
    fs::remove(doc);
    EXPECT_EQ(loadBeatFile(doc)->manual, std::vector<double> { 3.0 });
    test::writeFile(legacy, "\"nothing\"");
    EXPECT_FALSE(loadBeatFile(doc));
    fs::remove(legacy);
    EXPECT_FALSE(loadBeatFile(doc));
}

TEST(BeatFile, FailedRenameLeavesTheTargetAndNoTemporary)
{
    test::TempDir dir("kx-beats");
    const fs::path target = dir / "target.kxbeat2";
    fs::create_directories(target / "occupied"); // a non-empty folder cannot be replaced by a file
    test::LogCapture log;
    EXPECT_FALSE(saveBeatFile(target, BeatList {}, false));
    EXPECT_FALSE(fs::exists(fs::path(target) += ".tmp"));
    EXPECT_TRUE(fs::is_directory(target / "occupied"));
    EXPECT_TRUE(log.contains("BeatFile: rename to '"));
}

TEST(BeatFile, UnopenableTemporaryIsReported)
{
    test::TempDir dir("kx-beats");
    test::writeFile(dir / "file", "x");
    const fs::path target = dir / "file" / "song.kxbeat2";
    test::LogCapture log;
    EXPECT_FALSE(saveBeatFile(target, BeatList {}, true));
    EXPECT_EQ(log.count(spdlog::level::err,
                  "BeatFile: cannot open '" + (fs::path(target) += ".tmp").string() + "' for writing"),
        1);
    EXPECT_EQ(test::readFile(dir / "file"), "x");
}

TEST(BeatRanges, ListOperations)
{
    std::vector<double> l { 1, 2, 3 };
    EXPECT_EQ(insertSorted(l, 2), 1u);
    EXPECT_EQ(l, (std::vector<double> { 1, 2, 2, 3 }));
    EXPECT_EQ(nearestIndex({ 2, 3 }, 2.5, 0.5), 1);
    EXPECT_EQ(nearestIndex({ 2, 3 }, 2.5, 0.4), -1);
    EXPECT_EQ(countInRange({ 1, 2, 3 }, 1, 3), 2u);
    std::vector<double> r { 1, 2, 3, 4 };
    replaceInRange(r, { 2.5, 9 }, 2, 4);
    EXPECT_EQ(r, (std::vector<double> { 1, 2.5, 4 }));
    EXPECT_EQ(beatsInTimelineWindowUs({ 0.5, 1.0, 2.0 }, 10000000, 1000000, 1000000),
        (std::vector<std::int64_t> { 10000000 }));
    EXPECT_TRUE(beatsInTimelineWindowUs({ 1e300 }, 0, 0, INT64_MAX).empty());
}

TEST(BeatRanges, EditsResetAndMerge)
{
    BeatList b;
    b.isAutoBeatsEnabled = true;
    b.autoBeatsIntensity = 1;
    b.original[1] = { 1, 2, 3 };
    std::vector<double>& edit = b.editableBeats();
    EXPECT_EQ(edit, b.original[1]);
    edit[1] = 2.5;
    EXPECT_TRUE(b.hasCustomEditsInRange(2, 3));
    EXPECT_FALSE(b.hasCustomEditsInRange(0, 2));
    b.resetRange(2, 3);
    EXPECT_TRUE(b.custom[1].empty());
    EXPECT_TRUE(b.isDetectionFresh(1000.0) == false);
    b.createTime = 1000;
    EXPECT_TRUE(b.isDetectionFresh(1000 + 259199));
    EXPECT_FALSE(b.isDetectionFresh(1000 + 259200));

    BeatList target;
    target.manual = { 1, 5 };
    BeatList source;
    source.manual = { 2, 6 };
    source.original[0] = { 1, 2 };
    source.createTime = 50;
    source.custom[0] = { 1, 2.2 };
    source.isAutoBeatsEnabled = true;
    source.autoBeatsIntensity = 8;
    mergeBeatRange(target, source, 0, 3);
    EXPECT_EQ(target.manual, (std::vector<double> { 2, 5 }));
    EXPECT_EQ(target.original[0], source.original[0]);
    EXPECT_EQ(target.createTime, 50);
    EXPECT_EQ(target.custom[0], (std::vector<double> { 1, 2.2 }));
    EXPECT_EQ(target.autoBeatsIntensity, 4);
    EXPECT_TRUE(target.isAutoBeatsEnabled);
}

} // namespace
} // namespace kx

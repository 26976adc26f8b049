// The beat record: equality, detection results, the list helpers used while editing, and the
// exact text of a written beat document.
#include "support/TempDir.h"

#include "project/storage/BeatFile.h"
#include "project/storage/BeatRanges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kx::beats {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

TEST(BeatRecord, DocumentTextKeyOrderAndFloatForm)
{
    BeatFile b;
    b.isAutoBeatsEnabled = true;
    b.autoBeatsIntensity = 0;
    b.manual = { 1.0, 2.5 };
    b.original[0] = { 3.0 };
    b.createTime = 1700000000.0;
    const std::string expected = R"({
  "auto": {
    "createTime": 1700000000.0,
    "custom": [
      [
        3.0
      ],
      [],
      [],
      [],
      []
    ],
    "original": [
      [
        3.0
      ],
      [],
      [],
      [],
      []
    ]
  },
  "autoBeatsIntensity": 0,
  "isAutoBeatsEnabled": true,
  "manual": [
    1.0,
    2.5
  ]
})";
    test::TempDir dir("kx-beatrec");
    ASSERT_TRUE(saveBeatFile(dir / "a.kxbeat2", b, true));
    EXPECT_EQ(test::readFile(dir / "a.kxbeat2"), expected);
    EXPECT_EQ(test::readFile(dir / "a.kxbeat"), "[\n  3.0\n]"); // the effective beats

    // Only a detection time: an "auto" object with five empty lists on both sides.
    BeatFile timeOnly;
    timeOnly.createTime = 5.0;
    const Json doc = beatDocument(timeOnly);
    EXPECT_EQ(doc.at("auto").at("original"), Json::parse("[[],[],[],[],[]]"));
    EXPECT_EQ(doc.at("auto").at("custom"), Json::parse("[[],[],[],[],[]]"));
    EXPECT_FALSE(doc.contains("manual"));

    // Lists that were never cleaned are written cleaned, so the file reads back the same.
    BeatFile dirty;
    dirty.manual = { 2.0, std::nan(""), -1.0, 1.0 };
    EXPECT_EQ(beatDocument(dirty).at("manual"), (Json { 1.0, 2.0 }));
}

TEST(BeatRecord, RoundTripWithCustomEqualToOriginalComparesEqual)
{
    BeatFile b;
    b.isAutoBeatsEnabled = true;
    for (int i = 0; i < BeatFile::kLevels; ++i) {
        b.original[i] = { 0.5 * (i + 1), 2.0 + i };
        b.custom[i] = b.original[i];
    }
    b.createTime = 1600000000.25;
    const BeatFile back = beatListFromDocument(Json::parse(beatDocument(b).dump(2)));
    EXPECT_EQ(back.custom, b.original);
    EXPECT_TRUE(back == b);
    BeatFile unedited = b;
    for (auto& c : unedited.custom)
        c.clear();
    EXPECT_TRUE(unedited == back); // an empty custom list stands for the original one
}

TEST(BeatRecord, EqualityTolerances)
{
    struct Case {
        const char* name;
        void (*change)(BeatFile&);
        bool equal;
    };
    const Case cases[] = {
        { "manual 0.0009 s", [](BeatFile& b) { b.manual[0] += 0.0009; }, true },
        { "manual 0.002 s", [](BeatFile& b) { b.manual[0] += 0.002; }, false },
        { "manual extra beat", [](BeatFile& b) { b.manual.push_back(9.0); }, false },
        { "createTime 0.5 s", [](BeatFile& b) { b.createTime += 0.5; }, true },
        { "createTime 1.0 s", [](BeatFile& b) { b.createTime += 1.0; }, false },
        { "intensity", [](BeatFile& b) { b.autoBeatsIntensity = 3; }, false },
        { "auto flag", [](BeatFile& b) { b.isAutoBeatsEnabled = true; }, false },
        { "original 0.0009 s", [](BeatFile& b) { b.original[2][0] += 0.0009; }, true },
        { "custom edit 0.002 s", [](BeatFile& b) { b.custom[2] = { 1.002 }; }, false },
    };
    BeatFile base;
    base.manual = { 1.0, 2.0 };
    base.original[2] = { 1.0 };
    base.createTime = 100.0;
    for (const Case& c : cases) {
        BeatFile other = base;
        c.change(other);
        EXPECT_EQ(other == base, c.equal) << c.name;
        EXPECT_EQ(base == other, c.equal) << c.name;
    }
}

TEST(BeatRecord, SetAutoBeatsReversesLevelsAndCleans)
{
    BeatFile b;
    b.custom[0] = { 7.0 };
    b.manual = { 1.0 };
    b.setAutoBeats(
        { { { 4.0 }, { 3.0 }, { 2.0 }, { 1.0 }, { 0.5, -1.0, std::numeric_limits<double>::infinity(), 0.25 } } },
        1234.5);
    EXPECT_EQ(b.original[0], (std::vector<double> { 0.25, 0.5 }));
    EXPECT_EQ(b.original[4], std::vector<double> { 4.0 });
    EXPECT_EQ(b.original[1], std::vector<double> { 1.0 });
    EXPECT_EQ(b.createTime, 1234.5);
    EXPECT_EQ(b.custom[0], std::vector<double> { 7.0 });
    EXPECT_EQ(b.manual, std::vector<double> { 1.0 });
}

TEST(BeatRecord, EffectiveBeatsFollowTheFlagAndLevel)
{
    BeatFile b;
    b.manual = { 1.0 };
    b.original[4] = { 2.0 };
    b.original[0] = { 3.0 };
    b.custom[0] = { 3.5 };
    EXPECT_EQ(b.effectiveBeats(), std::vector<double> { 1.0 });
    b.isAutoBeatsEnabled = true;
    EXPECT_EQ(b.effectiveBeats(), std::vector<double> { 2.0 });
    b.autoBeatsIntensity = -3;
    EXPECT_EQ(b.effectiveBeats(), std::vector<double> { 3.5 });
    EXPECT_EQ(clampIntensity(-3), 0);
    EXPECT_EQ(clampIntensity(9), 4);
    EXPECT_EQ(clampIntensity(2), 2);
}

TEST(BeatHelpers, PlacingAndMoving)
{
    const std::vector<double> list { 1.0, 2.0, 3.0 };
    EXPECT_FALSE(canPlaceBeat(list, 2.04, 0.0, 10.0));
    EXPECT_TRUE(canPlaceBeat(list, 2.05, 0.0, 10.0));
    EXPECT_TRUE(canPlaceBeat(list, 1.95, 0.0, 10.0));
    EXPECT_FALSE(canPlaceBeat(list, 0.04, 0.0, 10.0));
    EXPECT_TRUE(canPlaceBeat(list, 0.05, 0.0, 10.0));
    EXPECT_FALSE(canPlaceBeat(list, 9.96, 0.0, 10.0));
    EXPECT_TRUE(canPlaceBeat({}, 5.0, 0.0, 10.0));

    EXPECT_DOUBLE_EQ(moveBeatTarget(list, 1, 5.0, 0.0, 10.0), 2.95);
    EXPECT_DOUBLE_EQ(moveBeatTarget(list, 1, -5.0, 0.0, 10.0), 1.05);
    EXPECT_DOUBLE_EQ(moveBeatTarget(list, 1, 0.3, 0.0, 10.0), 2.3);
    EXPECT_DOUBLE_EQ(moveBeatTarget(list, 2, 50.0, 0.0, 10.0), 9.95);
    EXPECT_DOUBLE_EQ(moveBeatTarget(list, 0, -5.0, 0.0, 10.0), 0.05);
    EXPECT_DOUBLE_EQ(moveBeatTarget({ 1.0, 1.04, 1.08 }, 1, 0.5, 0.0, 10.0), 1.04);
    EXPECT_EQ(moveBeatTarget(list, 3, 1.0, 0.0, 10.0), 0.0);
    EXPECT_EQ(moveBeatTarget(list, -1, 1.0, 0.0, 10.0), 0.0);
}

TEST(BeatHelpers, WindowsIncludeTheBeginAndExcludeTheEnd)
{
    EXPECT_EQ(beatsInWindowUs({ 0.5, 1.0000004, 2.0 }, 1000000, 1000000), std::vector<std::int64_t> { 0 });
    EXPECT_EQ(beatsInWindowUs({ 1.0000005, 1.5 }, 1000000, 1000000), (std::vector<std::int64_t> { 1, 500000 }));
    EXPECT_TRUE(beatsInWindowUs({ 1.0 }, 0, 0).empty());
    EXPECT_TRUE(beatsInWindowUs(
        { 1e300, std::nan("") }, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max())
                    .empty());
    EXPECT_EQ(beatsInRange({ 1.0, 2.0, 3.0 }, 2.0, 3.0), std::vector<double> { 2.0 });
    EXPECT_EQ(beatsInTimelineWindowUs({ 1.0, 2.0, 4.5, 5.0 }, 5000000, 2000000, 3000000),
        (std::vector<std::int64_t> { 5000000, 7500000 }));
}

TEST(BeatHelpers, MergeReplacesOnlyTheRange)
{
    BeatFile library;
    library.manual = { 5.0, 9.99, 10.0, 15.0, 19.99, 20.0, 25.0 };
    BeatFile edited;
    edited.manual = { 1.0, 12.0, 18.0, 30.0 };
    mergeBeatRange(library, edited, 10.0, 20.0);
    EXPECT_EQ(library.manual, (std::vector<double> { 5.0, 9.99, 12.0, 18.0, 20.0, 25.0 }));
}

TEST(BeatFileIo, NotJsonAndJunkReadAsAbsentOrCleaned)
{
    test::TempDir dir("kx-beatrec");
    const fs::path doc = dir / "x.kxbeat2";
    test::writeFile(doc, "not json {");
    EXPECT_FALSE(loadBeatFile(doc));
    test::writeFile(dir / "x.kxbeat", "[1, \"a\", null, -3, 0.5, {}, [2]]");
    const auto legacy = loadBeatFile(doc);
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->manual, (std::vector<double> { 0.5, 1.0 }));
    test::writeFile(dir / "x.kxbeat", "{\"manual\": [1, 2], \"beats\": [5]}");
    EXPECT_EQ(loadBeatFile(doc)->manual, std::vector<double> { 5.0 });
    test::writeFile(dir / "x.kxbeat", "{\"beats\": 3, \"manual\": [2]}");
    EXPECT_EQ(loadBeatFile(doc)->manual, std::vector<double> { 2.0 });
}

TEST(BeatFileIo, DraftPaths)
{
    const fs::path project = "/p/proj";
    EXPECT_EQ(draftPathFor(project, "/p/proj/music/song.mp3"), fs::path("/p/proj/music/song.mp3.kxbeat2"));
    EXPECT_EQ(draftPathFor(project, "/p/proj/./x/../song.mp3"), fs::path("/p/proj/./x/../song.mp3.kxbeat2"));
    const fs::path outside = draftPathFor(project, "/elsewhere/song.mp3");
    EXPECT_EQ(outside.parent_path(), fs::path("/p/proj/Music/Beats"));
    // MD5 of the UTF-8 bytes of "/elsewhere/song.mp3".
    EXPECT_EQ(outside.filename().string().size(), 32u + 8u);
    EXPECT_TRUE(draftPathFor({}, "/a.mp3").empty());
    EXPECT_TRUE(draftPathFor(project, "").empty());
    EXPECT_EQ(draftPathFor(project, "/p/projX/a.mp3").parent_path(), fs::path("/p/proj/Music/Beats"));
    EXPECT_EQ(legacyBeatPath("/p/proj/song.mp3.kxbeat2"), fs::path("/p/proj/song.mp3.kxbeat"));
}

} // namespace
} // namespace kx::beats

// Brief, page meta, brief steps, cover model, export settings and Config.json.
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "project/storage/ProjectDocumentsJson.h"
#include "utils/json/ProjectPaths.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using Json = nlohmann::json;

ProjectBrief readBrief(const Json& j)
{
    ProjectBrief b;
    from_json(j, b);
    return b;
}

PageMeta readMeta(const Json& j)
{
    PageMeta m;
    from_json(j, m);
    return m;
}

CoverModel readCover(const Json& j)
{
    CoverModel c;
    from_json(j, c);
    return c;
}

TEST(ProjectBriefJson, EmptyObjectGivesDefaults)
{
    const ProjectBrief b = readBrief(Json::object());
    EXPECT_EQ(b.version, 102);
    EXPECT_EQ(b.clientType, 5);
    EXPECT_EQ(b.timelineScale, 1.0);
    EXPECT_EQ(b.validateVersion, 1);
    EXPECT_EQ(b.coverModel, CoverModel {});
    EXPECT_EQ(b.exportSettings, ExportSettings {});
    EXPECT_EQ(readBrief(Json::array()), ProjectBrief {});
}

TEST(ProjectBriefJson, RoundTripAndFixedKeys)
{
    ProjectBrief b;
    b.version = 101;
    b.createTimeMs = 1700000000000;
    b.lastModifiedTimeMs = 1700000000500;
    b.durationMs = 9000;
    b.clipCount = 3;
    b.draftSize = 123456789012;
    b.timelineScale = 2.5;
    b.timelineCursor = 0.75;
    b.latestPageLocalID = "PAGE";
    b.briefSteps = { "BriefSteps/1.json" };
    b.coverModel.type = CoverType::Photo;
    b.coverModel.typeFilenameMap = { { 2, "cover.png" }, { -3, "neg.png" } };
    b.exportSettings.quality = 90;
    b.draftSource = 4;
    b.validateVersion = 2;
    b.disableChangeFrame = true;
    b.name = "Trip \xE2\x9C\x88";
    b.deletedAtMs = 5;
    const Json j = b;
    EXPECT_EQ(j.at("outIdentifierMap"), Json::object());
    EXPECT_EQ(j.at("coverModel").at("typeFilenameMap").at("-3"), "neg.png");
    EXPECT_EQ(readBrief(j), b);
    // Keys come out in ascending byte order whatever the writer's order.
    std::string previous;
    for (auto it = j.begin(); it != j.end(); ++it) {
        EXPECT_LT(previous, it.key());
        previous = it.key();
    }
}

TEST(ProjectBriefJson, BadCoverIsContainedOtherTypeErrorsAreNot)
{
    test::LogCapture log;
    const ProjectBrief b = readBrief(Json { { "coverModel", { { "type", "photo" } } }, { "name", "kept" } });
    EXPECT_EQ(b.coverModel, CoverModel {});
    EXPECT_EQ(b.name, "kept");
    EXPECT_EQ(log.count(spdlog::level::warn, "ProjectBrief: CoverModel parse failed ("), 1);
    EXPECT_TRUE(log.contains("type must be number, but is string"));

    log.clear();
    EXPECT_EQ(readBrief(Json { { "coverModel", "text" } }).coverModel, CoverModel {});
    EXPECT_TRUE(log.records().empty());

    EXPECT_THROW(readBrief(Json { { "clipCount", "3" } }), Json::type_error);
    EXPECT_THROW(readBrief(Json { { "briefSteps", "x" } }), Json::type_error);
    EXPECT_THROW(readBrief(Json { { "briefSteps", { 1 } } }), Json::type_error);
}

TEST(PageMetaJson, DefaultsConditionalKeysAndIdentifierMap)
{
    const PageMeta empty = readMeta(Json::object());
    EXPECT_EQ(empty.thumbnailFileName, "coverImage.png");
    EXPECT_EQ(empty, PageMeta {});

    PageMeta m;
    m.steps = { "Steps/1.json" };
    m.outIdentifierMap = { { "a", "b" } };
    Json j = m;
    EXPECT_FALSE(j.contains("serverID"));
    EXPECT_FALSE(j.contains("templateUUID"));
    EXPECT_EQ(j.at("outIdentifierMap"), (Json { { "a", "b" } }));
    m.serverID = "srv";
    m.templateAuthorName = "author";
    m.templateUUID = "tpl";
    j = m;
    EXPECT_EQ(j.at("serverID"), "srv");
    EXPECT_EQ(readMeta(j), m);

    EXPECT_TRUE(readMeta(Json { { "outIdentifierMap", Json::array({ 1 }) } }).outIdentifierMap.empty());
    EXPECT_THROW(readMeta(Json { { "outIdentifierMap", { { "k", 1 } } } }), Json::type_error);
}

TEST(PageMetaJson, BadCoverIsSilentlyDefault)
{
    test::LogCapture log;
    const PageMeta m = readMeta(Json { { "coverModel", { { "timestampUs", true } } } });
    EXPECT_EQ(m.coverModel, CoverModel {});
    EXPECT_TRUE(log.records().empty());
}

TEST(BriefStepJson, RoundTrip)
{
    BriefStep s;
    s.latestPageLocalID = "P";
    s.pages = { { "P", "/P/Steps/1.json" }, { "Q", "/Q/Steps/2.json" } };
    const Json j = s;
    BriefStep back;
    from_json(j, back);
    EXPECT_EQ(back, s);
    BriefStep fromEmpty;
    from_json(Json::object(), fromEmpty);
    EXPECT_EQ(fromEmpty, BriefStep {});
}

TEST(ExportSettingsJson, EmptyObjectGivesDefaults)
{
    ExportSettings s;
    s.quality = 1;
    from_json(Json::object(), s);
    EXPECT_EQ(s.quality, 80);
    EXPECT_EQ(s.resolutionType, 1080);
    EXPECT_EQ(s.fps, 30.0);
    EXPECT_EQ(s.bitrateMbps, 10.0);
    EXPECT_EQ(s.colorSpace, 1);
}

TEST(ProjectConfigJson, MissingKeyReadsFive)
{
    EXPECT_EQ(readMaxCountInZAxis(Json::object()), 5);
    EXPECT_EQ(readMaxCountInZAxis(projectConfigJson(9)), 9);
    EXPECT_EQ(projectConfigJson(5).dump(), "{\"maxCountInZAxis\":5}");
}

struct GuardCase {
    const char* name;
    const char* fileName;
    bool safe;
};

class CoverFileNameGuard : public ::testing::TestWithParam<GuardCase> { };

TEST_P(CoverFileNameGuard, AcceptsOnlyPlainNames)
{
    EXPECT_EQ(isSafeCoverFileName(GetParam().fileName), GetParam().safe);
}

const GuardCase kGuardCases[] = {
    { "empty", "", false },
    { "dot", ".", false },
    { "dotdot", "..", false },
    { "slash", "a/b.png", false },
    { "backslash", "a\\b.png", false },
    { "drive", "C:cover.png", false },
    { "traversal", "../x.png", false },
    { "absolute", "/etc/passwd", false },
    { "invalid_utf8", "\xC3(.png", false },
    { "plain", "cover.png", true },
    { "space", "my cover.png", true },
    { "unicode", "\xE5\xB0\x81\xE9\x9D\xA2.png", true },
};

INSTANTIATE_TEST_SUITE_P(Names, CoverFileNameGuard, ::testing::ValuesIn(kGuardCases),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST(CoverModelJson, FilenameMapFiltersMembers)
{
    test::LogCapture log;
    const CoverModel c = readCover(Json { { "type", 2 },
        { "typeFilenameMap", { { "2", "a.png" }, { "x", "b.png" }, { "1", "" }, { "3", "../c.png" } } } });
    EXPECT_EQ(c.typeFilenameMap, (std::map<std::int32_t, std::string> { { 2, "a.png" } }));
    EXPECT_EQ(log.count(spdlog::level::warn, "CoverModel: rejecting unsafe typeFilenameMap[3] = '../c.png'"), 1);
    EXPECT_EQ(log.count("rejecting unsafe"), 1);

    // Keys parse like the standard string-to-int: "02" and " 2" both land on 2, the later wins.
    const CoverModel d = readCover(Json { { "typeFilenameMap", { { " 2", "first.png" }, { "02", "second.png" } } } });
    EXPECT_EQ(d.typeFilenameMap.at(2), "second.png");
    EXPECT_TRUE(readCover(Json { { "typeFilenameMap", { { "99999999999", "a.png" } } } }).typeFilenameMap.empty());
    EXPECT_TRUE(readCover(Json { { "typeFilenameMap", { { "2", 5 } } } }).typeFilenameMap.empty());
}

TEST(CoverModelJson, TypeRules)
{
    EXPECT_EQ(readCover(Json { { "type", 7 }, { "timestampUs", 5 } }), CoverModel {});
    EXPECT_EQ(readCover(Json { { "type", -1 }, { "timestampUs", 5 } }), CoverModel {});
    const CoverModel timeline = readCover(Json { { "type", 1 }, { "timestampUs", 5000000 } });
    EXPECT_EQ(timeline.type, CoverType::Timeline);
    // Legacy form: type 1 with an empty custom image name.
    EXPECT_EQ(
        readCover(Json { { "type", 1 }, { "customImageFile", "" }, { "timestampUs", 0 } }).type, CoverType::Normal);
    EXPECT_EQ(readCover(Json { { "type", 1 }, { "customImageFile", "" }, { "timestampUs", 5000000 } }).type,
        CoverType::Timeline);
    test::LogCapture log;
    const CoverModel unsafe
        = readCover(Json { { "type", 1 }, { "customImageFile", "../x.png" }, { "timestampUs", 9 } });
    EXPECT_EQ(unsafe.type, CoverType::Normal);
    EXPECT_EQ(unsafe.timestampUs, 0);
    EXPECT_TRUE(log.contains("CoverModel: rejecting unsafe legacy customImageFile='../x.png'"));
}

TEST(CoverModelJson, AnchorWrittenOnlyWithUuid)
{
    CoverModel c;
    c.anchorOffsetUs = 12;
    Json j = c;
    EXPECT_FALSE(j.contains("anchorSliceUuid"));
    EXPECT_FALSE(j.contains("anchorOffsetUs"));
    EXPECT_EQ(j.at("typeFilenameMap"), Json::object());
    c.anchorSliceUuid = "slice";
    j = c;
    EXPECT_EQ(j.at("anchorOffsetUs"), 12);
    EXPECT_EQ(readCover(j), c);
}

TEST(CoverModelJson, LegacyPhotoCoverMigratesIntoCoverFolder)
{
    test::TempDir dir("kx-cover");
    test::writeFile(dir / "old.png", "PNGDATA");
    const Json legacy = { { "type", 1 }, { "customImageFile", "old.png" }, { "timestampUs", 0 } };
    test::LogCapture log;
    CoverModel c;
    {
        ScopedPathBaseDir base(dir.path().generic_string());
        from_json(legacy, c);
    }
    EXPECT_EQ(c.type, CoverType::Photo);
    EXPECT_EQ(c.typeFilenameMap.at(2), "old.png");
    EXPECT_EQ(test::readFile(dir / "Cover/old.png"), "PNGDATA");
    EXPECT_TRUE(std::filesystem::exists(dir / "old.png"));
    EXPECT_EQ(log.count(spdlog::level::info, "CoverModel: migrated legacy cover"), 1);
    const Json written = c;
    EXPECT_EQ(written.at("type"), 2);
    EXPECT_FALSE(written.contains("customImageFile"));

    // Already migrated: no copy, no log, same result.
    test::writeFile(dir / "Cover/old.png", "NEWER");
    log.clear();
    CoverModel again;
    {
        ScopedPathBaseDir base(dir.path().generic_string());
        from_json(legacy, again);
    }
    EXPECT_EQ(again, c);
    EXPECT_EQ(test::readFile(dir / "Cover/old.png"), "NEWER");
    EXPECT_FALSE(log.contains("migrated"));
}

} // namespace
} // namespace kx

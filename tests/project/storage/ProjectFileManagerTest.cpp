// Project folders: create, open, load, save, save jobs and what survives damaged files and crashes.
#include "FullPageFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "project/storage/ProjectFileManager.h"
#include "project/storage/ProjectFolders.h"
#include "project/storage/Serialization.h"
#include "project/storage/Uuid.h"
#include "utils/Paths.h"
#include "utils/json/JsonFile.h"
#include "utils/json/ProjectPaths.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace kx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

Json readJson(const fs::path& p)
{
    return Json::parse(test::readFile(p));
}

class ProjectFolderTest : public ::testing::Test {
protected:
    test::TempDir root { "kx-project" };

    ProjectFileManager created()
    {
        ProjectFileManager m;
        EXPECT_TRUE(m.createProject(root.path(), "Trip", 1920, 1080));
        return m;
    }
};

TEST_F(ProjectFolderTest, NewProjectHasItsFoldersAndDocuments)
{
    test::LogCapture log;
    const ProjectFileManager m = created();
    EXPECT_TRUE(log.contains("Project created: 'Trip' at '"));
    EXPECT_EQ(m.projectDir.parent_path(), root.path());
    for (const char* sub : { "Asset", "Music/Built-in", "Music/Custom", "SoundEffect", "Filter", "Font", "Voice",
             "BriefSteps", "Denoise" })
        EXPECT_TRUE(fs::is_directory(m.projectDir / sub)) << sub;
    EXPECT_TRUE(fs::is_directory(m.pageDir() / "Steps"));
    EXPECT_TRUE(
        std::regex_match(m.pageId, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));

    const Json brief = readJson(m.projectDir / "brief.json");
    EXPECT_EQ(brief.at("version"), 101);
    EXPECT_EQ(brief.at("latestPageLocalID"), m.pageId);
    const std::int64_t t = brief.at("createTimeMs");
    EXPECT_EQ(brief.at("lastModifiedTimeMs"), t);
    EXPECT_LE(std::stoll(m.projectDir.filename().string()), t);
    const std::string briefStep = "BriefSteps/" + std::to_string(t) + ".json";
    EXPECT_EQ(brief.at("briefSteps"), Json::array({ briefStep }));
    const Json steps = readJson(m.projectDir / briefStep);
    EXPECT_EQ(steps.at("pages").at(0).at("step"), "/" + m.pageId + "/Steps/" + std::to_string(t) + ".json");
    const Json meta = readJson(m.pageDir() / "meta.json");
    EXPECT_EQ(meta.at("steps"), Json::array({ "Steps/" + std::to_string(t) + ".json" }));
    EXPECT_EQ(meta.at("createTimeMs"), t);
    EXPECT_EQ(readJson(m.projectDir / "Config.json"), (Json { { "maxCountInZAxis", 5 } }));
    const Json step = readJson(m.pageDir() / "Steps" / (std::to_string(t) + ".json"));
    EXPECT_EQ(step.at("renderRatioWidth"), 1920);
    EXPECT_EQ(step.at("videoTracks").size(), 1u);
    EXPECT_EQ(step.at("subtitleTracks").size(), 1u);
    // Written text: 2-space indent, keys in ascending order.
    const std::string text = test::readFile(m.projectDir / "brief.json");
    EXPECT_EQ(text.rfind("{\n  \"briefSteps\"", 0), 0u) << text.substr(0, 40);
}

TEST_F(ProjectFolderTest, ProjectsCreatedInTheSameMillisecondGetTheirOwnFolders)
{
    // Creating projects back to back lands several in one millisecond; none may reuse (and so
    // overwrite) another's folder.
    std::set<fs::path> folders;
    std::set<std::string> pages;
    for (int i = 0; i < 12; ++i) {
        ProjectFileManager m;
        ASSERT_TRUE(m.createProject(root.path(), "P" + std::to_string(i), 1920, 1080));
        folders.insert(m.projectDir);
        pages.insert(m.pageId);
    }
    EXPECT_EQ(folders.size(), 12u);
    for (const fs::path& dir : folders) {
        ProjectFileManager reopened;
        EXPECT_TRUE(reopened.openProject(dir)) << dir;
        EXPECT_EQ(pages.count(reopened.pageId), 1u);
    }
}

TEST_F(ProjectFolderTest, OpenAndLoadGiveBackWhatWasCreated)
{
    const ProjectFileManager m = created();
    ProjectFileManager opened;
    opened.maxCountInZAxis = 0;
    ASSERT_TRUE(opened.openProject(m.projectDir));
    EXPECT_EQ(opened.pageId, m.pageId);
    EXPECT_EQ(opened.brief, m.brief);
    EXPECT_EQ(opened.pageMeta, m.pageMeta);
    EXPECT_EQ(opened.maxCountInZAxis, 5);
    const std::optional<PageState> page = opened.loadLatestState();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->renderRatioHeight, 1080);
    EXPECT_EQ(page->clientType, 5);
}

TEST_F(ProjectFolderTest, SaveWritesTheSameFilesAndKeepsBackups)
{
    ProjectFileManager m = created();
    const std::string stepName = m.pageMeta.steps.back();
    const std::string briefStepName = m.brief.briefSteps.back();
    PageState page = test::makeFullPage(genericUtf8(m.projectDir));
    page.version = 100;
    ASSERT_TRUE(m.saveLatestState(page, false));
    EXPECT_EQ(m.pageMeta.steps, std::vector<std::string> { stepName });
    EXPECT_EQ(m.brief.briefSteps, std::vector<std::string> { briefStepName });
    EXPECT_EQ(m.brief.clipCount, 3);
    EXPECT_EQ(m.brief.durationMs, page.mDurationMs);
    EXPECT_EQ(m.pageMeta.clipCount, 3);
    const fs::path stepFile = m.pageDir() / stepName;
    EXPECT_TRUE(fs::exists(backupPathFor(stepFile)));
    EXPECT_TRUE(fs::exists(backupPathFor(m.projectDir / "brief.json")));

    ProjectFileManager reopened;
    ASSERT_TRUE(reopened.openProject(m.projectDir));
    const std::optional<PageState> back = reopened.loadLatestState();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, page);
    EXPECT_NE(test::readFile(stepFile).find("kxTargetDirectory:///Asset/clip0.mp4"), std::string::npos);
    // The base directory is set only for the duration of the load and the save.
    EXPECT_EQ(currentPathBaseDir(), "");
}

TEST_F(ProjectFolderTest, KeepTimesLeavesModificationTimes)
{
    ProjectFileManager m = created();
    m.brief.lastModifiedTimeMs = 11;
    m.pageMeta.lastModifiedTimeMs = 12;
    PageState page;
    page.mDurationMs = 4242;
    const ProjectSaveJob job = m.buildSaveJob(page, true);
    EXPECT_EQ(job.brief.lastModifiedTimeMs, 11);
    EXPECT_EQ(job.pageMeta.lastModifiedTimeMs, 12);
    EXPECT_EQ(job.brief.durationMs, 4242);
    EXPECT_EQ(job.brief.clipCount, 0);
    const ProjectSaveJob touched = m.buildSaveJob(page, false);
    EXPECT_GT(touched.brief.lastModifiedTimeMs, 11);
}

TEST_F(ProjectFolderTest, SaveJobSkipsAnUnchangedStepFile)
{
    ProjectFileManager m = created();
    PageState page;
    page.mDurationMs = 5;
    const ProjectSaveJob job = m.buildSaveJob(page, false);
    std::optional<std::uint64_t> lastHash;
    test::LogCapture log;
    ASSERT_TRUE(writeSaveJob(job, &lastHash));
    ASSERT_TRUE(lastHash);
    const auto stepTime = fs::last_write_time(job.stepPath);
    fs::remove(job.metaPath);
    fs::remove(backupPathFor(job.stepPath));
    ASSERT_TRUE(writeSaveJob(job, &lastHash));
    EXPECT_EQ(log.count("Step unchanged, write skipped: '"), 1);
    EXPECT_EQ(log.count("Step saved: '"), 2);
    EXPECT_FALSE(fs::exists(backupPathFor(job.stepPath))); // the step was not rewritten
    EXPECT_EQ(fs::last_write_time(job.stepPath), stepTime);
    EXPECT_TRUE(fs::exists(job.metaPath)); // the other documents were
    ASSERT_TRUE(writeSaveJob(job, nullptr));
    EXPECT_TRUE(fs::exists(backupPathFor(job.stepPath)));
}

TEST_F(ProjectFolderTest, MainTrackTransitionsMoveToOutgoingFromVersion138)
{
    ProjectFileManager m = created();
    PageState page;
    page.version = 138;
    VideoTrack main;
    TransitionModel b, c;
    b.type = static_cast<TransitionType>(7);
    b.intervalUs = 100;
    c.type = static_cast<TransitionType>(8);
    c.intervalUs = 200;
    main.items.resize(3);
    main.items[1].transition = b;
    main.items[2].transition = c;
    page.videoTracks = { main };
    const ProjectSaveJob job = m.buildSaveJob(page, false);
    ASSERT_TRUE(writeSaveJob(job));
    const Json stored = readJson(job.stepPath).at("videoTracks").at(0).at("items");
    EXPECT_EQ(stored.at(0).at("transition").at("type"), 7);
    EXPECT_EQ(stored.at(1).at("transition").at("type"), 8);
    EXPECT_EQ(stored.at(2).at("transition").at("type"), 1000);
    EXPECT_EQ(job.pageState.videoTracks[0].items[1].transition, b); // the job is unchanged

    ProjectFileManager reopened;
    ASSERT_TRUE(reopened.openProject(m.projectDir));
    PageState loaded = *reopened.loadLatestState();
    loaded.shiftTransitionsToIncoming();
    EXPECT_EQ(loaded.videoTracks[0].items[1].transition, b);
    EXPECT_EQ(loaded.videoTracks[0].items[2].transition, c);
    EXPECT_EQ(loaded.videoTracks[0].items[0].transition, TransitionModel {});
}

TEST_F(ProjectFolderTest, DamagedDocumentsFallBackToTheirBackups)
{
    ProjectFileManager m = created();
    PageState first;
    first.mDurationMs = 1111;
    ASSERT_TRUE(m.saveLatestState(first, false));
    PageState second;
    second.mDurationMs = 2222;
    ASSERT_TRUE(m.saveLatestState(second, false));
    const fs::path stepFile = m.pageDir() / m.pageMeta.steps.back();

    // Truncated step: the backup holds the previous save.
    const std::string text = test::readFile(stepFile);
    test::writeFile(stepFile, text.substr(0, text.size() / 2));
    // Garbled brief: the backup is used, the damaged file is left as it is.
    test::writeFile(m.projectDir / "brief.json", "\x01\x02garbage");

    test::LogCapture log;
    ProjectFileManager reopened;
    ASSERT_TRUE(reopened.openProject(m.projectDir));
    const std::optional<PageState> loaded = reopened.loadLatestState();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->mDurationMs, 1111);
    EXPECT_EQ(log.count("unreadable, recovered from backup"), 2);
    EXPECT_EQ(test::readFile(m.projectDir / "brief.json"), "\x01\x02garbage");
    EXPECT_EQ(test::readFile(stepFile).size(), text.size() / 2);
}

TEST_F(ProjectFolderTest, ACrashBeforeTheReplaceLosesNothing)
{
    ProjectFileManager m = created();
    PageState saved;
    saved.mDurationMs = 777;
    ASSERT_TRUE(m.saveLatestState(saved, false));
    const fs::path stepFile = m.pageDir() / m.pageMeta.steps.back();
    // The process died after writing the temporary file of the next save and before the replace.
    PageState unsaved;
    unsaved.mDurationMs = 888;
    const std::string partial = Json(unsaved).dump(2);
    test::writeFile(temporaryPathFor(stepFile), partial.substr(0, partial.size() / 3));

    ProjectFileManager reopened;
    ASSERT_TRUE(reopened.openProject(m.projectDir));
    EXPECT_EQ(reopened.loadLatestState()->mDurationMs, 777);
    // The next save works beside the stale temporary file.
    ASSERT_TRUE(reopened.saveLatestState(unsaved, false));
    ProjectFileManager again;
    ASSERT_TRUE(again.openProject(m.projectDir));
    EXPECT_EQ(again.loadLatestState()->mDurationMs, 888);
}

TEST_F(ProjectFolderTest, ADamagedProjectIsReportedAndNotOverwritten)
{
    ProjectFileManager m = created();
    const fs::path stepFile = m.pageDir() / m.pageMeta.steps.back();
    fs::remove(backupPathFor(stepFile));
    const std::string wrongType = "{\"mDurationMs\": true}";
    test::writeFile(stepFile, wrongType);
    ProjectFileManager reopened;
    ASSERT_TRUE(reopened.openProject(m.projectDir));
    EXPECT_THROW(reopened.loadLatestState(), Json::type_error);
    EXPECT_EQ(currentPathBaseDir(), "");
    EXPECT_EQ(test::readFile(stepFile), wrongType);
    EXPECT_FALSE(fs::exists(backupPathFor(stepFile)));
}

TEST_F(ProjectFolderTest, OpenFailures)
{
    ProjectFileManager m = created();
    test::LogCapture log;
    ProjectFileManager none;
    EXPECT_FALSE(none.openProject(root / "missing"));
    EXPECT_TRUE(log.contains("Failed to read brief.json from '"));

    Json brief = readJson(m.projectDir / "brief.json");
    brief.erase("latestPageLocalID");
    writeJsonToFile(m.projectDir / "brief.json", brief);
    ProjectFileManager noPage;
    EXPECT_FALSE(noPage.openProject(m.projectDir));
    EXPECT_TRUE(log.contains("No page found in project '"));

    // A page id that climbs out of the project is refused before anything is read or written.
    brief["latestPageLocalID"] = "../../elsewhere";
    writeJsonToFile(m.projectDir / "brief.json", brief);
    ProjectFileManager unsafe;
    EXPECT_FALSE(unsafe.openProject(m.projectDir));

    brief["latestPageLocalID"] = m.pageId;
    writeJsonToFile(m.projectDir / "brief.json", brief);
    fs::remove(m.projectDir / "Config.json");
    ProjectFileManager noConfig;
    noConfig.maxCountInZAxis = 9;
    EXPECT_TRUE(noConfig.openProject(m.projectDir));
    EXPECT_EQ(noConfig.maxCountInZAxis, 9);
    test::writeFile(m.projectDir / "Config.json", "{\"maxCountInZAxis\": \"x\"}");
    EXPECT_TRUE(noConfig.openProject(m.projectDir));

    Json meta = readJson(m.pageDir() / "meta.json");
    meta["steps"] = Json::array();
    writeJsonToFile(m.pageDir() / "meta.json", meta);
    ProjectFileManager noSteps;
    ASSERT_TRUE(noSteps.openProject(m.projectDir));
    EXPECT_FALSE(noSteps.loadLatestState());
    EXPECT_TRUE(log.contains("No steps found in page meta"));
}

TEST_F(ProjectFolderTest, MissingPageDocumentsFailTheOpenOrTheLoad)
{
    ProjectFileManager m = created();
    const std::string stepName = m.pageMeta.steps.back();
    const std::string briefStepName = m.brief.briefSteps.back();

    // The first save after an open goes to the files the documents name, not to new ones.
    ProjectFileManager opened;
    ASSERT_TRUE(opened.openProject(m.projectDir));
    const ProjectSaveJob job = opened.buildSaveJob(PageState {}, false);
    EXPECT_EQ(job.stepPath, m.pageDir() / stepName);
    EXPECT_EQ(job.briefStepPath, m.projectDir / briefStepName);

    test::LogCapture log;
    const fs::path stepFile = m.pageDir() / stepName;
    fs::remove(stepFile);
    EXPECT_FALSE(opened.loadLatestState());
    EXPECT_EQ(log.count(spdlog::level::err, "Failed to read latest step: '" + pathToUtf8(stepFile) + "'"), 1);

    fs::remove(m.pageDir() / "meta.json");
    ProjectFileManager noMeta;
    EXPECT_FALSE(noMeta.openProject(m.projectDir));
    EXPECT_EQ(log.count(spdlog::level::err, "Failed to read meta.json for page '" + m.pageId + "'"), 1);
    EXPECT_FALSE(log.contains("Project opened"));
}

TEST_F(ProjectFolderTest, FailedStepWriteKeepsTheHashAndTheOtherDocuments)
{
    ProjectFileManager m = created();
    PageState first;
    first.mDurationMs = 1000;
    std::optional<std::uint64_t> lastHash;
    ASSERT_TRUE(writeSaveJob(m.buildSaveJob(first, false), &lastHash));
    ASSERT_TRUE(lastHash);
    const std::uint64_t written = *lastHash;
    const std::string metaText = test::readFile(m.pageDir() / "meta.json");

    PageState second;
    second.mDurationMs = 2000;
    ProjectSaveJob job = m.buildSaveJob(second, false);
    job.stepPath = m.projectDir / "no-such-folder" / "step.json";
    test::LogCapture log;
    EXPECT_FALSE(writeSaveJob(job, &lastHash));
    EXPECT_EQ(log.count(spdlog::level::err, "Failed to save step: '" + pathToUtf8(job.stepPath) + "'"), 1);
    EXPECT_FALSE(log.contains("Step saved"));
    ASSERT_TRUE(lastHash);
    EXPECT_EQ(*lastHash, written);
    EXPECT_EQ(currentPathBaseDir(), "");
    // Nothing after the step is written once the step has failed.
    EXPECT_EQ(test::readFile(m.pageDir() / "meta.json"), metaText);
}

TEST_F(ProjectFolderTest, StructureAndInitialDocumentFailures)
{
    test::writeFile(root / "blocker", "x");
    test::LogCapture log;
    ProjectFileManager blocked;
    EXPECT_FALSE(blocked.createProject(root / "blocker", "Trip", 1920, 1080));
    EXPECT_EQ(
        log.count(spdlog::level::err, "Failed to create directory: '" + pathToUtf8(blocked.projectDir) + "' ("), 1);
    EXPECT_EQ(log.count(spdlog::level::err,
                  "Failed to create project directory structure at '" + pathToUtf8(blocked.projectDir) + "'"),
        1);
    EXPECT_FALSE(log.contains("Project created"));

    // The initial documents are written in order and stop at the first failure: a folder in the
    // place of brief.json leaves Config.json unwritten.
    ProjectFileManager m;
    m.projectDir = root / "manual";
    m.pageId = generateUuidV4();
    ASSERT_TRUE(m.createDirectoryStructure());
    ASSERT_TRUE(m.createDirectoryStructure()); // existing folders count as created
    fs::create_directories(m.projectDir / "brief.json" / "occupied");
    EXPECT_FALSE(m.writeInitialFiles(1080, 1920));
    EXPECT_TRUE(fs::exists(m.pageDir() / "meta.json"));
    EXPECT_EQ(m.pageMeta.steps.size(), 1u);
    EXPECT_TRUE(fs::exists(m.pageDir() / m.pageMeta.steps.back()));
    EXPECT_FALSE(fs::exists(m.projectDir / "Config.json"));
}

TEST_F(ProjectFolderTest, StepNamesLeadingOutOfTheProjectAreNeverUsed)
{
    ProjectFileManager m = created();
    m.pageMeta.steps = { "../../../outside.json" };
    m.brief.briefSteps = { "/tmp/abs.json" };
    EXPECT_FALSE(m.loadLatestState());
    const ProjectSaveJob job = m.buildSaveJob(PageState {}, false);
    EXPECT_EQ(job.stepPath.parent_path(), m.pageDir() / "Steps");
    EXPECT_EQ(job.briefStepPath.parent_path(), m.projectDir / "BriefSteps");
}

TEST(ProjectFolders, FolderFunctionsAndSize)
{
    test::TempDir dir("kx-folders");
    EXPECT_EQ(projectAssetDir(dir.path()), dir.path() / "Asset");
    EXPECT_EQ(musicCustomDir(dir.path()), dir.path() / "Music" / "Custom");
    EXPECT_TRUE(fs::is_directory(projectThumbDir(dir.path())));
    EXPECT_TRUE(fs::is_directory(projectProxyDir(dir.path())));
    EXPECT_TRUE(fs::is_directory(projectReversedDir(dir.path())));
    test::writeFile(dir / "a.bin", std::string(100, 'a'));
    test::writeFile(dir / "Thumb/b.bin", std::string(23, 'b'));
    fs::create_symlink(dir / "a.bin", dir / "link.bin");
    fs::create_directory_symlink(dir / "Thumb", dir / "thumb-link");
    EXPECT_EQ(directorySize(dir.path()), 223u);
    EXPECT_THROW(directorySize(dir / "missing"), fs::filesystem_error);
    test::writeFile(dir / "blocker", "x");
    EXPECT_THROW(projectThumbDir(dir / "blocker"), fs::filesystem_error);

    const std::string copy = importAssetIntoProject(dir.path(), dir / "a.bin");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(fs::path(copy).parent_path(), dir.path() / "Asset");
}

TEST(ProjectFolders, SafeDocumentPaths)
{
    EXPECT_TRUE(isSafeRelativeDocumentPath("Steps/1.json"));
    for (const char* bad : { "", "../x", "Steps/../../x", "/abs", "\\abs", "C:/x", "a\\..\\b" })
        EXPECT_FALSE(isSafeRelativeDocumentPath(bad)) << bad;
}

TEST(Uuid, FormatAndUniqueness)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = generateUuidV4();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

} // namespace
} // namespace kx

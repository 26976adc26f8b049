// The project object with its folder: create, open, edit, save, reopen; auto-save jobs; close;
// the page normalisations of open; damaged folders.
#include "project/project/LogLines.h"
#include "project/project/ProjectFixture.h"
#include "support/TempDir.h"

#include "project/project/Project.h"
#include "project/storage/ProjectSaveJob.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), dir).generic_string()] = readFile(entry.path());
        }
    }
    return files;
}

fs::path stepFile(const Project& p)
{
    return p.directory() / p.currentPageFolderName() / p.fileManager().pageMeta.steps.back();
}

class FolderTest : public ::testing::Test {
protected:
    TempDir root { "kx-projectobj" };
    Project project;
    QSignalSpy opened { &project, &Project::opened };
    QSignalSpy closed { &project, &Project::closed };
    QSignalSpy saved { &project, &Project::saved };
    QSignalSpy changes { &project, &Project::stateChanged };
    LogLines log;

    fs::path createProject()
    {
        EXPECT_TRUE(project.create(root.path(), "Holiday", 1920, 1080));
        return project.directory();
    }
    void clearSpies()
    {
        opened.clear();
        closed.clear();
        saved.clear();
        changes.clear();
    }
};

TEST_F(FolderTest, CreateOpensANewProjectWithIdentifiedTracks)
{
    const std::int64_t rev = project.revision();
    const fs::path dir = createProject();
    EXPECT_EQ(dir.parent_path(), root.path());
    EXPECT_TRUE(project.isOpen());
    EXPECT_FALSE(project.isDirty());
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_GT(project.revision(), rev);
    const PageState& page = project.currentState();
    EXPECT_EQ(page.renderRatioWidth, 1920);
    EXPECT_EQ(page.renderRatioHeight, 1080);
    ASSERT_EQ(page.videoTracks.size(), 1u);
    ASSERT_EQ(page.audioTracks.size(), 1u);
    ASSERT_EQ(page.subtitleTracks.size(), 1u);
    EXPECT_FALSE(page.videoTracks[0].uuid.empty());
    EXPECT_FALSE(page.audioTracks[0].uuid.empty());
    EXPECT_FALSE(page.subtitleTracks[0].uuid.empty());
    EXPECT_EQ(project.currentPageId(), project.brief().latestPageLocalID);
    EXPECT_TRUE(fs::is_directory(dir / project.currentPageFolderName() / "Steps"));
}

TEST_F(FolderTest, CreateFailureLeavesTheProjectClosed)
{
    writeFile(root / "file", "not a folder");
    EXPECT_FALSE(project.create(root / "file", "X", 1080, 1080));
    EXPECT_FALSE(project.isOpen());
    EXPECT_TRUE(project.directory().empty());
    EXPECT_EQ(opened.count(), 0);
    EXPECT_TRUE(log.contains("Failed to create project directory structure at"));
}

// A page with something of every kind, main-track transitions included.
void fillPage(Project& p)
{
    PageState& page = p.currentState();
    page.version = 140;
    auto& main = page.videoTracks[0].items;
    main = { videoSlice("m0", 0, 2 * kSec), videoSlice("m1", 2 * kSec, 3 * kSec), photoSlice("m2", 5 * kSec, kSec) };
    main[1].transition = TransitionModel { TransitionType(3), 500000, "", 0, 0, 1.0f };
    main[2].transition = TransitionModel { TransitionType(1), 400000, "", 0, 0, 1.0f };
    main[1].mSpeed = 1.0;
    main[1].volume = 0.5;
    page.audioTracks[0].items = { musicItem("mu", kSec, 3 * kSec) };
    page.subtitleTracks[0].items = { textItem("t", 0, kSec) };
    page.headTransition.type = TransitionType(1);
    page.headTransition.intervalUs = 300000;
    p.recalculateDuration();
    p.markModified();
}

TEST_F(FolderTest, OpenEditSaveReopenGivesTheSamePage)
{
    const fs::path dir = createProject();
    fillPage(project);
    ASSERT_TRUE(project.setSliceOpacity("m0", 0.5));
    ASSERT_TRUE(project.setSubtitleContent("t", "hello"));
    ASSERT_TRUE(project.setCanvasSize(1080, 1920));
    project.recalculateDuration();
    project.coverModel.type = CoverType::Timeline;
    project.coverModel.timestampUs = 1500000;
    clearSpies();

    ASSERT_TRUE(project.save(false));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(project.isDirty());
    const PageState edited = project.currentState();

    // Version 140 stores each main-track transition on the slice it leaves.
    const nlohmann::json step = nlohmann::json::parse(readFile(stepFile(project)));
    const auto& stored = step.at("videoTracks").at(0).at("items");
    EXPECT_EQ(stored.at(0).at("transition").at("type"), 3);
    EXPECT_EQ(stored.at(1).at("transition").at("type"), 1);

    Project reopened;
    QSignalSpy reopenedSignal(&reopened, &Project::opened);
    ASSERT_TRUE(reopened.open(dir));
    EXPECT_EQ(reopenedSignal.count(), 1);
    EXPECT_EQ(reopened.currentState(), edited);
    EXPECT_EQ(reopened.currentState().mFrameType, 2004);
    EXPECT_EQ(reopened.coverModel, project.coverModel);
    EXPECT_FALSE(reopened.isDirty());
}

TEST_F(FolderTest, SaveWritesOnlyWhatChanged)
{
    EXPECT_FALSE(project.save(false)); // nothing open
    const fs::path dir = createProject();
    const auto before = snapshot(dir);
    EXPECT_TRUE(project.save(false)); // clean: nothing written
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(snapshot(dir), before);

    const std::int64_t modified = project.brief().lastModifiedTimeMs;
    project.addVideoTrack();
    ASSERT_TRUE(project.save(true)); // a repair save keeps the modification time
    EXPECT_EQ(project.brief().lastModifiedTimeMs, modified);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_NE(snapshot(dir), before);
}

TEST_F(FolderTest, SaveFailureKeepsTheProjectDirty)
{
    const fs::path dir = createProject();
    const fs::path steps = dir / project.currentPageFolderName() / "Steps";
    fs::remove_all(steps);
    writeFile(steps, "a file where the step folder was");
    project.addVideoTrack();
    clearSpies();
    EXPECT_FALSE(project.save(false));
    EXPECT_TRUE(log.contains("Failed to save project step", spdlog::level::err));
    EXPECT_TRUE(project.isDirty());
    EXPECT_EQ(saved.count(), 0);

    // Closing still closes, and reports the lost save.
    EXPECT_FALSE(project.close());
    EXPECT_FALSE(project.isOpen());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(FolderTest, CloseSavesPendingEditsThenEmptiesThePage)
{
    EXPECT_TRUE(project.close()); // nothing open: nothing to do
    EXPECT_EQ(closed.count(), 0);

    const fs::path dir = createProject();
    fillPage(project);
    const PageState edited = project.currentState();
    const std::int64_t rev = project.revision();
    clearSpies();
    ASSERT_TRUE(project.close());
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(project.isOpen());
    EXPECT_FALSE(project.isDirty());
    EXPECT_GT(project.revision(), rev);
    EXPECT_EQ(project.currentState(), PageState {});
    EXPECT_TRUE(project.directory().empty());

    ASSERT_TRUE(project.open(dir));
    EXPECT_EQ(project.currentState(), edited);
}

TEST_F(FolderTest, AutoSaveJobsFollowTheRevision)
{
    EXPECT_FALSE(project.prepareAutoSaveJob().has_value()); // nothing open
    const fs::path dir = createProject();
    EXPECT_FALSE(project.prepareAutoSaveJob().has_value()); // nothing changed

    fillPage(project);
    auto job = project.prepareAutoSaveJob();
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->second, project.revision());
    EXPECT_EQ(job->first.pageState, project.currentState());
    EXPECT_EQ(job->first.projectDir, dir);

    // The worker writes the job; an edit made meanwhile keeps the project dirty.
    std::optional<std::uint64_t> lastHash;
    ASSERT_TRUE(writeSaveJob(job->first, &lastHash));
    ASSERT_TRUE(project.setSliceOpacity("m0", 0.2));
    clearSpies();
    project.markSavedAtRevision(job->second);
    EXPECT_TRUE(project.isDirty());
    EXPECT_EQ(saved.count(), 0);

    auto next = project.prepareAutoSaveJob();
    ASSERT_TRUE(next.has_value());
    ASSERT_TRUE(writeSaveJob(next->first, &lastHash));
    project.markSavedAtRevision(next->second);
    EXPECT_FALSE(project.isDirty());
    EXPECT_EQ(saved.count(), 1);
    // Nothing changed since: no further job.
    EXPECT_FALSE(project.prepareAutoSaveJob().has_value());

    Project reopened;
    ASSERT_TRUE(reopened.open(dir));
    EXPECT_EQ(reopened.currentState(), project.currentState());
}

TEST_F(FolderTest, OpenNormalisesTheLoadedPage)
{
    const fs::path dir = createProject();
    PageState& page = project.currentState();
    page.version = 100; // older placement: transitions stored as they are in memory
    page.videoTracks[0].uuid.clear();
    page.audioTracks.clear();
    page.videoTracks.push_back(VideoTrack {}); // an overlay without identity
    page.videoTracks[0].items = { videoSlice("m0", 0, 2 * kSec), videoSlice("m1", 2 * kSec, 300000) };
    page.videoTracks[0].items[0].transition = TransitionModel { TransitionType(1), 500000, "", 0, 0, 1.0f };
    page.videoTracks[0].items[1].transition = TransitionModel { TransitionType(1), 900000, "", 0, 0, 1.0f };
    project.markModified();
    ASSERT_TRUE(project.close());

    ASSERT_TRUE(project.open(dir));
    const PageState& loaded = project.currentState();
    ASSERT_EQ(loaded.videoTracks.size(), 2u);
    ASSERT_EQ(loaded.audioTracks.size(), 1u);
    EXPECT_FALSE(loaded.videoTracks[0].uuid.empty());
    EXPECT_FALSE(loaded.videoTracks[1].uuid.empty());
    EXPECT_FALSE(loaded.audioTracks[0].uuid.empty());
    EXPECT_NE(loaded.videoTracks[0].uuid, loaded.videoTracks[1].uuid);
    const auto& main = loaded.videoTracks[0].items;
    EXPECT_EQ(main[0].transition, TransitionModel {}); // nothing leads into the first slice
    EXPECT_EQ(main[1].transition.intervalUs, 300000); // fitted to the 0.3 s slice
    EXPECT_EQ(loaded.mDurationMs, 2300);
    EXPECT_FALSE(project.isDirty());
}

// Damage done to a saved project folder, each leaving it unreadable.
struct Damage {
    const char* name;
    std::function<void(const fs::path& dir, const Project& p)> apply;
};

void overwriteWithBackup(const fs::path& file, const std::string& bytes)
{
    writeFile(file, bytes);
    writeFile(fs::path(file.string() + ".kxBackupLocal"), bytes);
}

const Damage kDamages[] = {
    { "BriefNotJson",
        [](const fs::path& dir, const Project&) { overwriteWithBackup(dir / "brief.json", "{ broken"); } },
    { "BriefWrongType",
        [](const fs::path& dir, const Project&) {
            overwriteWithBackup(dir / "brief.json", R"({"latestPageLocalID": 5})");
        } },
    { "PageIdLeavesTheFolder",
        [](const fs::path& dir, const Project&) {
            overwriteWithBackup(dir / "brief.json", R"({"latestPageLocalID": "../elsewhere"})");
        } },
    { "MetaWithoutSteps",
        [](const fs::path& dir, const Project& p) {
            overwriteWithBackup(dir / p.currentPageFolderName() / "meta.json", R"({"steps": []})");
        } },
    { "StepWrongType",
        [](const fs::path&, const Project& p) { overwriteWithBackup(stepFile(p), R"({"videoTracks": 5})"); } },
    { "StepTruncated",
        [](const fs::path&, const Project& p) {
            const std::string text = readFile(stepFile(p));
            overwriteWithBackup(stepFile(p), text.substr(0, text.size() / 2));
        } },
    { "StepMissing",
        [](const fs::path&, const Project& p) {
            fs::remove(stepFile(p));
            fs::remove(fs::path(stepFile(p).string() + ".kxBackupLocal"));
        } },
};

class DamagedFolderTest : public FolderTest, public ::testing::WithParamInterface<Damage> { };

TEST_P(DamagedFolderTest, OpenFailsCleanlyAndTouchesNothing)
{
    const fs::path dir = createProject();
    fillPage(project);
    ASSERT_TRUE(project.save(false));
    GetParam().apply(dir, project);

    // Another project is open and has unsaved edits: it is saved and closed first.
    Project other;
    const fs::path otherRoot = root / "other";
    fs::create_directories(otherRoot);
    ASSERT_TRUE(other.create(otherRoot, "Other", 1080, 1080));
    const fs::path otherDir = other.directory();
    other.addVideoTrack();
    QSignalSpy otherClosed(&other, &Project::closed);
    QSignalSpy otherOpened(&other, &Project::opened);

    const auto before = snapshot(dir);
    log.clear();
    EXPECT_FALSE(other.open(dir));
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_TRUE(log.contains("Failed to load state from project '", spdlog::level::err)) << log.dump();
    EXPECT_FALSE(other.isOpen());
    EXPECT_FALSE(other.isDirty());
    EXPECT_TRUE(other.directory().empty());
    EXPECT_EQ(other.currentState(), PageState {});
    EXPECT_EQ(otherClosed.count(), 1);
    EXPECT_EQ(otherOpened.count(), 0);

    Project check;
    ASSERT_TRUE(check.open(otherDir));
    EXPECT_EQ(check.currentState().videoTracks.size(), 2u); // the pending edit was saved
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFolderTest, ::testing::ValuesIn(kDamages),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderTest, MissingFolderFailsToOpen)
{
    EXPECT_FALSE(project.open(root / "nothing-here"));
    EXPECT_FALSE(fs::exists(root / "nothing-here"));
    EXPECT_FALSE(project.isOpen());
}

TEST_F(FolderTest, PageSettingsNeedAnOpenProject)
{
    EXPECT_FALSE(project.setCanvasSize(1920, 1080));
    EXPECT_FALSE(project.setMainVideoEmbeddedAudioMuted(true));
    project.setTimelineZoomPxPerMs(0.5);
    EXPECT_FALSE(project.setHeadTransition(TransitionModel { TransitionType(1), 300000, "", 0, 0, 1.0f }));
    EXPECT_TRUE(project.importAsset(root / "x.png").empty());
    EXPECT_EQ(changes.count(), 0);

    createProject();
    clearSpies();
    EXPECT_FALSE(project.setCanvasSize(0, 1080));
    EXPECT_TRUE(project.setCanvasSize(1920, 1080)); // create's size; the frame type becomes 16:9
    EXPECT_EQ(project.currentState().mFrameType, 2001);
    EXPECT_TRUE(project.setCanvasSize(1920, 1080)); // nothing left to change
    EXPECT_EQ(changes.count(), 1);
    changes.clear();
    EXPECT_TRUE(project.setCanvasSize(1080, 1350));
    EXPECT_EQ(project.currentState().mFrameType, 2011);
    EXPECT_TRUE(project.setCanvasSize(1080, 1350, 2999));
    EXPECT_EQ(project.currentState().mFrameType, 2999);
    EXPECT_EQ(changes.count(), 2);

    EXPECT_TRUE(project.setMainVideoEmbeddedAudioMuted(true));
    EXPECT_TRUE(project.setMainVideoEmbeddedAudioMuted(true));
    EXPECT_EQ(changes.count(), 3);

    project.setTimelineZoomPxPerMs(0.5);
    project.setTimelineZoomPxPerMs(0.5);
    EXPECT_EQ(changes.count(), 4);
    project.setTimelineZoomPxPerMs(std::nan(""));
    project.setTimelineZoomPxPerMs(std::nan("")); // a NaN never equals the stored value
    EXPECT_EQ(changes.count(), 6);

    const TransitionModel head { TransitionType(1), 300000, "", 0, 0, 1.0f };
    EXPECT_TRUE(project.setHeadTransition(head));
    EXPECT_FALSE(project.setHeadTransition(TransitionModel { TransitionType(1), 300000, "", 7, 0, 0.5f }));
    EXPECT_EQ(project.currentState().headTransition, head);
    EXPECT_TRUE(project.setTailTransition(head));
    EXPECT_EQ(changes.count(), 8);

    const fs::path source = root / "clip.png";
    writeFile(source, "png bytes");
    const std::string copy = project.importAsset(source);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(fs::path(copy).parent_path(), project.directory() / "Asset");
    EXPECT_EQ(readFile(copy), "png bytes");
}

} // namespace
} // namespace kx::test

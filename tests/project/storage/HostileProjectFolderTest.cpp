// Project folders handed to us by someone else: documents nested absurdly deep or holding numbers
// out of range, FIFOs under document names, and page folders that are links to elsewhere.
#include "support/TempDir.h"

#include "project/storage/ProjectFileManager.h"
#include "utils/json/JsonFile.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kx {
namespace {

namespace fs = std::filesystem;

class HostileProjectFolderTest : public ::testing::Test {
protected:
    test::TempDir root { "kx-hostile" };

    // A project with two saves, so every step has an intact backup.
    ProjectFileManager savedTwice()
    {
        ProjectFileManager m;
        EXPECT_TRUE(m.createProject(root.path(), "Hostile", 1920, 1080));
        PageState first;
        first.mDurationMs = 1111;
        EXPECT_TRUE(m.saveLatestState(first, false));
        PageState second;
        second.mDurationMs = 2222;
        EXPECT_TRUE(m.saveLatestState(second, false));
        return m;
    }
};

std::string deepArray(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST_F(HostileProjectFolderTest, DamagedStepFallsBackToTheBackup)
{
    const struct {
        const char* name;
        std::string step;
    } cases[] = {
        // A subtitle's opaque member 100,000 levels deep overflowed the stack when it was kept.
        { "deep opaque member",
            R"({"mDurationMs": 3333, "subtitleTracks": [{"items": [{"opaqueIosFrameMask": )" + deepArray(100000)
                + "}]}]}" },
        // Threw out_of_range past the file layer, so the backup was never tried.
        { "number out of range", R"({"mDurationMs": 1e400})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFileManager m = savedTwice();
        test::writeFile(m.pageDir() / m.pageMeta.steps.back(), c.step);
        ProjectFileManager reopened;
        ASSERT_TRUE(reopened.openProject(m.projectDir));
        const std::optional<PageState> loaded = reopened.loadLatestState();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->mDurationMs, 1111);
    }
}

#ifndef _WIN32
TEST_F(HostileProjectFolderTest, FifoDocumentsFailTheOpenWithoutBlocking)
{
    for (const char* document : { "brief.json", "page/meta.json" }) {
        SCOPED_TRACE(document);
        ProjectFileManager m;
        ASSERT_TRUE(m.createProject(root.path(), "Fifo", 640, 360));
        fs::path target
            = std::string(document) == "brief.json" ? m.projectDir / "brief.json" : m.pageDir() / "meta.json";
        fs::remove(target);
        ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
        ProjectFileManager reopened;
        EXPECT_FALSE(reopened.openProject(m.projectDir));
    }
}

TEST_F(HostileProjectFolderTest, SaveNeverWritesThroughALinkedFolder)
{
    test::TempDir outside { "kx-outside" };
    for (const char* linked : { "page", "Steps", "BriefSteps" }) {
        SCOPED_TRACE(linked);
        ProjectFileManager m;
        ASSERT_TRUE(m.createProject(root.path(), "Linked", 640, 360));
        const fs::path folder = std::string(linked) == "page" ? m.pageDir()
            : std::string(linked) == "Steps"                  ? m.pageDir() / "Steps"
                                                              : m.projectDir / "BriefSteps";
        const fs::path elsewhere = outside / linked;
        fs::create_directories(elsewhere);
        for (const auto& entry : fs::directory_iterator(folder))
            fs::copy(entry.path(), elsewhere / entry.path().filename(), fs::copy_options::recursive);
        fs::remove_all(folder);
        fs::create_directory_symlink(elsewhere, folder);
        std::size_t filesBefore = 0;
        for (const auto& e : fs::recursive_directory_iterator(elsewhere))
            filesBefore += e.is_regular_file() ? 1 : 0;

        PageState page;
        page.mDurationMs = 4444;
        EXPECT_FALSE(m.saveLatestState(page, false));
        std::size_t filesAfter = 0;
        for (const auto& e : fs::recursive_directory_iterator(elsewhere))
            filesAfter += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(filesAfter, filesBefore) << "a save wrote into the linked folder";
    }
}
#endif

} // namespace
} // namespace kx

#include "utils/files/RemoveFileWithRetry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <stdexcept>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;
using namespace std::chrono_literals;

TEST(RemoveFileWithRetry, RealFiles)
{
    TempDir dir("kx-remove");
    EXPECT_TRUE(removeFileWithRetry(dir / "never-existed.mp4"));

    writeFile(dir / "clip.mp4", "data");
    const int fd = ::open((dir / "clip.mp4").c_str(), O_RDONLY); // a reader holding it open
    EXPECT_TRUE(removeFileWithRetry(dir / "clip.mp4"));
    EXPECT_FALSE(fs::exists(dir / "clip.mp4"));
    ::close(fd);

    fs::create_directories(dir / "folder");
    EXPECT_FALSE(removeFileWithRetry(dir / "folder"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

// A simulated file system in which removals fail a given number of times.
struct FakeFs {
    std::set<fs::path> files;
    int removeFailuresLeft = 0;
    bool renameFails = false;
    bool asideRemovalFails = false;
    int removeCalls = 0;
    std::vector<fs::path> renamedTo;
    std::vector<long> sleeps;

    FileRemovalOps ops()
    {
        FileRemovalOps o;
        o.exists = [this](const fs::path& p, std::error_code& ec) {
            ec.clear();
            return files.count(p) > 0;
        };
        o.remove = [this](const fs::path& p, std::error_code& ec) {
            ++removeCalls;
            const bool isAside = p.filename().string().rfind(".deleting_", 0) == 0;
            if ((isAside && asideRemovalFails) || (!isAside && removeFailuresLeft > 0)) {
                if (!isAside)
                    --removeFailuresLeft;
                ec = std::make_error_code(std::errc::device_or_resource_busy);
                return;
            }
            files.erase(p);
        };
        o.rename = [this](const fs::path& from, const fs::path& to, std::error_code& ec) {
            if (renameFails) {
                ec = std::make_error_code(std::errc::permission_denied);
                return;
            }
            files.erase(from);
            files.insert(to);
            renamedTo.push_back(to);
        };
        o.sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(static_cast<long>(d.count())); };
        return o;
    }
};

const fs::path kPath = "/library/media/clip.mp4";

TEST(RemoveFileWithRetry, FileThatSurvivesRemovalIsRenamedAside)
{
    FakeFs fake;
    fake.files = { kPath };
    fake.removeFailuresLeft = 1;
    EXPECT_TRUE(removeFileWithRetry(kPath, fake.ops()));
    ASSERT_EQ(fake.renamedTo.size(), 1u);
    const fs::path aside = fake.renamedTo[0];
    EXPECT_EQ(aside.parent_path(), kPath.parent_path());
    EXPECT_TRUE(std::regex_match(aside.filename().string(), std::regex(R"(\.deleting_\d{13}_\d+\.mp4)"))) << aside;
    EXPECT_TRUE(fake.files.empty());
    EXPECT_TRUE(fake.sleeps.empty());
}

TEST(RemoveFileWithRetry, ResidueOfTheRenamedFileStillCountsAsRemoved)
{
    FakeFs fake;
    fake.files = { kPath };
    fake.removeFailuresLeft = 1;
    fake.asideRemovalFails = true;
    EXPECT_TRUE(removeFileWithRetry(kPath, fake.ops()));
    EXPECT_EQ(fake.files.count(kPath), 0u);
    EXPECT_EQ(fake.files.size(), 1u); // the renamed residue

    // Every rename picks a new name.
    FakeFs second;
    second.files = { kPath };
    second.removeFailuresLeft = 1;
    second.asideRemovalFails = true;
    EXPECT_TRUE(removeFileWithRetry(kPath, second.ops()));
    EXPECT_NE(second.renamedTo.at(0), fake.renamedTo.at(0));
}

TEST(RemoveFileWithRetry, RetriesWithGrowingWaitsWhenRenameFails)
{
    FakeFs fake;
    fake.files = { kPath };
    fake.renameFails = true;
    fake.removeFailuresLeft = 3; // the first removal and two retries fail
    EXPECT_TRUE(removeFileWithRetry(kPath, fake.ops()));
    EXPECT_EQ(fake.sleeps, (std::vector<long> { 75, 150 }));
    EXPECT_TRUE(fake.files.empty());
}

TEST(RemoveFileWithRetry, GivesUpAfterEightAttempts)
{
    FakeFs fake;
    fake.files = { kPath };
    fake.renameFails = true;
    fake.removeFailuresLeft = 1000;
    EXPECT_FALSE(removeFileWithRetry(kPath, fake.ops()));
    EXPECT_EQ(fake.removeCalls, 1 + 8);
    EXPECT_EQ(fake.sleeps, (std::vector<long> { 75, 150, 300, 600, 1000, 1000, 1000 }));
    EXPECT_EQ(fake.files.count(kPath), 1u);
}

TEST(RemoveFileWithRetry, ThrowingOperationIsContained)
{
    FakeFs fake;
    fake.files = { kPath };
    FileRemovalOps ops = fake.ops();
    ops.remove = [](const fs::path&, std::error_code&) { throw std::runtime_error("boom"); };
    EXPECT_FALSE(removeFileWithRetry(kPath, ops));
}

} // namespace
} // namespace kx

#include "LifecycleFixture.h"

#include "project/storage/ProjectFolders.h"
#include "support/MediaFixtures.h"
#include "utils/json/JsonFile.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>

#include <cstdlib>
#include <fstream>
#include <map>

namespace kx::test {
namespace {

class RepairsTest : public LifecycleTest {
protected:
    static std::int64_t briefModifiedMs(const std::filesystem::path& folder)
    {
        const auto j = readJsonFromFile(folder / "brief.json");
        return j ? j->value("lastModifiedTimeMs", std::int64_t { -1 }) : -1;
    }
    // Every file below the folder with a hash of its content.
    static std::map<QString, QByteArray> snapshotFolder(const std::filesystem::path& folder)
    {
        std::map<QString, QByteArray> out;
        QDirIterator it(toQString(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                out[it.filePath()] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
        }
        return out;
    }
    const VideoSlice* slice(const std::string& uuid) { return session->findSlice(uuid); }
};

TEST_F(RepairsTest, AProjectWithoutStaleStateIsNotWritten)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) { b.main({ kSecond }); });
    const auto before = snapshotFolder(folder);
    life->openProject(toQString(folder));
    ASSERT_TRUE(session->hasProject());
    EXPECT_FALSE(project().isDirty());
    EXPECT_EQ(snapshotFolder(folder), before);
}

TEST_F(RepairsTest, StagingFilterPathsAreHealed)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) {
        b.main({ kSecond, kSecond });
        FilterState staged;
        staged.type = static_cast<std::int32_t>(FilterType::LutFile);
        staged.path = "/tmp/x/.import_staging_42ab/Filters/lut/warm.cube";
        b.page().videoTracks[0].items[0].filter = staged;
        FilterState other = staged;
        other.path = "/tmp/Filters/old/.import_staging_9/warm.cube"; // "/Filters/" only before it
        b.page().videoTracks[0].items[1].filter = other;
    });
    const std::int64_t modified = briefModifiedMs(folder);
    life->openProject(toQString(folder));
    ASSERT_TRUE(session->hasProject());
    const std::string base = toQString(project().directory()).toStdString();
    EXPECT_EQ(slice("m0")->filter->path, base + "/Filters/lut/warm.cube");
    EXPECT_EQ(slice("m1")->filter->path, "/tmp/Filters/old/.import_staging_9/warm.cube");
    EXPECT_FALSE(project().isDirty());
    EXPECT_EQ(briefModifiedMs(folder), modified);
}

TEST_F(RepairsTest, MediaOutsideTheAssetFolderIsCopiedAndItsFactsBackFilled)
{
    ClipSpec phone;
    phone.rotation = 90;
    phone.gop = 10;
    const std::filesystem::path clip = makeClip(phone);
    const std::string missing = (dir / "gone.mp4").string();
    const auto folder = makeProjectOnDisk([&](ProjectBuilder& b) {
        VideoSlice s = makeVideoSlice("phone", 0, kSecond);
        s.mediaInfo.imagePath = clip.string();
        s.mediaInfo.hasAudio = false;
        s.mediaInfo.fps = 0;
        s.mediaInfo.gopUs = 0;
        b.mainSlice(s);
        VideoSlice g = makeVideoSlice("gone", kSecond, kSecond);
        g.mediaInfo.imagePath = missing;
        g.mediaInfo.hasAudio = false;
        b.mainSlice(g);
    });
    const std::int64_t modified = briefModifiedMs(folder);
    life->openProject(toQString(folder));
    ASSERT_TRUE(session->hasProject());

    const VideoSlice* p = slice("phone");
    const std::string assetDir = toQString(projectAssetDir(project().directory())).toStdString();
    EXPECT_EQ(p->mediaInfo.imagePath.rfind(assetDir, 0), 0u) << p->mediaInfo.imagePath;
    EXPECT_TRUE(std::filesystem::exists(utf8ToPath(p->mediaInfo.imagePath)));
    EXPECT_EQ(std::abs(p->rotation), 1);
    EXPECT_TRUE(p->mediaInfo.hasAudio);
    EXPECT_NEAR(p->mediaInfo.fps, 25.0, 0.01);
    EXPECT_GT(p->mediaInfo.gopUs, 0);
    EXPECT_EQ(slice("gone")->mediaInfo.imagePath, missing); // nothing to copy
    EXPECT_FALSE(project().isDirty());
    EXPECT_EQ(briefModifiedMs(folder), modified);

    // The repairs were written: the next open finds nothing to do.
    life->closeProject();
    const auto before = snapshotFolder(folder);
    life->openProject(toQString(folder));
    EXPECT_EQ(snapshotFolder(folder), before);
}

TEST_F(RepairsTest, AGifShownLongerThanItPlaysIsClamped)
{
    ClipSpec gif;
    gif.videoCodec = "gif";
    gif.container = "gif";
    gif.audio = false;
    gif.pixelFormat = "rgb8";
    const std::filesystem::path made = makeClip(gif);
    const std::filesystem::path upper = dir / "ANIM.GIF";
    std::filesystem::copy_file(made, upper);
    const auto folder = makeProjectOnDisk([&](ProjectBuilder& b) {
        VideoSlice s = makeVideoSlice("gif", 0, 5 * kSecond);
        s.mediaInfo.imagePath = upper.string();
        s.mediaInfo.durationUs = 0;
        b.mainSlice(s);
    });
    life->openProject(toQString(folder));
    ASSERT_TRUE(session->hasProject());
    const VideoSlice* s = slice("gif");
    EXPECT_NEAR(static_cast<double>(s->mediaInfo.durationUs), 1e6, 1e5);
    EXPECT_EQ(s->displayDurationUs, s->mediaInfo.durationUs);
    EXPECT_EQ(s->durationUsWithSpeed, s->mediaInfo.durationUs);
}

TEST_F(RepairsTest, ADamagedStepIsRefusedAndNothingOnDiskChanges)
{
    const auto folder = makeProjectOnDisk([](ProjectBuilder& b) { b.main({ kSecond }); });
    // Damage every step file (and its backup) of the page.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().parent_path().filename() == "Steps")
            std::ofstream(e.path(), std::ios::trunc) << "{ \"videoTracks\": [ { \"items\": 7 ";
    const auto before = snapshotFolder(folder);
    life->openProject(toQString(folder));
    EXPECT_FALSE(session->hasProject());
    EXPECT_EQ(snapshotFolder(folder), before);
}

} // namespace
} // namespace kx::test

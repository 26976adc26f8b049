// Copying a clip's media between projects.
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "project/storage/ClipAssetMigration.h"
#include "project/storage/ProjectFolders.h"
#include "project/storage/Serialization.h"
#include "utils/json/ProjectPaths.h"

#include <QString>
#include <gtest/gtest.h>

namespace kx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class MigrationTest : public ::testing::Test {
protected:
    test::TempDir source { "kx-src" };
    test::TempDir dest { "kx-dst" };
    test::TempDir outside { "kx-out" };
    std::string src() const { return genericUtf8(source.path()); }
    std::string dst() const { return genericUtf8(dest.path()); }
};

TEST_F(MigrationTest, SliceMediaFollowsTheClip)
{
    test::writeFile(source / "Asset/a.mp4", "VIDEO");
    test::writeFile(source / "Asset/cut.png", "CUT");
    test::writeFile(outside / "far.mp4", "FAR");
    VideoSlice s;
    s.uuid = "s";
    s.mediaInfo.imagePath = src() + "/Asset/a.mp4";
    s.mediaInfo.imagePreviewPath = genericUtf8(outside / "far.mp4");
    s.photoCutout = PhotoCutoutState { "", src() + "/Asset/cut.png", false };
    s.backgroundModel.imagePath = src() + "/Asset/a.mp4"; // the same asset twice
    test::LogCapture log;
    const std::optional<VideoSlice> moved = migrateClipToProject(s, source.path(), dest.path());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->mediaInfo.imagePath, dst() + "/Asset/a.mp4");
    EXPECT_EQ(moved->backgroundModel.imagePath, dst() + "/Asset/a.mp4");
    EXPECT_EQ(moved->photoCutout->imagePath, dst() + "/Asset/cut.png");
    EXPECT_EQ(moved->mediaInfo.imagePreviewPath, genericUtf8(outside / "far.mp4"));
    EXPECT_EQ(test::readFile(dest / "Asset/a.mp4"), "VIDEO");
    EXPECT_EQ(test::readFile(dest / "Asset/cut.png"), "CUT");
    EXPECT_FALSE(fs::exists(dest / "far.mp4"));
    EXPECT_FALSE(log.contains("could not be copied"));
    EXPECT_EQ(currentPathBaseDir(), "");
}

TEST_F(MigrationTest, ExistingDestinationIsKept)
{
    test::writeFile(source / "Asset/a.mp4", "NEW");
    test::writeFile(dest / "Asset/a.mp4", "OLD");
    VideoSlice s;
    s.mediaInfo.imagePath = src() + "/Asset/a.mp4";
    ASSERT_TRUE(migrateClipToProject(s, source.path(), dest.path()));
    EXPECT_EQ(test::readFile(dest / "Asset/a.mp4"), "OLD");
}

TEST_F(MigrationTest, MissingSourceIsCountedAndTheItemStillMoves)
{
    MusicItem m;
    m.path = src() + "/Music/Custom/gone.m4a";
    test::LogCapture log;
    const std::optional<MusicItem> moved = migrateClipToProject(m, source.path(), dest.path());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->path, dst() + "/Music/Custom/gone.m4a");
    EXPECT_EQ(log.count("copyClipAssets: source asset missing: "), 1);
    EXPECT_EQ(log.count("migrateClipToProject: 1 asset(s) could not be copied"), 1);
}

TEST_F(MigrationTest, SubtitleSpeechAndTraversal)
{
    SubtitleItem t;
    t.content = "hello";
    t.endTimeUs = 10;
    const std::optional<SubtitleItem> moved = migrateClipToProject(t, source.path(), dest.path());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->content, "hello");

    // A stored path that climbs out of the project copies nothing outside it.
    test::writeFile(outside / "secret.txt", "S");
    const std::string climb
        = std::string(kProjectPathPrefix) + "../" + outside.path().filename().string() + "/secret.txt";
    test::LogCapture log;
    EXPECT_EQ(copyClipAssets(Json { { "path", climb } }, source.path(), dest.path()), 1);
    EXPECT_TRUE(log.contains("refusing asset path outside the project"));
    EXPECT_EQ(copyClipAssets(Json { { "list", { "kxTargetDirectory:/", "other" } } }, source.path(), dest.path()), 0);
}

TEST_F(MigrationTest, LinksLeadingOutOfEitherProjectAreNotFollowed)
{
    // A source asset that is a link to a file elsewhere, an asset folder linked elsewhere, and a
    // destination folder linked elsewhere: nothing outside the projects is read or written.
    test::writeFile(outside / "secret.txt", "SECRET");
    fs::create_directories(source / "Asset");
    fs::create_symlink(outside / "secret.txt", source / "Asset/linked.mp4");
    fs::create_directory_symlink(outside.path(), source / "Font");
    test::writeFile(source / "Voice/v.m4a", "VOICE");
    fs::create_directory_symlink(outside.path(), dest / "Voice");
    const std::string prefix(kProjectPathPrefix);
    test::LogCapture log;
    EXPECT_EQ(copyClipAssets(Json { { "a", prefix + "Asset/linked.mp4" }, { "b", prefix + "Font/secret.txt" },
                                 { "c", prefix + "Voice/v.m4a" } },
                  source.path(), dest.path()),
        3);
    EXPECT_EQ(log.count("copyClipAssets: refusing asset that leads outside its project: "), 3);
    EXPECT_FALSE(fs::exists(dest / "Asset/linked.mp4"));
    EXPECT_FALSE(fs::exists(dest / "Font/secret.txt"));
    EXPECT_FALSE(fs::exists(outside / "v.m4a"));

    // A link that stays inside the source project is copied as the file it names.
    test::writeFile(source / "Asset/real.mp4", "REAL");
    fs::create_symlink(source / "Asset/real.mp4", source / "Asset/alias.mp4");
    EXPECT_EQ(copyClipAssets(Json { { "a", prefix + "Asset/alias.mp4" } }, source.path(), dest.path()), 0);
    EXPECT_EQ(test::readFile(dest / "Asset/alias.mp4"), "REAL");
}

TEST(FileDigest, Sha256Hex)
{
    test::TempDir dir("kx-sha");
    test::writeFile(dir / "empty", "");
    test::writeFile(dir / "abc", "abc");
    EXPECT_EQ(fileSha256Hex(QString::fromStdString((dir / "empty").string())),
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(fileSha256Hex(QString::fromStdString((dir / "abc").string())),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(fileSha256Hex(QString::fromStdString((dir / "missing").string())), "");
}

} // namespace
} // namespace kx

// Start-up opens the elements cache and stores in the per-user folders; favourites and local
// elements survive a restart.
#include "app/ElementsLibrary.h"
#include "core/cache/MediaSourceCache.h"
#include "support/LibraryTestEnv.h"
#include "support/TempDir.h"
#include "utils/Paths.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace kx::test {
namespace {

TEST(ElementsLibraryAtStartUp, OpensInTheUserFoldersAndPersistsAcrossRuns)
{
    IsolatedUserFolders user;
    MediaSourceCache mediaCache;
    QString localId;
    {
        const auto library = openElementsLibrary(&mediaCache);
        EXPECT_EQ(elementsLibraryDirectory(), user.appDataDir() / "custom" / "library" / "elements");
        EXPECT_EQ(library->cache.root(), elementsCacheDirectory());
        EXPECT_TRUE(fs::is_directory(library->cache.root()));
        EXPECT_EQ(library->cache.root().parent_path().parent_path().parent_path().parent_path().parent_path(),
            user.root() / "cache");
        EXPECT_EQ(library->local.mediaSourceCache(), &mediaCache);
        EXPECT_EQ(library->local.filesDir(), elementsLibraryDirectory() / "files");

        ElementsMaterial sticker;
        sticker.unique_id = QStringLiteral("sticker-1");
        library->usage.setFavorite(sticker, true, 1000);
        const fs::path picture = user.root() / "pic.png";
        writeFile(picture, "png");
        const auto imported = library->local.importFile(picture);
        ASSERT_TRUE(imported);
        localId = imported->unique_id;
    }
    const auto again = openElementsLibrary(nullptr);
    EXPECT_TRUE(again->usage.isFavorite(QStringLiteral("sticker-1")));
    ASSERT_EQ(again->local.items().size(), 1u);
    EXPECT_EQ(again->local.items()[0].unique_id, localId);
}

} // namespace
} // namespace kx::test

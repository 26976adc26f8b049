// Start-up opens the library stores in the per-user data folder and they persist across runs.
#include "app/LibraryStores.h"
#include "core/cache/MediaSourceCache.h"
#include "support/LibraryTestEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace kx::test {
namespace {

TEST(LibraryStoresAtStartUp, OpenInTheUserFoldersAndPersistAcrossRuns)
{
    IsolatedUserFolders user;
    MediaSourceCache cache;
    std::string album;
    {
        const auto stores = openLibraryStores(&cache, KX_SOUND_EFFECTS_DIR);
        EXPECT_EQ(mediaLibraryDirectory(), user.appDataDir() / "custom" / "library" / "media");
        EXPECT_EQ(audioLibraryDirectory(), user.appDataDir() / "custom" / "library" / "audio");
        EXPECT_FALSE(fs::exists(audioLibraryDirectory() / "audio_library.json")); // not before a change
        EXPECT_EQ(stores->audio.mediaSourceCache(), &cache);
        EXPECT_GE(stores->soundEffects.size(), 2u);
        album = stores->audio.createFolder(audio::AudioBranch::YourMusic, "Album");
        stores->audioFavorites.setFavorite(stores->soundEffects[0].assets[0].uniqueId, true);
    }
    const auto again = openLibraryStores(nullptr, KX_SOUND_EFFECTS_DIR);
    ASSERT_EQ(again->audio.yourMusic().size(), 1u);
    EXPECT_EQ(again->audio.yourMusic()[0].folderId, album);
    EXPECT_TRUE(again->audioFavorites.contains(again->soundEffects[0].assets[0].uniqueId));
}

TEST(LibraryStoresAtStartUp, AMissingCatalogueGivesNoSoundEffects)
{
    IsolatedUserFolders user;
    TempDir empty;
    const auto stores = openLibraryStores(nullptr, empty.path());
    EXPECT_TRUE(stores->soundEffects.empty());
}

} // namespace
} // namespace kx::test

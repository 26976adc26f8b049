// Process-wide small registries: downloaded track sources by normalised path, and the video
// cutout device setting.
#include "core/audio/registry/DownloadedTrackRegistry.h"
#include "core/audio/registry/VideoCutoutDevice.h"

#include "utils/DebugSwitches.h"

#include <gtest/gtest.h>

#include <thread>

namespace kx {
namespace {

TEST(DownloadedTrackRegistry, SpellingsOfOneFileMeet)
{
    EXPECT_FALSE(findDownloadedTrackSource("/Music/Pack/Track.mp3")); // nothing registered yet
    registerDownloadedTrackSource("C:/Users/Me/Music/Pack/Track One.MP3", { "pack-7", "t42", "entry9,abc" });
    struct Case {
        const char* path;
        bool found;
    };
    const Case cases[] = {
        { "C:/Users/Me/Music/Pack/Track One.MP3", true },
        { "c:\\users\\me\\music\\pack\\track one.mp3", true },
        { "C:/Users/Me/Music/./Pack/Track One.mp3", true },
        { "C:/Users/Me/Music/Other/../Pack/Track One.mp3", true },
        { "C://Users//Me/Music/Pack/Track One.mp3", true },
        { "C:/Users/Me/Music/Pack/Track Two.mp3", false },
        { "", false },
    };
    for (const Case& c : cases) {
        const auto hit = findDownloadedTrackSource(c.path);
        EXPECT_EQ(hit.has_value(), c.found) << c.path;
        if (hit) {
            EXPECT_EQ(*hit, (DownloadedTrackSource { "pack-7", "t42", "entry9,abc" })) << c.path;
        }
    }
    EXPECT_EQ(normalizedPathKey("A\\B\\.\\c.MP3"), QStringLiteral("a/b/c.mp3"));
}

TEST(DownloadedTrackRegistry, ReplacementAndRefusals)
{
    registerDownloadedTrackSource("/dl/song.mp3", { "p", "1", "e,first" });
    registerDownloadedTrackSource("/DL/Song.mp3", { "p", "1", "e,second" });
    EXPECT_EQ(findDownloadedTrackSource("/dl/song.mp3")->assetKey, "e,second");

    registerDownloadedTrackSource("/dl/empty-id.mp3", { "p", "", "e,x" });
    EXPECT_FALSE(findDownloadedTrackSource("/dl/empty-id.mp3"));
    registerDownloadedTrackSource("", { "p", "2", "e,y" });
    EXPECT_FALSE(findDownloadedTrackSource(""));

    // Writers and readers on several threads meet one consistent map.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([i] {
            for (int n = 0; n < 200; ++n) {
                const std::string path = "/dl/t" + std::to_string(i) + "_" + std::to_string(n) + ".mp3";
                registerDownloadedTrackSource(path, { "p", std::to_string(n), "k" });
                ASSERT_EQ(findDownloadedTrackSource(path)->trackId, std::to_string(n));
            }
        });
    }
    for (auto& t : threads)
        t.join();
}

TEST(VideoCutoutDevice, ForwardsToTheDebugSwitch)
{
    debug::switches().videoCutoutDeviceId.reset();
    EXPECT_EQ(videoCutoutDeviceId(), -1);
    setVideoCutoutDeviceId(0);
    EXPECT_EQ(videoCutoutDeviceId(), 0);
    EXPECT_EQ(debug::switches().videoCutoutDeviceId.get(), 0);
    debug::switches().videoCutoutDeviceId.set(3); // the debug options' own writes are seen here
    EXPECT_EQ(videoCutoutDeviceId(), 3);
    setVideoCutoutDeviceId(-1);
    EXPECT_EQ(videoCutoutDeviceId(), -1);
}

} // namespace
} // namespace kx

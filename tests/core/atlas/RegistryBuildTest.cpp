// The registry driving the real builder on generated clips: build, publish the mapped sidecar,
// reuse it in the next run, rebuild a damaged or outgrown one, and cancel a build whose clip went
// away.
#include "AtlasTestSupport.h"
#include "RegistryRelay.h"

#include "core/atlas/ThumbnailAtlasRegistry.h"

#include "support/LogCapture.h"
#include "support/MediaFixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using kx::ThumbnailAtlasRegistry;
using kx::test::waitUntil;
using Registry = ThumbnailAtlasRegistry;

fs::path shortClip()
{
    kx::test::ClipSpec s;
    s.durationSec = 6.0;
    s.gop = 25;
    s.audio = false;
    s.extraArgs = { "-sc_threshold", "0" };
    return kx::test::makeClip(s);
}

TEST(AtlasRegistryBuild, BuildsPublishesAndReusesTheSidecar)
{
    const fs::path clip = shortClip();
    kx::test::TempDir project;
    const fs::path thumbs = project.path() / "Asset" / "_thumbs";
    {
        Registry r;
        kx::test::RegistryRelay relay(&r);
        QSignalSpy ready(&relay, &kx::test::RegistryRelay::atlasReady);
        QSignalSpy hero(&relay, &kx::test::RegistryRelay::firstFrameReady);
        QSignalSpy slotSpy(&relay, &kx::test::RegistryRelay::atlasSlotReady);
        r.ensureBuilt("asset1", QString::fromStdString(clip.string()), thumbs, 1, 0, 0, 0);
        ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
        EXPECT_EQ(hero.count(), 1);
        EXPECT_EQ(slotSpy.count(), 6);
        const auto atlas = r.atlasFor("asset1");
        ASSERT_TRUE(atlas);
        EXPECT_TRUE(atlas->isMapped());
        EXPECT_EQ(atlas->count(), 6u);
        EXPECT_EQ(atlas->thumbWidth(), 80u);
        EXPECT_EQ(atlas->flagsV2(), 0x11u);
        EXPECT_TRUE(fs::exists(thumbs / "asset1.atlas"));
        EXPECT_FALSE(r.heroFrameFor("asset1").isNull());
        EXPECT_EQ(r.heroFrameFor("asset1").size(), QSize(80, 80));
    }
    // The next run maps the sidecar instead of building.
    Registry again;
    EXPECT_TRUE(again.tryLoadFromDisk("asset1", thumbs, 6000000, 0));
    EXPECT_EQ(again.stateFor("asset1"), Registry::Ready);
    EXPECT_EQ(again.heroFrameFor("asset1").size(), QSize(80, 80));
}

TEST(AtlasRegistryBuild, DamagedOrOutgrownSidecarsAreRebuilt)
{
    const fs::path clip = shortClip();
    kx::test::TempDir project;
    const fs::path thumbs = project.path() / "_thumbs";
    Registry r;
    kx::test::RegistryRelay relay(&r);
    r.ensureBuilt("a", QString::fromStdString(clip.string()), thumbs, 0, 0, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return r.isReady("a"); }));
    const auto size = fs::file_size(thumbs / "a.atlas");
    r.shutdown();

    // A source that now lasts a minute is no longer covered by a six-slot dense strip.
    EXPECT_FALSE(r.tryLoadFromDisk("a", thumbs, 60000000, 0));
    EXPECT_TRUE(fs::exists(thumbs / "a.atlas"));

    // Cut the file short: rejected, deleted, rebuilt, and the rebuild is whole again.
    fs::resize_file(thumbs / "a.atlas", size - 1);
    EXPECT_FALSE(r.tryLoadFromDisk("a", thumbs, 0, 0));
    EXPECT_FALSE(fs::exists(thumbs / "a.atlas"));
    r.ensureBuilt("a", QString::fromStdString(clip.string()), thumbs, 0, 0, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return r.isReady("a"); }));
    EXPECT_EQ(fs::file_size(thumbs / "a.atlas"), size);

    // A sidecar written by another format version is rejected the same way.
    std::string bytes = kx::test::readFile(thumbs / "a.atlas");
    bytes[7] = 3;
    bytes[8] = 3;
    kx::test::writeFile(thumbs / "a.atlas", bytes);
    Registry fresh;
    EXPECT_FALSE(fresh.tryLoadFromDisk("a", thumbs, 0, 0));
    EXPECT_FALSE(fs::exists(thumbs / "a.atlas"));
}

TEST(AtlasRegistryBuild, AClipThatGoesAwayMidBuildIsCancelled)
{
    kx::test::ClipSpec s;
    s.durationSec = 40.0;
    s.fpsNum = 25;
    s.audio = false;
    const fs::path clip = kx::test::makeClip(s);
    kx::test::TempDir project;
    kx::test::LogCapture log; // outlives the registry and its workers
    Registry r;
    kx::test::RegistryRelay relay(&r);
    bool invalidated = false;
    QObject::connect(&relay, &kx::test::RegistryRelay::atlasSlotReady, &relay, [&](const QString& h, quint32) {
        if (!invalidated) {
            invalidated = true;
            r.invalidate(h);
        }
    });
    // Dense mode decodes forward through the whole clip, slot by slot.
    r.ensureBuilt("gone", QString::fromStdString(clip.string()), project.path(), 0, 0, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return log.contains("build cancelled for hash=gone"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(invalidated);
    EXPECT_EQ(r.stateFor("gone"), Registry::Missing);
    EXPECT_FALSE(r.atlasFor("gone"));
    EXPECT_FALSE(relay.events.contains("ready:gone"));
    EXPECT_FALSE(relay.events.contains("broken:gone"));
    EXPECT_FALSE(fs::exists(project.path() / "gone.atlas"));
    EXPECT_FALSE(log.contains("ThumbnailAtlasBuilder: build done path="));
}

} // namespace

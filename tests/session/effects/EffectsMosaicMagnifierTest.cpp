// Mosaic and magnifier slices: creation at the playhead on a free overlay lane as one step, the
// panels' setters merged per press, the baselines a cancel writes back, and the getters.
#include "session/core/SessionFixture.h"

#include "project/model/MediaInfo.h"
#include "session/EffectsController.h"
#include "session/EffectsShapePresets.h"

namespace kx::test {
namespace {

class EffectsMosaicMagnifierTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice* slice(const QString& uuid) { return session->findSlice(uuid.toStdString()); }

    // Main track of 11 s; one overlay track holding a slice on lane 0 over [8 s, 9 s).
    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 5 * kSecond, 6 * kSecond });
            b.overlay("busy", 8 * kSecond, kSecond);
        });
        project().blankImagePath = (dir / "clear.png").string();
    }
};

TEST_F(EffectsMosaicMagnifierTest, AddedAtThePlayheadOnAFreeLaneAsOneStep)
{
    struct Case {
        const char* name;
        bool magnifier;
        bool extension;
        std::int64_t playheadUs;
        std::int64_t expectedStartUs;
        int expectedLane;
    };
    const std::vector<Case> cases {
        // Without a preferences object the session allows overlays past the main track.
        { "at the playhead", false, true, kSecond, kSecond, 0 },
        { "extension lets it run past the end", false, true, 10 * kSecond, 10 * kSecond, 0 },
        { "overlapping the busy lane", true, true, 7 * kSecond, 7 * kSecond, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(session->subTrackExtensionEnabled(), c.extension);
        session->setPlayheadUs(c.playheadUs);
        const std::size_t steps = stack().undoCount();
        const QString uuid = c.magnifier ? fx().addMagnifierAtPlayhead() : fx().addMosaicAtPlayhead();
        ASSERT_EQ(uuid.size(), 36);
        ASSERT_NE(slice(uuid), nullptr);
        const VideoSlice s = *slice(uuid);
        EXPECT_EQ(s.startTimeUs, c.expectedStartUs);
        EXPECT_EQ(s.displayDurationUs, 3 * kSecond);
        EXPECT_EQ(s.laneIndex, c.expectedLane);
        EXPECT_EQ(s.mediaInfo.type, c.magnifier ? media_type::Magnifier : media_type::Mosaic);
        EXPECT_EQ(s.mediaInfo.imagePath, project().blankImagePath);
        EXPECT_DOUBLE_EQ(s.transform.scale, 2.0);
        if (c.magnifier) {
            EXPECT_EQ(s.magnifier.uuid, magnifierPresetUuid(0));
            ASSERT_TRUE(s.magnifier.border);
            EXPECT_DOUBLE_EQ(s.magnifier.border->width, 40.0);
        } else {
            EXPECT_EQ(s.mosaic.uuid, "6b8d7e9e-5e7f-133b-d9cc-79fc388b3c61");
            EXPECT_EQ(s.mosaic.width, 1000);
        }
        EXPECT_EQ(stack().undoCount(), steps + 1);
        EXPECT_EQ(stack().undoText(), c.magnifier ? "Add Magnifier" : "Add Mosaic");
        EXPECT_EQ(session->selectedClipId(), uuid);

        QSignalSpy removed(session.get(), &EditorSession::clipRemoved);
        session->undo();
        EXPECT_EQ(slice(uuid), nullptr);
        EXPECT_EQ(removed.count(), 1);
        session->redo();
        ASSERT_NE(slice(uuid), nullptr); // the same uuid comes back
        session->undo();
    }
}

TEST_F(EffectsMosaicMagnifierTest, AMainTrackAloneGetsANewOverlayTrack)
{
    auto& tracks = page().videoTracks;
    tracks.erase(tracks.begin() + 1, tracks.end());
    const QString uuid = fx().addMosaicAtPlayhead();
    ASSERT_FALSE(uuid.isEmpty());
    ASSERT_EQ(page().videoTracks.size(), 2u);
    EXPECT_EQ(slice(uuid)->laneIndex, 0);
    session->undo();
    EXPECT_EQ(page().videoTracks.size(), 2u); // the track stays
}

TEST_F(EffectsMosaicMagnifierTest, RefusedWithoutAPlaceholder)
{
    project().blankImagePath.clear();
    EXPECT_TRUE(fx().addMagnifierAtPlayhead().isEmpty());
    EXPECT_EQ(stack().undoCount(), 0u);
}

TEST_F(EffectsMosaicMagnifierTest, MosaicPressesMergeAndCancelRestoresTheBaseline)
{
    const QString uuid = fx().addMosaicAtPlayhead();
    const MosaicModel before = slice(uuid)->mosaic;
    const std::size_t steps = stack().undoCount();
    fx().captureMosaicEditBaseline(uuid);

    fx().beginMosaicEditSession(uuid);
    for (double size : { 30.0, 50.0, 150.0 })
        ASSERT_TRUE(fx().setSliceMosaic(uuid, 0, size, 9));
    EXPECT_EQ(stack().undoCount(), steps + 1);
    EXPECT_EQ(slice(uuid)->mosaic.type, 1);
    EXPECT_DOUBLE_EQ(slice(uuid)->mosaic.size, 100.0);
    EXPECT_EQ(fx().sliceMosaic(uuid).value("shape").toInt(), 3);
    EXPECT_EQ(slice(uuid)->mosaic.height, 768);

    fx().beginMosaicEditSession(uuid);
    ASSERT_TRUE(fx().setSliceMosaic(uuid, 2, 40.0, 2));
    EXPECT_EQ(stack().undoCount(), steps + 2);
    EXPECT_EQ(slice(uuid)->mosaic.height, 714);

    EXPECT_FALSE(fx().revertSliceMosaicPreview("other"));
    ASSERT_TRUE(fx().revertSliceMosaicPreview(uuid));
    EXPECT_EQ(slice(uuid)->mosaic, before);

    // A custom mask reads as such, and picking a shape replaces it.
    slice(uuid)->mosaic.uuid.clear();
    slice(uuid)->mosaic.maskSvgContent = "<svg width=\"10\" height=\"10\"></svg>";
    EXPECT_TRUE(fx().sliceMosaic(uuid).value("hasCustomMask").toBool());
    ASSERT_TRUE(fx().setSliceMosaic(uuid, 1, 20.0, 1));
    EXPECT_FALSE(fx().sliceMosaic(uuid).value("hasCustomMask").toBool());
    EXPECT_EQ(fx().sliceMosaic(uuid).value("shape").toInt(), 1);
    EXPECT_EQ(slice(uuid)->mosaic.width, 1000);
}

TEST_F(EffectsMosaicMagnifierTest, MagnifierPresetsBordersAndBaseline)
{
    const QString uuid = fx().addMagnifierAtPlayhead();
    const MagnifierModel before = slice(uuid)->magnifier;
    fx().captureMagnifierEditBaseline(uuid);
    fx().beginMagnifierEditSession(uuid);
    ASSERT_TRUE(fx().setSliceMagnifier(uuid, 2, 9.0, "", 500.0, -1));
    const MagnifierModel& m = slice(uuid)->magnifier;
    EXPECT_EQ(m.uuid, magnifierPresetUuid(2));
    EXPECT_DOUBLE_EQ(m.zoomScale, 5.0);
    ASSERT_TRUE(m.border);
    EXPECT_EQ(m.border->hexColor, "FFFFFFFF");
    EXPECT_DOUBLE_EQ(m.border->width, 200.0);
    EXPECT_EQ(m.border->drawType, 0);

    // Same preset: -1 keeps the draw type, 1 replaces it, an empty colour keeps the colour.
    ASSERT_TRUE(fx().setSliceMagnifier(uuid, 2, 2.0, "", 10.0, -1));
    EXPECT_EQ(slice(uuid)->magnifier.border->drawType, 0);
    ASSERT_TRUE(fx().setSliceMagnifier(uuid, 2, 2.0, "FF0000FF", 10.0, 1));
    EXPECT_EQ(slice(uuid)->magnifier.border->drawType, 1);
    EXPECT_EQ(slice(uuid)->magnifier.border->hexColor, "FF0000FF");

    fx().captureMagnifierEditBaseline(uuid); // second opening keeps the first capture
    fx().beginMagnifierEditSession(uuid);
    ASSERT_TRUE(fx().setSliceMagnifier(uuid, 3, 2.0, "", 10.0, -1));
    EXPECT_FALSE(slice(uuid)->magnifier.border);
    EXPECT_FALSE(slice(uuid)->magnifier.coverSVGContent.empty());
    const QVariantMap map = fx().sliceMagnifier(uuid);
    EXPECT_EQ(map.value("preset").toInt(), 3);
    EXPECT_FALSE(map.value("hasBorder").toBool());
    EXPECT_DOUBLE_EQ(map.value("borderWidth").toDouble(), 40.0);

    fx().clearMagnifierEditBaseline("other"); // another slice's clear keeps it
    ASSERT_TRUE(fx().revertSliceMagnifierPreview(uuid));
    EXPECT_EQ(slice(uuid)->magnifier, before);
    EXPECT_FALSE(fx().revertSliceMagnifierPreview(uuid)); // dropped by the revert

    const std::size_t steps = stack().undoCount();
    ASSERT_TRUE(fx().setSliceMagnifier(uuid, 0, 2.0, "FFFFFFFF", 40.0, 1)); // current values
    EXPECT_EQ(stack().undoCount(), steps);
}

} // namespace
} // namespace kx::test

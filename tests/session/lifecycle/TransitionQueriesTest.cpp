#include "LifecycleFixture.h"

#include "session/SessionTransitionQueries.h"

namespace kx::test {
namespace {

TEST(TransitionNames, PanelAndTrackIcons)
{
    struct Case {
        int type;
        int kind;
        const char* panel;
        const char* track;
    };
    const Case cases[] = {
        { 9, 0, "vertical_close", "small_vertical_close.svg" },
        { 9, 1, "vertical_open", "small_vertical_open.svg" },
        { 9, 2, "vertical_close", "small_vertical_close.svg" },
        { 10, 1, "horizontal_open", "small_horizontal_open.svg" },
        { 40, 0, "shake_to_bottom_left", "small_shake_to_bottom_left.png" },
        { 81, 0, "rotate_blur", "small_rotate_blur.png" },
        { 90, 0, "spin_right", "small_spin_right.png" },
        { 3, 0, "dissolve", "small_dissolve.svg" },
        { 113, 0, "wipe_from_top", "small_wipe_from_top.svg" },
        { 300, 0, "", "small_matte.svg" },
        { 301, 0, "", "small_matte.svg" },
        { 1000, 0, "none", "" },
        { 11, 0, "", "" },
        { -5, 0, "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transitionPanelIconBasename(c.type, c.kind), QString::fromLatin1(c.panel)) << c.type << "/" << c.kind;
        EXPECT_EQ(transitionTrackIconBasename(c.type, c.kind), QString::fromLatin1(c.track)) << c.type << "/" << c.kind;
    }
    EXPECT_EQ(transitionPanelIconBasename(9), QStringLiteral("vertical_close"));
}

TEST(TransitionNames, FamilyVariants)
{
    struct Case {
        int family, variant, type;
    };
    const Case cases[] = { { 13, 5, 41 }, { 13, -1, 43 }, { 13, 3, 40 }, { 22, 0, 1000 }, { -1, 0, 1000 },
        { 21, 0, 301 }, { 21, 7, 301 }, { 0, 3, 1000 }, { 7, 0, 7 }, { 11, 1, 21 }, { 20, 4, 113 } };
    for (const Case& c : cases)
        EXPECT_EQ(transitionTypeForFamilyVariant(c.family, c.variant), c.type) << c.family << "/" << c.variant;
}

class TransitionQueriesTest : public LifecycleTest { };

TEST_F(TransitionQueriesTest, SlotsOfTheMainTrack)
{
    EXPECT_EQ(transitionSlotCount(*session), 0);
    EXPECT_EQ(transitionTypeAtIndex(*session, 0), 1000);
    EXPECT_EQ(headTransitionType(*session), 1000);
    EXPECT_EQ(tailTransitionIntervalUs(*session), 0);

    ASSERT_TRUE(createOpenProject(project(), dir.path()));
    ProjectBuilder(project()).apply();
    EXPECT_EQ(transitionSlotCount(*session), 0);
    EXPECT_EQ(transitionTypeAtIndex(*session, 0), 1000);
    EXPECT_EQ(transitionIntervalUsAtIndex(*session, 0), 0);

    ProjectBuilder b(project());
    b.main({ kSecond, kSecond, kSecond });
    b.page().headTransition = { TransitionType(1), 300000 };
    b.page().videoTracks[0].items[1].transition = { TransitionType(3), 500000 };
    b.page().videoTracks[0].items[2].transition = { TransitionType(70), 600000 };
    b.page().tailTransition = { TransitionType(2), 700000 };
    b.apply();
    EXPECT_EQ(transitionSlotCount(*session), 4);
    struct Case {
        int index, type;
        std::int64_t intervalUs;
    };
    const Case cases[] = { { 0, 1, 300000 }, { 1, 3, 500000 }, { 2, 70, 600000 }, { 3, 2, 700000 }, { 4, 1000, 0 },
        { 5, 1000, 0 }, { -1, 1000, 0 } };
    for (const Case& c : cases) {
        EXPECT_EQ(transitionTypeAtIndex(*session, c.index), c.type) << c.index;
        EXPECT_EQ(transitionIntervalUsAtIndex(*session, c.index), c.intervalUs) << c.index;
    }
    EXPECT_EQ(headTransitionType(*session), 1);
    EXPECT_EQ(headTransitionIntervalUs(*session), 300000);
    EXPECT_EQ(tailTransitionType(*session), 2);
    EXPECT_EQ(tailTransitionIntervalUs(*session), 700000);
}

TEST_F(TransitionQueriesTest, PreviewWindows)
{
    qint64 s = -1, e = -1, j = -1;
    EXPECT_FALSE(transitionPreviewRangeMs(*session, 2, {}, &s, &e, &j, 1000, 400));
    ASSERT_TRUE(createOpenProject(project(), dir.path()));
    ProjectBuilder(project()).main({ 4 * kSecond, 6 * kSecond }).apply(); // E = 10 s, junction at 4 s

    struct Case {
        int kind;
        const char* uuid;
        std::int64_t transitionMs, rollMs;
        bool ok;
        qint64 start, end, junction;
    };
    const Case cases[] = {
        { 2, "", 1000, 0, true, 8600, 9999, 10000 }, // tail, default roll
        { 1, "", 1000, 0, true, 0, 1400, 0 }, // head from 0
        { 0, "m1", 1000, 400, true, 3100, 4900, 4000 },
        { 0, "m1", 0, 0, true, 3600, 4400, 4000 }, // no length
        { 0, "m1", 1001, 400, true, 3099, 4900, 4000 }, // 3099.5 ms and 4900.5 ms, cut to whole ms
        { 0, "nope", 1000, 400, false, -1, -1, -1 },
        { 3, "", 1000, 400, false, -1, -1, -1 },
        { -1, "", 1000, 400, false, -1, -1, -1 },
    };
    for (const Case& c : cases) {
        s = e = j = -1;
        EXPECT_EQ(transitionPreviewRangeMs(
                      *session, c.kind, QString::fromLatin1(c.uuid), &s, &e, &j, c.transitionMs, c.rollMs),
            c.ok)
            << c.kind << " " << c.uuid;
        EXPECT_EQ(s, c.start) << c.kind << " " << c.uuid;
        EXPECT_EQ(e, c.end) << c.kind << " " << c.uuid;
        EXPECT_EQ(j, c.junction) << c.kind << " " << c.uuid;
    }
    EXPECT_TRUE(transitionPreviewRangeMs(*session, 2, {}, nullptr, nullptr, nullptr, 1000, 0));
}

} // namespace
} // namespace kx::test

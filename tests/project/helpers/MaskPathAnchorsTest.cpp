// Anchor edits over the custom paths of a mask and its keyframes: all paths or none.
#include "project/helpers/MaskPathAnchors.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx {
namespace {

MaskPath pathOf(std::initializer_list<std::pair<double, double>> points)
{
    MaskSubpath sub;
    for (const auto& [x, y] : points) {
        MaskPathPoint p;
        p.x = x;
        p.y = y;
        p.inHandleX = x - 0.1;
        p.outHandleX = x + 0.1;
        p.corner = false;
        sub.points.push_back(p);
    }
    return MaskPath { { sub } };
}

TEST(MaskPathAnchors, InsertAndRemoveAcrossEveryPathOrNone)
{
    struct Case {
        const char* name;
        std::vector<MaskPath> paths;
        std::function<bool(const std::vector<MaskPath*>&)> edit;
        bool ok;
        std::size_t count; // points of each path afterwards
    };
    const MaskPath square = pathOf({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } });
    const MaskPath triangle = pathOf({ { 0, 0 }, { 1, 0 }, { 0, 1 } });
    MaskPath twoSubpaths = square;
    twoSubpaths.subpaths.push_back(square.subpaths[0]);
    auto insert = [](std::size_t i) { return [i](const std::vector<MaskPath*>& p) { return insertMaskPathAnchor(p, i); }; };
    auto remove = [](std::size_t i) { return [i](const std::vector<MaskPath*>& p) { return removeMaskPathAnchor(p, i); }; };
    const std::vector<Case> cases {
        { "insert on a middle edge", { square, square }, insert(1), true, 5 },
        { "insert on the closing edge", { square }, insert(3), true, 5 },
        { "insert past the last edge", { square }, insert(4), false, 4 },
        { "remove from four", { square, square }, remove(2), true, 3 },
        { "remove from three", { triangle }, remove(0), false, 3 },
        { "remove past the end", { square }, remove(4), false, 4 },
        { "counts disagree: insert", { square, pathOf({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 2 } }) },
            insert(0), false, 0 },
        { "counts disagree: remove", { square, pathOf({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 2 } }) },
            remove(0), false, 0 },
        { "two subpaths: insert", { twoSubpaths }, insert(0), false, 4 },
        { "two subpaths: remove", { twoSubpaths }, remove(0), false, 4 },
        { "empty list", {}, insert(0), false, 0 },
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MaskPath> before = c.paths;
        std::vector<MaskPath*> ptrs;
        for (MaskPath& p : c.paths)
            ptrs.push_back(&p);
        EXPECT_EQ(c.edit(ptrs), c.ok);
        if (!c.ok) {
            EXPECT_EQ(c.paths, before);
            continue;
        }
        for (const MaskPath& p : c.paths)
            EXPECT_EQ(p.subpaths[0].points.size(), c.count);
    }
}

TEST(MaskPathAnchors, InsertedPointIsTheMidpointWithoutHandles)
{
    MaskPath p = pathOf({ { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 4 } });
    ASSERT_TRUE(insertMaskPathAnchor({ &p }, 3)); // closing edge: appended
    const MaskPathPoint& mid = p.subpaths[0].points.back();
    EXPECT_DOUBLE_EQ(mid.x, 0.0);
    EXPECT_DOUBLE_EQ(mid.y, 2.0);
    EXPECT_TRUE(mid.corner);
    EXPECT_FALSE(mid.inHandleX || mid.inHandleY || mid.outHandleX || mid.outHandleY);
    ASSERT_TRUE(insertMaskPathAnchor({ &p }, 0));
    EXPECT_DOUBLE_EQ(p.subpaths[0].points[1].x, 1.0);
    EXPECT_FALSE(commonMaskAnchorCount({ &p, nullptr }));
}

} // namespace
} // namespace kx

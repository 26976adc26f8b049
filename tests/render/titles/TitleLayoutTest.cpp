#include "TitleTestSupport.h"

#include "render/titles/TitleTemplateLayout.h"
#include "support/LogCapture.h"

#include <map>

namespace kx {
namespace {

using tpl::TitleLayoutItem;
using tpl::TitleLayoutNode;
using tpl::TitleTemplateSpec;

// Titles measured from a fixed table; every call is counted.
struct FixedMeasure {
    std::map<int, std::pair<double, double>> sizes;
    int calls = 0;
    tpl::TitleTextMeasure fn()
    {
        return [this](std::int32_t id) {
            ++calls;
            const auto it = sizes.find(id);
            return it == sizes.end() ? std::pair<double, double> { 0, 0 } : it->second;
        };
    }
};

TitleLayoutNode leaf(int id, double w = -1, double h = -1)
{
    TitleLayoutNode n;
    n.id = id;
    n.width = w;
    n.height = h;
    return n;
}

TitleLayoutNode container(int id, std::vector<TitleLayoutNode> children)
{
    TitleLayoutNode n;
    n.id = id;
    n.elements = std::move(children);
    return n;
}

tpl::TitleTextSpec title(int id, int alignment = 1)
{
    tpl::TitleTextSpec t;
    t.id = id;
    t.alignment = alignment;
    return t;
}

tpl::TitleStackSpec stack(int id, int axis, double padding = 0, double spacing = 0)
{
    tpl::TitleStackSpec s;
    s.id = id;
    s.axis = axis;
    s.padding = { padding, padding, padding, padding };
    s.spacing = spacing;
    return s;
}

void expectItem(const TitleLayoutItem& item, int id, double x, double y, double w, double h)
{
    EXPECT_EQ(item.refId, id);
    EXPECT_DOUBLE_EQ(item.x, x);
    EXPECT_DOUBLE_EQ(item.y, y);
    EXPECT_DOUBLE_EQ(item.width, w);
    EXPECT_DOUBLE_EQ(item.height, h);
}

// The vertical stack of the reference example: padding 10, spacing 6, titles 100x20 and 60x10.
struct Example {
    TitleTemplateSpec spec;
    FixedMeasure measure;
    Example()
    {
        spec.titles = { title(1), title(2) };
        spec.stacks = { stack(10, 1, 10, 6) };
        spec.layout = container(10, { leaf(1), leaf(2) });
        measure.sizes = { { 1, { 100, 20 } }, { 2, { 60, 10 } } };
    }
};

TEST(TitleLayoutTest, VerticalStackExampleFlipAndAxisAlignment)
{
    Example e;
    auto r = tpl::layoutTitleTemplate(e.spec, e.measure.fn());
    EXPECT_DOUBLE_EQ(r.width, 120);
    EXPECT_DOUBLE_EQ(r.height, 56);
    ASSERT_EQ(r.items.size(), 2u);
    expectItem(r.items[0], 1, 10, 10, 100, 20);
    expectItem(r.items[1], 2, 30, 36, 60, 10);
    // Each leaf at depth 1 is measured 1 + 2 times.
    EXPECT_EQ(e.measure.calls, 6);

    e.spec.stacks[0].flip = true;
    r = tpl::layoutTitleTemplate(e.spec, e.measure.fn());
    ASSERT_EQ(r.items.size(), 2u);
    expectItem(r.items[0], 2, 30, 10, 60, 10);
    expectItem(r.items[1], 1, 10, 26, 100, 20);

    e.spec.stacks[0].flip = false;
    e.spec.stacks[0].alignmentX = 2;
    e.spec.titles[0].alignment = 0;
    r = tpl::layoutTitleTemplate(e.spec, e.measure.fn());
    EXPECT_DOUBLE_EQ(r.items[0].x, 10);
    EXPECT_DOUBLE_EQ(r.items[1].x, 50);
}

TEST(TitleLayoutTest, VerticalStackFollowsTitleAlignments)
{
    Example e;
    e.spec.titles = { title(1, 0), title(2, 2) };
    auto r = tpl::layoutTitleTemplate(e.spec, e.measure.fn());
    EXPECT_DOUBLE_EQ(r.items[1].x, 50); // right-aligned text at the end
    // A nested container of left-aligned titles starts; mixed alignments centre.
    e.spec.titles = { title(1, 0), title(2, 0), title(3, 2) };
    e.spec.stacks.push_back(stack(20, 0));
    e.measure.sizes[3] = { 30, 10 };
    e.spec.layout = container(10, { leaf(1), container(20, { leaf(2) }) });
    r = tpl::layoutTitleTemplate(e.spec, e.measure.fn());
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_DOUBLE_EQ(r.items[1].x, 10);
    e.spec.layout = container(10, { leaf(1), container(20, { leaf(2), leaf(3) }) });
    r = tpl::layoutTitleTemplate(e.spec, e.measure.fn());
    ASSERT_EQ(r.items.size(), 3u);
    // Inner row 60 + 30 wide inside 100: centred at 10 + 5.
    EXPECT_DOUBLE_EQ(r.items[1].x, 15);
    EXPECT_DOUBLE_EQ(r.items[2].x, 75);
}

TEST(TitleLayoutTest, HorizontalStackAlignments)
{
    TitleTemplateSpec spec;
    spec.titles = { title(1), title(2) };
    spec.stacks = { stack(10, 0) };
    spec.layout = container(10, { leaf(1), leaf(2) });
    FixedMeasure m;
    m.sizes = { { 1, { 40, 10 } }, { 2, { 20, 30 } } };
    struct Case {
        int alignment;
        double firstY;
    };
    for (const Case c : { Case { 0, 10 }, Case { 1, 0 }, Case { 2, 20 }, Case { 3, 0 }, Case { -1, 0 } }) {
        SCOPED_TRACE(c.alignment);
        spec.stacks[0].alignment = c.alignment;
        const auto r = tpl::layoutTitleTemplate(spec, m.fn());
        EXPECT_DOUBLE_EQ(r.width, 60);
        EXPECT_DOUBLE_EQ(r.height, 30);
        EXPECT_DOUBLE_EQ(r.items[0].y, c.firstY);
        EXPECT_DOUBLE_EQ(r.items[1].x, 40);
    }
    // Alignment 5 in two stacks: top, one warning per call.
    spec.stacks = { stack(10, 1), stack(11, 0), stack(12, 0) };
    spec.stacks[1].alignment = 5;
    spec.stacks[2].alignment = 5;
    spec.layout = container(10, { container(11, { leaf(1), leaf(2) }), container(12, { leaf(2), leaf(1) }) });
    test::LogCapture log;
    auto r = tpl::layoutTitleTemplate(spec, m.fn());
    EXPECT_DOUBLE_EQ(r.items[0].y, 0);
    EXPECT_DOUBLE_EQ(r.items[3].y, 30);
    EXPECT_EQ(
        log.count(spdlog::level::warn, "title template layout: unrecognized alignment=5, defaulting to start"), 1);
    r = tpl::layoutTitleTemplate(spec, m.fn());
    EXPECT_EQ(log.count(spdlog::level::warn, "unrecognized alignment=5"), 2); // warned again next call
}

TEST(TitleLayoutTest, OverlayCentresAndFills)
{
    TitleTemplateSpec spec;
    spec.titles = { title(1) };
    spec.images.push_back({});
    spec.images[0].id = 2;
    spec.stacks = { stack(10, 2) };
    spec.layout = container(10, { leaf(2, 200, 80), leaf(1) });
    FixedMeasure m;
    m.sizes = { { 1, { 120, 30 } } };
    auto r = tpl::layoutTitleTemplate(spec, m.fn());
    EXPECT_DOUBLE_EQ(r.width, 200);
    EXPECT_DOUBLE_EQ(r.height, 80);
    ASSERT_EQ(r.items.size(), 2u);
    expectItem(r.items[0], 2, 0, 0, 200, 80);
    expectItem(r.items[1], 1, 40, 25, 120, 30);

    spec.layout.elements[1].layoutModeX = 3;
    r = tpl::layoutTitleTemplate(spec, m.fn());
    expectItem(r.items[1], 1, 0, 25, 200, 30);
    EXPECT_DOUBLE_EQ(r.items[1].naturalWidth, 120);

    // Stack alignment 2: the image goes to the end on both axes, the title only horizontally
    // (vertical mode 0 for a child holding a title: centred).
    spec.layout.elements[1].layoutModeX = -1;
    spec.stacks[0].alignment = 2;
    spec.layout = container(10, { leaf(2, 100, 40), leaf(1) });
    r = tpl::layoutTitleTemplate(spec, m.fn());
    expectItem(r.items[0], 2, 20, 0, 100, 40);
    expectItem(r.items[1], 1, 0, 5, 120, 30);
}

TEST(TitleLayoutTest, IrregularTreesWarnOncePerCall)
{
    TitleTemplateSpec spec;
    spec.titles = { title(1) };
    spec.images.push_back({});
    spec.images[0].id = 2;
    spec.stacks = { stack(10, 7), stack(30, 1) };
    // Unknown axis, a container without stack, a stack id used as a leaf, unknown ids, an image
    // without a box and the same title twice.
    spec.layout = container(
        10, { container(20, { leaf(1), leaf(99) }), leaf(30), leaf(98), leaf(2, 50, -1), leaf(2, -1, 5), leaf(1) });
    FixedMeasure m;
    m.sizes = { { 1, { 30, 10 } } };
    test::LogCapture log;
    const auto r = tpl::layoutTitleTemplate(spec, m.fn());
    EXPECT_EQ(log.count(spdlog::level::warn, "title template layout: unrecognized axis=7, defaulting to vertical"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn,
                  "title template layout: no stack for container refId=20, using vertical default"),
        1);
    EXPECT_EQ(
        log.count(spdlog::level::warn, "title template layout: refId=99 is not a stack, image, or title, skipping"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "title template layout: image refId=2 has no layout box, using 0x0"), 1);
    EXPECT_EQ(log.count("title template layout"), 4) << log.dump();
    ASSERT_EQ(r.items.size(), 4u);
    EXPECT_EQ(r.items[0].refId, 1);
    expectItem(r.items[1], 2, 15, 10, 0, 0);
    EXPECT_EQ(r.items[3].refId, 1);
    // Vertical: 10 + 0 + 0 + 0 + 0 + 10, no spacing.
    EXPECT_DOUBLE_EQ(r.height, 20);

    TitleTemplateSpec empty;
    empty.titles = { title(1) };
    empty.layout = leaf(5);
    const auto e = tpl::layoutTitleTemplate(empty, m.fn());
    EXPECT_EQ(e.width, 0);
    EXPECT_TRUE(e.items.empty());
}

TEST(TitleLayoutTest, SpacingCountsEmptyChildren)
{
    TitleTemplateSpec spec;
    spec.titles = { title(1) };
    spec.stacks = { stack(10, 0, 0, 5) };
    spec.layout = container(10, { leaf(1), leaf(77), leaf(1) });
    FixedMeasure m;
    m.sizes = { { 1, { 30, 10 } } };
    const auto r = tpl::layoutTitleTemplate(spec, m.fn());
    EXPECT_DOUBLE_EQ(r.width, 70);
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_DOUBLE_EQ(r.items[1].x, 40);
}

} // namespace
} // namespace kx

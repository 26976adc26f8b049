#include "render/titles/TitleTemplateLayout.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <unordered_map>

namespace kx::tpl {

namespace {

const TitleStackSpec kDefaultStack {};

struct Size {
    double w = 0.0;
    double h = 0.0;
};

struct ChildSizes {
    std::vector<std::size_t> order;
    std::vector<Size> sizes; // by position in `order`
    double maxW = 0.0;
    double maxH = 0.0;
    double main = 0.0;
    double cross = 0.0;
};

class LayoutEngine {
public:
    LayoutEngine(const TitleTemplateSpec& spec, const TitleTextMeasure& measure)
        : m_measure(measure)
    {
        for (const TitleImageSpec& i : spec.images)
            m_images.emplace(i.id, &i);
        for (const TitleTextSpec& t : spec.titles)
            m_titles.emplace(t.id, &t);
        for (const TitleStackSpec& s : spec.stacks)
            m_stacks.emplace(s.id, &s);
    }

    Size measure(const TitleLayoutNode& node)
    {
        if (!node.elements.empty()) {
            const TitleStackSpec& stack = resolveStack(node);
            const int axis = resolveAxis(stack.axis);
            const ChildSizes c = measureChildren(node, stack, axis);
            Size content;
            if (axis == 0)
                content = { c.main, c.cross };
            else if (axis == 1)
                content = { c.cross, c.main };
            else
                content = { c.maxW, c.maxH };
            return { content.w + stack.padding.left + stack.padding.right,
                content.h + stack.padding.top + stack.padding.bottom };
        }
        if (findImage(node.id))
            return measureImage(node);
        if (findTitle(node.id)) {
            const auto [w, h] = m_measure(node.id);
            return { w, h };
        }
        warnUnknownRef(node.id);
        return {};
    }

    void place(
        const TitleLayoutNode& node, double x, double y, TitleLayoutResult& result, double wOverride, double hOverride)
    {
        if (!node.elements.empty()) {
            placeStack(node, x, y, result);
            return;
        }
        if (!findImage(node.id) && !findTitle(node.id)) {
            warnUnknownRef(node.id);
            return;
        }
        const Size s = measure(node);
        result.items.push_back(
            { node.id, x, y, wOverride >= 0 ? wOverride : s.w, hOverride >= 0 ? hOverride : s.h, s.w, s.h });
    }

private:
    Size measureImage(const TitleLayoutNode& node)
    {
        if (node.width < 0 || node.height < 0) {
            if (!m_warnedImageBox) {
                m_warnedImageBox = true;
                spdlog::warn("title template layout: image refId={} has no layout box, using 0x0", node.id);
            }
            return {};
        }
        return { node.width, node.height };
    }

    std::vector<std::size_t> childOrder(const TitleLayoutNode& node, const TitleStackSpec& stack) const
    {
        std::vector<std::size_t> order(node.elements.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        if (stack.flip)
            std::reverse(order.begin(), order.end());
        return order;
    }

    ChildSizes measureChildren(const TitleLayoutNode& node, const TitleStackSpec& stack, int axis)
    {
        ChildSizes c;
        c.order = childOrder(node, stack);
        for (std::size_t idx : c.order) {
            const Size s = measure(node.elements[idx]);
            c.sizes.push_back(s);
            c.maxW = std::max(c.maxW, s.w);
            c.maxH = std::max(c.maxH, s.h);
            if (axis == 1) {
                c.main += s.h;
                c.cross = std::max(c.cross, s.w);
            } else {
                c.main += s.w;
                c.cross = std::max(c.cross, s.h);
            }
        }
        if (axis != 2 && !c.order.empty())
            c.main += static_cast<double>(c.order.size() - 1) * stack.spacing;
        return c;
    }

    const TitleStackSpec& resolveStack(const TitleLayoutNode& node)
    {
        if (const auto it = m_stacks.find(node.id); it != m_stacks.end())
            return *it->second;
        if (!m_warnedStack) {
            m_warnedStack = true;
            spdlog::warn("title template layout: no stack for container refId={}, using vertical default", node.id);
        }
        return kDefaultStack;
    }

    int resolveAxis(std::int32_t axis)
    {
        if (axis == 0 || axis == 1 || axis == 2)
            return axis;
        if (!m_warnedAxis) {
            m_warnedAxis = true;
            spdlog::warn("title template layout: unrecognized axis={}, defaulting to vertical", axis);
        }
        return 1;
    }

    void placeStack(const TitleLayoutNode& node, double x, double y, TitleLayoutResult& result)
    {
        const TitleStackSpec& stack = resolveStack(node);
        const int axis = resolveAxis(stack.axis);
        const ChildSizes c = measureChildren(node, stack, axis);
        if (axis == 2) {
            placeOverlay(node, stack, c, x, y, result);
            return;
        }
        if (axis == 1) {
            const double crossBase = x + stack.padding.left;
            double pos = y + stack.padding.top;
            for (std::size_t i = 0; i < c.order.size(); ++i) {
                const TitleLayoutNode& child = node.elements[c.order[i]];
                place(child, crossBase + crossOffset(child, stack, axis, c.cross, c.sizes[i].w), pos, result, -1, -1);
                pos += c.sizes[i].h + stack.spacing;
            }
        } else {
            const double crossBase = y + stack.padding.top;
            double pos = x + stack.padding.left;
            for (std::size_t i = 0; i < c.order.size(); ++i) {
                const TitleLayoutNode& child = node.elements[c.order[i]];
                place(child, pos, crossBase + crossOffset(child, stack, axis, c.cross, c.sizes[i].h), result, -1, -1);
                pos += c.sizes[i].w + stack.spacing;
            }
        }
    }

    // 0 start, 1 centre, 2 end.
    static double offsetFor(int choice, double freeSpace)
    {
        return choice == 1 ? freeSpace * 0.5 : (choice == 2 ? freeSpace : 0.0);
    }

    static int fromTitleAlignment(std::int32_t alignment) { return alignment == 1 ? 1 : (alignment == 2 ? 2 : 0); }

    double crossOffset(
        const TitleLayoutNode& child, const TitleStackSpec& stack, int axis, double crossMax, double childCross)
    {
        const double freeSpace = crossMax - childCross;
        if (stack.alignmentX >= 0 || stack.alignmentY >= 0) {
            const std::int32_t a = axis == 1 ? stack.alignmentX : stack.alignmentY;
            return offsetFor(a == 1 ? 1 : (a == 2 ? 2 : 0), freeSpace);
        }
        if (axis == 1) {
            if (const TitleTextSpec* t = findTitle(child.id))
                return offsetFor(fromTitleAlignment(t->alignment), freeSpace);
            if (!child.elements.empty()) {
                bool uniform = true;
                std::int32_t alignment = 0;
                for (std::size_t i = 0; i < child.elements.size() && uniform; ++i) {
                    const TitleLayoutNode& e = child.elements[i];
                    const TitleTextSpec* t = e.elements.empty() ? findTitle(e.id) : nullptr;
                    if (!t || (i > 0 && t->alignment != alignment))
                        uniform = false;
                    else
                        alignment = t->alignment;
                }
                if (uniform)
                    return offsetFor(fromTitleAlignment(alignment), freeSpace);
            }
            return offsetFor(1, freeSpace);
        }
        const std::int32_t a = stack.alignment;
        if (a == 0)
            return offsetFor(1, freeSpace);
        if (a == 2)
            return offsetFor(2, freeSpace);
        if (a >= 4 && !m_warnedAlignment) {
            m_warnedAlignment = true;
            spdlog::warn("title template layout: unrecognized alignment={}, defaulting to start", a);
        }
        return 0.0;
    }

    void placeOverlay(const TitleLayoutNode& node, const TitleStackSpec& stack, const ChildSizes& c, double x, double y,
        TitleLayoutResult& result)
    {
        const double W = c.maxW;
        const double H = c.maxH;
        const double ox = x + stack.padding.left;
        const double oy = y + stack.padding.top;
        const bool byAxes = stack.alignmentX >= 0 || stack.alignmentY >= 0;
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            const TitleLayoutNode& child = node.elements[c.order[i]];
            const bool hasTitle = findTitle(child.id) || subtreeHasTitle(child);
            int modeX = child.layoutModeX;
            if (modeX < 0) {
                if (stack.alignmentX >= 0) {
                    const int a = stack.alignmentX;
                    modeX = (a == 0 || a == 3) ? 1 : (a == 2 ? 2 : 0);
                } else if (stack.alignmentY >= 0) {
                    modeX = 0;
                } else {
                    const int a = stack.alignment;
                    modeX = a == 2 ? 2 : (a == 3 ? 1 : (a == 4 ? 2 : 0));
                }
            }
            int modeY = child.layoutModeY;
            if (modeY < 0) {
                if (byAxes) {
                    const int a = stack.alignmentY;
                    modeY = (a == 0 || a == 3) ? 1 : (a == 2 ? 2 : 0);
                } else {
                    const int a = stack.alignment;
                    if (a == 1)
                        modeY = 1;
                    else if (a == 2 || a == 4)
                        modeY = hasTitle ? 0 : 2;
                    else if (a == 3)
                        modeY = hasTitle ? 0 : 1;
                    else
                        modeY = 0;
                }
            }
            const auto offset = [](int mode, double M, double s) {
                switch (mode) {
                case 1:
                case 3:
                    return 0.0;
                case 2:
                    return M - s;
                default:
                    return (M - s) * 0.5;
                }
            };
            place(child, ox + offset(modeX, W, c.sizes[i].w), oy + offset(modeY, H, c.sizes[i].h), result,
                modeX == 3 ? W : -1, modeY == 3 ? H : -1);
        }
    }

    bool subtreeHasTitle(const TitleLayoutNode& node) const
    {
        for (const TitleLayoutNode& e : node.elements) {
            if (findTitle(e.id) || subtreeHasTitle(e))
                return true;
        }
        return false;
    }

    void warnUnknownRef(std::int32_t id)
    {
        if (!m_warnedRef) {
            m_warnedRef = true;
            spdlog::warn("title template layout: refId={} is not a stack, image, or title, skipping", id);
        }
    }

    const TitleImageSpec* findImage(std::int32_t id) const
    {
        const auto it = m_images.find(id);
        return it == m_images.end() ? nullptr : it->second;
    }

    const TitleTextSpec* findTitle(std::int32_t id) const
    {
        const auto it = m_titles.find(id);
        return it == m_titles.end() ? nullptr : it->second;
    }

    const TitleTextMeasure& m_measure;
    std::unordered_map<std::int32_t, const TitleImageSpec*> m_images; // emplace keeps the first
    std::unordered_map<std::int32_t, const TitleTextSpec*> m_titles;
    std::unordered_map<std::int32_t, const TitleStackSpec*> m_stacks;
    bool m_warnedAxis = false;
    bool m_warnedAlignment = false;
    bool m_warnedStack = false;
    bool m_warnedRef = false;
    bool m_warnedImageBox = false;
};

} // namespace

TitleLayoutResult layoutTitleTemplate(const TitleTemplateSpec& spec, const TitleTextMeasure& measure)
{
    LayoutEngine engine(spec, measure);
    TitleLayoutResult result;
    const Size root = engine.measure(spec.layout);
    result.width = root.w;
    result.height = root.h;
    engine.place(spec.layout, 0.0, 0.0, result, -1, -1);
    return result;
}

} // namespace kx::tpl

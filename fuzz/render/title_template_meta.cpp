// meta.json of a title template with arbitrary contents: reading either fails cleanly or yields a
// record whose titles are not empty, whose named files stay inside the payload folder, whose
// keyframe lists are sorted, and which the layout engine and the effect evaluation accept.
#include "render/titles/TitleEffects.h"
#include "render/titles/TitleTemplateLayout.h"
#include "render/titles/TitleTemplateSpec.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <string>
#include <unordered_set>

namespace {

bool sorted(const std::vector<kx::tpl::TitleKeyframe>& list)
{
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i - 1].timeOffsetUs > list[i].timeOffsetUs)
            return false;
    return true;
}

void checkAnimation(const std::optional<kx::tpl::TitleKeyframeAnimation>& a)
{
    if (!a)
        return;
    if (a->inKeyframes.empty() && a->loopKeyframes.empty())
        __builtin_trap();
    if (!sorted(a->inKeyframes) || !sorted(a->loopKeyframes) || a->original.timeOffsetUs != 0)
        __builtin_trap();
    for (std::int64_t t : { std::int64_t(-1000000), std::int64_t(0), std::int64_t(1234567), std::int64_t(1) << 40 })
        (void)kx::tpl::evaluateKeyframeAnimation(*a, t);
}

bool inside(const std::filesystem::path& p, const std::filesystem::path& dir)
{
    if (p.empty())
        return true;
    const std::string s = p.string();
    return s.compare(0, dir.string().size(), dir.string()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    const std::filesystem::path dir = "/payload";
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto spec = kx::tpl::parseTitleTemplateSpecJson(text, dir);
    if (!spec)
        return 0;
    if (spec->titles.empty() || spec->designWidth != 375 || spec->payloadDir != dir)
        __builtin_trap();
    for (const auto& t : spec->titles) {
        if (!inside(t.fontPath, dir))
            __builtin_trap();
        if (t.bubbling && t.bubbling->count < 1)
            __builtin_trap();
        checkAnimation(t.keyframeAnimation);
    }
    for (const auto& i : spec->images) {
        if (!inside(i.path, dir))
            __builtin_trap();
        checkAnimation(i.keyframeAnimation);
    }
    const auto order = kx::tpl::collectTitleFieldRects(*spec);
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t i : order)
        if (i >= spec->titles.size() || !seen.insert(i).second)
            __builtin_trap();
    const auto layout = kx::tpl::layoutTitleTemplate(
        *spec, [](std::int32_t id) { return std::pair<double, double>(double(id & 63), double((id >> 6) & 31)); });
    (void)layout;
    return 0;
}

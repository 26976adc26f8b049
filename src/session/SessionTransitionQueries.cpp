#include "session/SessionTransitionQueries.h"

#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace kx {

namespace {

constexpr int kNone = 1000;

struct IconNames {
    int type;
    const char* panel;
    const char* track;
};

// Types 9 and 10 depend on the kind and are handled before this table.
constexpr std::array<IconNames, 41> kIcons { {
    { 1, "fade_black", "small_black" },
    { 2, "fade_white", "small_white" },
    { 3, "dissolve", "small_dissolve" },
    { 4, "dissolve_2", "small_dissolve_2" },
    { 5, "flood_light", "small_flood_light" },
    { 6, "blur", "small_blur" },
    { 7, "pixelate", "small_pixelate" },
    { 8, "blink", "small_blink" },
    { 20, "zoom_blur", "small_zoom_blur" },
    { 21, "zoom_blur_reverse", "small_zoom_blur_reverse" },
    { 30, "zoom_out_left", "small_zoom_out_left" },
    { 31, "zoom_in_right", "small_zoom_in_right" },
    { 40, "shake_to_bottom_left", "small_shake_to_bottom_left" },
    { 41, "shake_to_top_right", "small_shake_to_top_right" },
    { 42, "shake_to_top_left", "small_shake_to_top_left" },
    { 43, "shake_to_bottom_right", "small_shake_to_bottom_right" },
    { 50, "shake_to_left", "small_shake_to_left" },
    { 51, "shake_to_right", "small_shake_to_right" },
    { 52, "shake_to_top", "small_shake_to_top" },
    { 53, "shake_to_bottom", "small_shake_to_bottom" },
    { 60, "circle_crop_in", "small_circle_crop_in" },
    { 61, "circle_crop_out", "small_circle_crop_out" },
    { 70, "push_to_left", "small_push_to_left" },
    { 71, "push_to_right", "small_push_to_right" },
    { 72, "push_to_top", "small_push_to_top" },
    { 73, "push_to_bottom", "small_push_to_bottom" },
    { 80, "rotate_blur_reverse", "small_rotate_blur_reverse" },
    { 81, "rotate_blur", "small_rotate_blur" },
    { 90, "spin_right", "small_spin_right" },
    { 91, "spin_left", "small_spin_left" },
    { 100, "slide_to_left", "small_slide_to_left" },
    { 101, "slide_to_right", "small_slide_to_right" },
    { 102, "slide_to_top", "small_slide_to_top" },
    { 103, "slide_to_bottom", "small_slide_to_bottom" },
    { 110, "wipe_from_right", "small_wipe_from_right" },
    { 111, "wipe_from_left", "small_wipe_from_left" },
    { 112, "wipe_from_bottom", "small_wipe_from_bottom" },
    { 113, "wipe_from_top", "small_wipe_from_top" },
    { 300, "", "small_matte" },
    { 301, "", "small_matte" },
    { kNone, "none", "" },
} };

const IconNames* findIcons(int type)
{
    for (const IconNames& n : kIcons)
        if (n.type == type)
            return &n;
    return nullptr;
}

QString openClose(int type, int kind, bool track)
{
    const char* axis = type == 9 ? "vertical" : "horizontal";
    return QString::fromLatin1(track ? "small_" : "") + QString::fromLatin1(axis)
        + QString::fromLatin1(kind == transition_kind::Head ? "_open" : "_close");
}

const PageState* openPage(const EditorSession& session)
{
    const Project* project = session.project();
    return project && project->isOpen() ? &project->currentState() : nullptr;
}

// The main track's slices, or null when there is none to show junctions for.
const std::vector<VideoSlice>* mainSlices(const EditorSession& session)
{
    const PageState* page = openPage(session);
    if (!page || page->videoTracks.empty() || page->videoTracks.front().items.empty())
        return nullptr;
    return &page->videoTracks.front().items;
}

const TransitionModel* slot(const EditorSession& session, int index)
{
    const std::vector<VideoSlice>* slices = mainSlices(session);
    if (!slices || index < 0)
        return nullptr;
    const int n = static_cast<int>(slices->size());
    if (index > n)
        return nullptr;
    const PageState* page = openPage(session);
    if (index == 0)
        return &page->headTransition;
    if (index == n)
        return &page->tailTransition;
    return &(*slices)[static_cast<std::size_t>(index)].transition;
}

} // namespace

QString transitionPanelIconBasename(int type, int kind)
{
    if (type == 9 || type == 10)
        return openClose(type, kind, false);
    const IconNames* n = findIcons(type);
    return n ? QString::fromLatin1(n->panel) : QString();
}

QString transitionTrackIconBasename(int type, int kind)
{
    QString base;
    if (type == 9 || type == 10)
        base = openClose(type, kind, true);
    else if (const IconNames* n = findIcons(type))
        base = QString::fromLatin1(n->track);
    if (base.isEmpty())
        return {};
    const bool raster = base.startsWith(QLatin1String("small_shake")) || base.startsWith(QLatin1String("small_rotate"))
        || base.startsWith(QLatin1String("small_spin"));
    return base + QLatin1String(raster ? ".png" : ".svg");
}

int transitionTypeForFamilyVariant(int family, int variantIndex)
{
    static const std::vector<std::vector<int>> kFamilies = {
        { kNone },
        { 1 },
        { 2 },
        { 3 },
        { 4 },
        { 5 },
        { 6 },
        { 7 },
        { 8 },
        { 9 },
        { 10 },
        { 20, 21 },
        { 30, 31 },
        { 43, 41, 42, 40 },
        { 53, 51, 52, 50 },
        { 60, 61 },
        { 73, 71, 72, 70 },
        { 81, 80 },
        { 90, 91 },
        { 103, 101, 102, 100 },
        { 113, 111, 112, 110 },
        { 301 },
    };
    if (family < 0 || family >= static_cast<int>(kFamilies.size()))
        return kNone;
    const std::vector<int>& types = kFamilies[static_cast<std::size_t>(family)];
    if (variantIndex < 0)
        return types.front();
    return types[static_cast<std::size_t>(variantIndex) % types.size()];
}

int transitionSlotCount(const EditorSession& session)
{
    const std::vector<VideoSlice>* slices = mainSlices(session);
    return slices ? static_cast<int>(slices->size()) + 1 : 0;
}

int transitionTypeAtIndex(const EditorSession& session, int index)
{
    const TransitionModel* t = slot(session, index);
    return t ? static_cast<int>(t->type) : kNone;
}

std::int64_t transitionIntervalUsAtIndex(const EditorSession& session, int index)
{
    const TransitionModel* t = slot(session, index);
    return t ? t->intervalUs : 0;
}

int headTransitionType(const EditorSession& session)
{
    const PageState* page = openPage(session);
    return page ? static_cast<int>(page->headTransition.type) : kNone;
}

std::int64_t headTransitionIntervalUs(const EditorSession& session)
{
    const PageState* page = openPage(session);
    return page ? page->headTransition.intervalUs : 0;
}

int tailTransitionType(const EditorSession& session)
{
    const PageState* page = openPage(session);
    return page ? static_cast<int>(page->tailTransition.type) : kNone;
}

std::int64_t tailTransitionIntervalUs(const EditorSession& session)
{
    const PageState* page = openPage(session);
    return page ? page->tailTransition.intervalUs : 0;
}

std::optional<TransitionPreviewWindow> transitionPreviewWindow(
    const PageState& page, int kind, const std::string& sliceUuid, std::int64_t lengthUs, std::int64_t rollUs)
{
    const std::int64_t endUs = page.mainTrackEndUs();
    if (endUs <= 0 || page.videoTracks.empty())
        return std::nullopt;
    const std::vector<VideoSlice>& slices = page.videoTracks.front().items;
    TransitionPreviewWindow w;
    if (kind == transition_kind::Tail) {
        w = { endUs - rollUs - lengthUs, endUs + rollUs, endUs };
    } else if (kind == transition_kind::Head) {
        std::int64_t first = std::numeric_limits<std::int64_t>::max();
        for (const VideoSlice& s : slices)
            first = std::min(first, s.startTimeUs);
        if (slices.empty())
            return std::nullopt;
        w = { first - rollUs, first + lengthUs + rollUs, first };
    } else if (kind == transition_kind::Between) {
        const auto it
            = std::find_if(slices.begin(), slices.end(), [&](const VideoSlice& s) { return s.uuid == sliceUuid; });
        if (it == slices.end())
            return std::nullopt;
        const std::int64_t half = lengthUs / 2;
        w = { it->startTimeUs - rollUs - half, it->startTimeUs + rollUs + half, it->startTimeUs };
    } else {
        return std::nullopt;
    }
    const std::int64_t last = std::max<std::int64_t>(endUs - 1, 0);
    w.startUs = std::clamp<std::int64_t>(w.startUs, 0, last);
    w.endUs = std::clamp<std::int64_t>(w.endUs, 0, last);
    if (w.startUs >= w.endUs)
        return std::nullopt;
    return w;
}

bool transitionPreviewRangeMs(const EditorSession& session, int kind, const QString& sliceUuid, qint64* startMs,
    qint64* endMs, qint64* junctionMs, std::int64_t transitionMs, std::int64_t rollMs)
{
    const PageState* page = openPage(session);
    if (!page || kind < 0 || kind > 2)
        return false;
    const std::int64_t lengthUs = transitionMs < 1 ? 0 : transitionMs * 1000;
    const std::int64_t rollUs = rollMs < 1 ? 400000 : rollMs * 1000;
    const auto w = transitionPreviewWindow(*page, kind, sliceUuid.toStdString(), lengthUs, rollUs);
    if (!w)
        return false;
    if (startMs)
        *startMs = w->startUs / 1000;
    if (endMs)
        *endMs = w->endUs / 1000;
    if (junctionMs)
        *junctionMs = w->junctionUs / 1000;
    return true;
}

} // namespace kx

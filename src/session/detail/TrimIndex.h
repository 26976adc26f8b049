#pragma once

// Slice trims that keep the session's item index and undo exact. A main-track trim can take up a
// gap or leave one behind: the rows of the later slices move, and trimming back with the old values
// does not bring a removed gap back (or brings it back as a new item). Such trims keep the main
// track's slices from both sides and put them back on undo and redo.

#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kx::detail {

inline std::size_t mainItemCount(const PageState& page)
{
    return page.videoTracks.empty() ? 0 : page.videoTracks.front().items.size();
}

inline bool trimSliceKeepingIndex(EditorSession& session, Project& project, std::string_view uuid, std::int64_t beginUs,
    std::int64_t endUs, std::int64_t displayDurationUs, std::optional<std::int64_t> startUs, bool ripple)
{
    const std::size_t before = mainItemCount(project.currentState());
    const bool ok = project.trimVideoSlice(uuid, beginUs, endUs, displayDurationUs, startUs, ripple);
    if (mainItemCount(project.currentState()) != before)
        session.rebuildUuidIndex();
    return ok;
}

// The main track on both sides of one trim, kept only when the trim changed its number of slices.
class MainTrackTrimMemo {
public:
    // The main track before the trim (at the begin of a gesture, or before the first apply).
    void recordBefore(const PageState& page)
    {
        if (!page.videoTracks.empty())
            m_before = page.videoTracks.front().items;
    }
    void recordBefore(std::vector<VideoSlice> items) { m_before = std::move(items); }
    // The main track after the trim; both sides are dropped when the slice count did not change.
    void recordAfter(const PageState& page)
    {
        if (!m_before || page.videoTracks.empty() || page.videoTracks.front().items.size() == m_before->size()) {
            m_before.reset();
            return;
        }
        m_after = page.videoTracks.front().items;
    }
    bool hasAfter() const { return m_after.has_value(); }
    bool hasBefore() const { return m_before.has_value(); }
    // Puts one side back; false when nothing is kept for it.
    bool restore(EditorSession& session, Project& project, bool applying) const
    {
        const auto& side = applying ? m_after : m_before;
        PageState& page = project.currentState();
        if (!side || page.videoTracks.empty())
            return false;
        page.videoTracks.front().items = *side;
        project.recalculateDuration();
        project.markModified();
        session.rebuildUuidIndex();
        return true;
    }

private:
    std::optional<std::vector<VideoSlice>> m_before;
    std::optional<std::vector<VideoSlice>> m_after;
};

} // namespace kx::detail

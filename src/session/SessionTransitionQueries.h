#pragma once

// What the transition panel and the timeline ask about the main track's junctions: the slot
// count, type and length per slot (slot 0 the page's head transition, slot n its tail, slot i the
// transition stored on main-track slice i), the type a panel tile stands for, the icon names of a
// type and the time window a transition is previewed over. GUI thread.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace kx {

class EditorSession;
struct PageState;

// Position of a transition as the panel uses it.
namespace transition_kind {
inline constexpr int Between = 0;
inline constexpr int Head = 1;
inline constexpr int Tail = 2;
} // namespace transition_kind

QString transitionPanelIconBasename(int type, int kind = transition_kind::Between);
// File name (with ".png" or ".svg") of the timeline icon; empty for none.
QString transitionTrackIconBasename(int type, int kind = transition_kind::Between);
int transitionTypeForFamilyVariant(int family, int variantIndex);

int transitionSlotCount(const EditorSession& session);
int transitionTypeAtIndex(const EditorSession& session, int index);
std::int64_t transitionIntervalUsAtIndex(const EditorSession& session, int index);
int headTransitionType(const EditorSession& session);
std::int64_t headTransitionIntervalUs(const EditorSession& session);
int tailTransitionType(const EditorSession& session);
std::int64_t tailTransitionIntervalUs(const EditorSession& session);

struct TransitionPreviewWindow {
    std::int64_t startUs = 0;
    std::int64_t endUs = 0;
    std::int64_t junctionUs = 0;
};

// The window of a page for a transition of length lengthUs with rollUs before and after it,
// clamped to the main track; none when it is empty or the slice is not on the main track.
std::optional<TransitionPreviewWindow> transitionPreviewWindow(
    const PageState& page, int kind, const std::string& sliceUuid, std::int64_t lengthUs, std::int64_t rollUs);

// The session's form: milliseconds in and out (transitionMs < 1: no length, rollMs < 1: 400 ms);
// each out pointer may be null.
bool transitionPreviewRangeMs(const EditorSession& session, int kind, const QString& sliceUuid, qint64* startMs,
    qint64* endMs, qint64* junctionMs, std::int64_t transitionMs, std::int64_t rollMs);

} // namespace kx

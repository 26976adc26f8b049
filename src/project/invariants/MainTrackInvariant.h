#pragma once

#include <string_view>

namespace kx {

struct PageState;

// Checks that every main-track slice begins exactly where the previous one ends (after sorting
// by start time). Logs one warning per broken junction, tagged with the occasion ("save",
// "autosave", "openProject", ...), and changes nothing. Returns false when a junction is broken.
bool checkMainTrackContiguity(const PageState& page, std::string_view tag);

} // namespace kx

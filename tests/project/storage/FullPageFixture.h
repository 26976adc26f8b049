#pragma once
// A page in which every stored record holds values other than its defaults, in the form a read
// produces (raw companions, derived fields and sorted compact texts filled in), so that a write
// followed by a read gives an equal page.
#include "project/model/PageState.h"

#include <string>

namespace kx::test {

// Project paths inside the page lie below `projectBase` (UTF-8, forward slashes).
PageState makeFullPage(const std::string& projectBase);

VideoSlice makeFullVideoSlice(const std::string& projectBase, int index);
SubtitleItem makeFullSubtitleItem(int index);
MusicItem makeFullMusicItem(const std::string& projectBase, int index);
Keyframe makeFullKeyframe(std::int64_t timeOffsetUs);

} // namespace kx::test

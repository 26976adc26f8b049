#pragma once

// The page in the mobile project format, as far as the desktop step file carries it: every step
// file also holds these keys so that one file serves both editors.
//
// The page-level keys follow the mobile format. The four item lists ("mVideoSlices" = the main
// track, "mStickerItems" = the overlay lanes, "mMusicItems", "mSubtitleItems") currently hold the
// items in their desktop object form, which shares its keys with the mobile records; the package
// translation replaces them with its own record writers.

#include "project/model/PageState.h"

#include <nlohmann/json.hpp>

namespace kx {

// Changes nothing; throws only the JSON library's errors.
nlohmann::json toMobilePageJson(const PageState& page);

} // namespace kx

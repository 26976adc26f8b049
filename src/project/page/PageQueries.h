#pragma once

#include <string_view>

namespace kx {

struct PageState;

// True when a text item of the page carries speech made by the text-to-speech task `taskUuid`
// (false for an empty task id).
bool hasTtsTaskCaption(const PageState& page, std::string_view taskUuid);

} // namespace kx

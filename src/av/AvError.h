#pragma once
// FFmpeg's text for an error code.
#include <string>

namespace kx::av {

// av_strerror's text ("Operation not permitted", "End of file", ...); "error <n>" when FFmpeg
// has none.
std::string avErrorText(int errorCode);

} // namespace kx::av

#include "av/AvError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace kx::av {

std::string avErrorText(int errorCode)
{
    char buf[AV_ERROR_MAX_STRING_SIZE + 64] = {};
    if (av_strerror(errorCode, buf, sizeof buf) < 0 && buf[0] == '\0') {
        return "error " + std::to_string(errorCode);
    }
    return buf;
}

} // namespace kx::av

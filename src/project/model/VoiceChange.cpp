#include "project/model/VoiceChange.h"

#include <filesystem>
#include <system_error>

namespace kx {

bool VoiceChangeParams::covers(std::int64_t beginUs, std::int64_t lengthUs) const
{
    if (voiceId.empty() || audioPath.empty() || originalRangeStartUs < 0 || originalRangeDurationUs <= 0
        || lengthUs <= 0) {
        return false;
    }
    return beginUs >= originalRangeStartUs && beginUs + lengthUs <= originalRangeStartUs + originalRangeDurationUs;
}

bool VoiceChangeParams::hasUsableAudio() const
{
    if (voiceId.empty() || audioPath.empty()) {
        return false;
    }
    std::error_code ec;
    const std::filesystem::path file(std::u8string(audioPath.begin(), audioPath.end()));
    // symlink_status: a link is not followed, so it does not count as a regular file.
    const std::filesystem::file_status st = std::filesystem::symlink_status(file, ec);
    if (ec || !std::filesystem::is_regular_file(st)) {
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    return !ec && size > 0;
}

} // namespace kx

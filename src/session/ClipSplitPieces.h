#pragma once

// The two pieces of an item cut at a timeline time: source ranges, speed curves, reversed media,
// effect windows, keyframes and fades divided so that the pieces play as the item did.
// Pure computation over model records; the clip edit controller pushes the result.

#include "project/model/Model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kx {

template <typename Item> struct SplitPieces {
    Item left;
    Item right;
};

// Pieces of a video, photo, magnifier or mosaic slice cut at timeline time t (strictly inside it).
SplitPieces<VideoSlice> splitSlicePieces(
    const VideoSlice& slice, std::int64_t t, const std::string& leftUuid, const std::string& rightUuid);

// Pieces of a music item cut at t (one source microsecond per timeline microsecond).
SplitPieces<MusicItem> splitMusicPieces(
    const MusicItem& item, std::int64_t t, const std::string& leftUuid, const std::string& rightUuid);

// Pieces of a subtitle or text item cut at t, with new texts when given. The right piece gets
// `rightCaptionId` when the item has a caption id.
SplitPieces<SubtitleItem> splitSubtitlePieces(const SubtitleItem& item, std::int64_t t, const std::string& leftUuid,
    const std::string& rightUuid, const std::string& rightCaptionId, std::optional<std::string> leftText = {},
    std::optional<std::string> rightText = {});

// Clips an effect window (seconds from the slice start) to the window [offsetUs, offsetUs +
// lengthUs) of a piece; nothing when less than 0.2 s remains. Times are rounded to milliseconds.
std::optional<std::pair<double, double>> clipEffectWindow(
    double localStart, double length, std::int64_t offsetUs, std::int64_t lengthUs);

} // namespace kx

#include "core/atlas/AtlasFrameBound.h"

#include "core/atlas/AtlasFormat.h"
#include "utils/Paths.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace kx::atlas {
namespace {

struct InputClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

} // namespace

std::optional<std::int64_t> countVideoFramesUpTo(const std::string& path, std::int64_t limit)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, InputClose> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return std::nullopt;
    const std::int64_t recorded = input->streams[stream]->nb_frames;
    if (recorded > 0)
        return recorded > limit ? std::nullopt : std::optional<std::int64_t>(recorded);
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet)
        return std::nullopt;
    std::int64_t frames = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && ++frames > limit)
            return std::nullopt;
        av_packet_unref(packet.get());
    }
    return frames;
}

DenseAnchorBound denseAnchorBoundForFrames(const std::string& path, std::int64_t durationUs, std::int64_t anchorUs)
{
    const DenseAnchorBound unchanged { anchorUs, 0 };
    if (durationUs <= 0 || anchorUs <= 0)
        return unchanged;
    const std::int64_t planned
        = std::min<std::int64_t>(durationUs / anchorUs + (durationUs % anchorUs != 0 ? 1 : 0), kAtlasMaxAnchors);
    if (planned <= 1)
        return unchanged;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(utf8ToPath(path), ec);
    if (ec || bytes >= static_cast<std::uintmax_t>(planned) * kFrameScanBytesPerSlot)
        return unchanged;
    const std::optional<std::int64_t> frames = countVideoFramesUpTo(path, planned);
    if (!frames || *frames >= planned)
        return unchanged;
    const std::int64_t slotCount = std::max<std::int64_t>(*frames, 1);
    const std::int64_t wanted = durationUs / slotCount + (durationUs % slotCount != 0 ? 1 : 0);
    const DenseAnchorBound bound { std::clamp(wanted, anchorUs, std::max(anchorUs, kAtlasMaxAnchorUs)), slotCount };
    SPDLOG_WARN("ThumbnailAtlasBuilder: '{}' has {} frames for {} planned slots over {} us; anchor step {} us -> {} "
                "us, at most {} slots",
        path, *frames, planned, durationUs, anchorUs, bound.stepUs, bound.maxSlots);
    return bound;
}

} // namespace kx::atlas

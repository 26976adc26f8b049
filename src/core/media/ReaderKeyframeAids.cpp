// Keyframe knowledge used to land seeks: the container's own index (MOV/MP4 family) and the
// list of keyframe times handed to thumbnail atlases.
#include "core/media/MediaSourceReaderImpl.h"

#include "av/decoder/HevcAlphaLayers.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

bool isMovFamily(const AVFormatContext* formatCtx)
{
    return formatCtx && formatCtx->iformat && formatCtx->iformat->name
        && std::strstr(formatCtx->iformat->name, "mov") != nullptr;
}

bool learnedKeyframeSeekDisabledByEnv()
{
    const char* v = std::getenv("KX_DISABLE_LEARNED_KEYFRAME_SEEK");
    return v && v[0] == '1';
}

// The upper median of the gaps between neighbouring times (0 when there is no positive gap).
std::int64_t medianGap(const std::vector<std::int64_t>& sortedTimes)
{
    std::vector<std::int64_t> gaps;
    for (std::size_t i = 1; i < sortedTimes.size(); ++i)
        gaps.push_back(sortedTimes[i] - sortedTimes[i - 1]);
    if (gaps.empty())
        return 0;
    std::sort(gaps.begin(), gaps.end());
    return gaps[gaps.size() / 2];
}

} // namespace

void MediaSourceReader::Impl::prepareKeyframeSeekAids()
{
    keyframeIndexUs.clear();
    observedKeyframes.clear();
    observedSeekEnabled = false;

    const AVStream* st = videoSt();
    if (!st || !isMovFamily(formatCtx))
        return;

    const AVCodecParameters* par = st->codecpar;
    if (par->codec_id == AV_CODEC_ID_H264) {
        observedSeekEnabled = true;
    } else if (par->codec_id == AV_CODEC_ID_HEVC) {
        const std::size_t size = par->extradata ? static_cast<std::size_t>(par->extradata_size) : 0;
        observedSeekEnabled = !hvccDeclaresMultipleLayers(par->extradata, size);
    }
    if (learnedKeyframeSeekDisabledByEnv())
        observedSeekEnabled = false;

    if (!videoTimeBaseValid())
        return;
    AVStream* mst = videoSt();
    const int entries = avformat_index_get_entries_count(mst);
    if (entries <= 1)
        return;
    std::vector<std::int64_t> times;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(mst, i);
        if (!e || !(e->flags & AVINDEX_KEYFRAME))
            continue;
        const std::int64_t us = videoTsToUs(e->timestamp);
        if (us >= 0)
            times.push_back(us);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (times.size() < 2)
        return;

    const bool mayBeIncomplete = st->nb_frames <= 0 || entries < st->nb_frames;
    if (gopUs > 0 && mayBeIncomplete) {
        const double ratio = static_cast<double>(medianGap(times)) / static_cast<double>(gopUs);
        if (ratio < 0.75 || ratio > 1.33)
            return; // the index disagrees with what the probe saw: do not trust it
    }
    keyframeIndexUs = std::move(times);
}

std::vector<std::int64_t> MediaSourceReader::Impl::keyframeTimestampsUs() const
{
    std::vector<std::int64_t> out;
    if (!isOpen || !videoTimeBaseValid())
        return out;
    AVStream* st = videoSt();
    const int entries = avformat_index_get_entries_count(st);
    if (entries <= 0) {
        SPDLOG_DEBUG("MediaSourceReader::getVideoKeyframeTimestampsUs: empty index for '{}' (caller should fall back "
                     "to dense)",
            shortPath());
        return out;
    }
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e || !(e->flags & AVINDEX_KEYFRAME))
            continue;
        const std::int64_t us = std::max<std::int64_t>(0, videoTsToUs(e->timestamp));
        if (!out.empty() && out.back() == us)
            continue;
        out.push_back(us);
    }
    const double seconds = static_cast<double>(info.durationUs) / 1e6;
    if (!out.empty() && seconds > 0.0) {
        SPDLOG_DEBUG("MediaSourceReader::getVideoKeyframeTimestampsUs: path='{}' keyframes={} duration={:.2f}s "
                     "density={:.4f} kf/s",
            shortPath(), out.size(), seconds, static_cast<double>(out.size()) / seconds);
    } else {
        SPDLOG_DEBUG("MediaSourceReader::getVideoKeyframeTimestampsUs: path='{}' keyframes={} (duration unknown)",
            shortPath(), out.size());
    }
    return out;
}

} // namespace kx

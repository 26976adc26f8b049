#include "proxy/ProxyValidation.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <spdlog/spdlog.h>

#include <cmath>

namespace kx::proxy {

VideoStreamProbe probeVideoStream(const std::string& path)
{
    VideoStreamProbe out;
    AVFormatContext* fmt = nullptr;
    if (const int r = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr); r < 0) {
        SPDLOG_WARN("ProxyManager: probe open failed for '{}': rc={}", path, r);
        return out;
    }
    if (const int r = avformat_find_stream_info(fmt, nullptr); r < 0) {
        SPDLOG_WARN("ProxyManager: probe stream-info failed for '{}': rc={}", path, r);
        avformat_close_input(&fmt);
        return out;
    }
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        SPDLOG_WARN("ProxyManager: probe found no video stream in '{}'", path);
        avformat_close_input(&fmt);
        return out;
    }
    const AVStream* st = fmt->streams[index];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        out.durationUs = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
    if (out.durationUs <= 0)
        out.durationUs = (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) ? fmt->duration : 0;
    if (st->nb_frames > 0) {
        out.frames = st->nb_frames;
    } else {
        double rate = 0.0;
        if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
            rate = static_cast<double>(st->avg_frame_rate.num) / st->avg_frame_rate.den;
        else if (st->r_frame_rate.den != 0)
            rate = static_cast<double>(st->r_frame_rate.num) / st->r_frame_rate.den;
        if (std::isfinite(rate) && rate > 0.0 && out.durationUs > 0)
            out.frames = static_cast<std::int64_t>(static_cast<double>(out.durationUs) * rate / 1000000.0 + 0.5);
    }
    out.ok = out.durationUs > 0 || out.frames > 0;
    avformat_close_input(&fmt);
    return out;
}

std::int64_t minimumProxyDurationUs(std::int64_t sourceDurationUs)
{
    std::int64_t tolerance = 200000;
    if (sourceDurationUs >= 2000000)
        tolerance = std::max<std::int64_t>(sourceDurationUs / 10, 500000);
    return sourceDurationUs > tolerance ? sourceDurationUs - tolerance : sourceDurationUs;
}

bool proxyProbesLookComplete(
    const std::string& proxyPath, const VideoStreamProbe& source, const VideoStreamProbe& proxy)
{
    if (!proxy.ok)
        return false;
    if (!source.ok || source.durationUs <= 0)
        return proxy.durationUs > 0;
    const std::int64_t minDurationUs = minimumProxyDurationUs(source.durationUs);
    if (proxy.durationUs > 0 && proxy.durationUs < minDurationUs) {
        SPDLOG_WARN("ProxyManager: proxy video too short: proxy='{}' proxyDurationUs={} sourceDurationUs={} "
                    "minDurationUs={} proxyFrames={} sourceFrames={}",
            proxyPath, proxy.durationUs, source.durationUs, minDurationUs, proxy.frames, source.frames);
        return false;
    }
    if (proxy.frames > 0 && source.frames > 0 && proxy.frames * 10 < source.frames * 9) {
        SPDLOG_WARN("ProxyManager: proxy has too few frames: proxy='{}' proxyFrames={} sourceFrames={} "
                    "proxyDurationUs={} sourceDurationUs={}",
            proxyPath, proxy.frames, source.frames, proxy.durationUs, source.durationUs);
        return false;
    }
    return true;
}

bool proxyVideoLooksComplete(const std::string& sourcePath, const std::string& proxyPath)
{
    const VideoStreamProbe source = probeVideoStream(sourcePath);
    const VideoStreamProbe proxy = probeVideoStream(proxyPath);
    return proxyProbesLookComplete(proxyPath, source, proxy);
}

} // namespace kx::proxy

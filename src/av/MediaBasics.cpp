#include "av/MediaBasics.h"

#include "av/FormatInput.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

namespace kx {

namespace {

int64_t streamDurationUs(const AVStream* st)
{
    if (!st || st->duration == AV_NOPTS_VALUE || st->duration <= 0) {
        return 0;
    }
    return av_rescale_q(st->duration, st->time_base, AVRational { 1, AV_TIME_BASE });
}

} // namespace

MediaBasics probeMediaBasics(const std::filesystem::path& path)
{
    const std::string utf8 = pathToUtf8(path);
    FormatInput input(utf8);
    const int rc = input.open();
    if (rc < 0) {
        SPDLOG_ERROR("probeMediaBasics: open failed '{}' rc={}", utf8, rc);
        return {};
    }
    if (input.videoStream < 0) {
        SPDLOG_ERROR("probeMediaBasics: no video stream in '{}'", utf8);
        return {};
    }
    AVStream* st = input.ctx->streams[input.videoStream];
    MediaBasics b;
    if (input.ctx->duration != AV_NOPTS_VALUE && input.ctx->duration > 0) {
        b.durationUs = input.ctx->duration;
    } else {
        b.durationUs = streamDurationUs(st);
    }
    b.width = st->codecpar->width;
    b.height = st->codecpar->height;
    b.hasAudio = input.audioStream >= 0;
    const AVRational fr = av_guess_frame_rate(input.ctx, st, nullptr);
    b.fps = (fr.num > 0 && fr.den > 0) ? static_cast<double>(fr.num) / fr.den : 0.0;
    b.ok = b.durationUs > 0 && b.width > 0 && b.height > 0;
    if (!b.ok) {
        SPDLOG_ERROR("probeMediaBasics: unusable stream in '{}' dur={}us {}x{}", utf8, b.durationUs, b.width, b.height);
    }
    return b;
}

int64_t probeAudioDurationUs(const std::filesystem::path& path)
{
    const std::string utf8 = pathToUtf8(path);
    FormatInput input(utf8);
    const int rc = input.open();
    if (rc < 0) {
        SPDLOG_ERROR("probeAudioDurationUs: open failed '{}' rc={}", utf8, rc);
        return 0;
    }
    if (input.audioStream < 0) {
        SPDLOG_ERROR("probeAudioDurationUs: no audio stream in '{}'", utf8);
        return 0;
    }
    int64_t durationUs = 0;
    if (input.ctx->duration != AV_NOPTS_VALUE && input.ctx->duration >= 1) {
        durationUs = input.ctx->duration;
    } else {
        durationUs = streamDurationUs(input.ctx->streams[input.audioStream]);
    }
    if (durationUs < 1) {
        SPDLOG_ERROR("probeAudioDurationUs: no duration in '{}'", utf8);
        return 0;
    }
    return durationUs;
}

} // namespace kx

#include "av/FormatInput.h"

extern "C" {
#include <libavutil/error.h>
}

namespace kx {

FormatInput::FormatInput(std::string p)
    : path(std::move(p))
{
}

FormatInput::FormatInput(std::string p, std::stop_token c)
    : path(std::move(p))
    , cancel(std::move(c))
{
}

FormatInput::~FormatInput()
{
    if (ctx) {
        avformat_close_input(&ctx);
    }
}

int FormatInput::interruptRequested(void* opaque)
{
    const auto* self = static_cast<const FormatInput*>(opaque);
    return (self && self->cancel.stop_requested()) ? 1 : 0;
}

int FormatInput::open()
{
    if (ctx) {
        return AVERROR(EINVAL); // opened once per object
    }
    AVFormatContext* c = avformat_alloc_context();
    if (!c) {
        return AVERROR(ENOMEM);
    }
    if (cancel.stop_possible()) {
        c->interrupt_callback.callback = &FormatInput::interruptRequested;
        c->interrupt_callback.opaque = this;
    }
    int rc = avformat_open_input(&c, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        return rc; // FFmpeg freed the context
    }
    ctx = c;
    rc = avformat_find_stream_info(ctx, nullptr);
    if (rc < 0) {
        return rc;
    }
    videoStream = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioStream = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    return 0;
}

int FormatInput::readPacket(AVPacket* packet)
{
    if (cancel.stop_requested()) {
        return kCancelled;
    }
    if (!ctx || !packet) {
        return AVERROR(EINVAL);
    }
    const int rc = av_read_frame(ctx, packet);
    return rc == AVERROR_EXIT ? kCancelled : rc;
}

int FormatInput::seek(int streamIndex, int64_t timestamp)
{
    if (!ctx) {
        return AVERROR(EINVAL);
    }
    if (streamIndex >= static_cast<int>(ctx->nb_streams)) {
        return AVERROR(EINVAL);
    }
    const int rc = avformat_seek_file(ctx, streamIndex, INT64_MIN, timestamp, timestamp, AVSEEK_FLAG_BACKWARD);
    if (rc >= 0) {
        return rc;
    }
    return av_seek_frame(ctx, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
}

} // namespace kx

#pragma once
// The few places where the FFmpeg API we build against differs between the releases we support
// (Debian 12 ships FFmpeg 5.1: libavutil 57, libavcodec 59, libavformat 59; newer releases moved
// stream side data into the codec parameters, frame flags into AVFrame::flags, and so on).
// Everything that depends on the release goes through these inline helpers, so the rest of the
// media code is written once.
#include <cstdint> // before FFmpeg: its headers need UINT64_C in C++
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/version.h>
}

#include <cstddef>
#include <cstdint>
#include <cstring>

// Release thresholds (the first version that has the newer form).
// AVCodecParameters::coded_side_data and av_packet_side_data_get: libavcodec 60.29 (FFmpeg 6.1).
#define KX_FF_HAS_CODECPAR_SIDE_DATA (LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100))
// AV_FRAME_FLAG_KEY / AV_FRAME_FLAG_INTERLACED / AV_FRAME_FLAG_TOP_FIELD_FIRST: libavutil 58.7 (FFmpeg 6.1).
#define KX_FF_HAS_FRAME_FLAG_KEY (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100))
// AVFrame::duration (replacing pkt_duration): libavutil 58.2 (FFmpeg 6.0).
#define KX_FF_HAS_FRAME_DURATION (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 2, 100))
// AVCodecContext::frame_num (replacing frame_number): libavcodec 60.2 (FFmpeg 6.0).
#define KX_FF_HAS_FRAME_NUM (LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 2, 100))
// AVQSVDeviceContext::loader (oneVPL dispatcher handle): libavutil 58.0 (FFmpeg 6.0). Reading it
// also needs the oneVPL or libmfx headers that hwcontext_qsv.h includes.
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 0, 100) && __has_include(<vpl/mfxvideo.h>)
#define KX_FF_HAS_QSV_LOADER 1
#else
#define KX_FF_HAS_QSV_LOADER 0
#endif
// AV_PROFILE_* constants (replacing FF_PROFILE_*): libavcodec 60.26 (FFmpeg 6.1).
#define KX_FF_HAS_AV_PROFILE (LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 26, 100))

#if KX_FF_HAS_QSV_LOADER
extern "C" {
#include <libavutil/hwcontext_qsv.h>
}
#endif

namespace kx::av::compat {

// The stream's display matrix (nine int32 values, 36 bytes) or null; *sizeOut receives the side
// data size in bytes (0 when absent).
inline const uint8_t* streamDisplayMatrix(const AVStream* st, size_t* sizeOut)
{
    if (sizeOut) {
        *sizeOut = 0;
    }
    if (!st) {
        return nullptr;
    }
#if KX_FF_HAS_CODECPAR_SIDE_DATA
    if (!st->codecpar) {
        return nullptr;
    }
    const AVPacketSideData* sd = av_packet_side_data_get(
        st->codecpar->coded_side_data, st->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    if (!sd) {
        return nullptr;
    }
    if (sizeOut) {
        *sizeOut = sd->size;
    }
    return sd->data;
#else
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (sizeOut) {
        *sizeOut = data ? size : 0;
    }
    return data;
#endif
}

// Attaches a copy of `data` as the stream's display matrix (used when writing files and by tests
// that build streams by hand). Returns 0 or a negative FFmpeg error.
inline int setStreamDisplayMatrix(AVStream* st, const int32_t matrix[9])
{
    if (!st) {
        return AVERROR(EINVAL);
    }
#if KX_FF_HAS_CODECPAR_SIDE_DATA
    AVPacketSideData* sd = av_packet_side_data_new(&st->codecpar->coded_side_data, &st->codecpar->nb_coded_side_data,
        AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t), 0);
    if (!sd) {
        return AVERROR(ENOMEM);
    }
    memcpy(sd->data, matrix, 9 * sizeof(int32_t));
    return 0;
#else
    uint8_t* data = av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
    if (!data) {
        return AVERROR(ENOMEM);
    }
    memcpy(data, matrix, 9 * sizeof(int32_t));
    return 0;
#endif
}

// Whether a decoded frame is a key frame.
inline bool frameIsKey(const AVFrame* f)
{
    if (!f) {
        return false;
    }
#if KX_FF_HAS_FRAME_FLAG_KEY
    return (f->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return f->key_frame != 0;
#endif
}

inline void setFrameKey(AVFrame* f, bool key)
{
    if (!f) {
        return;
    }
#if KX_FF_HAS_FRAME_FLAG_KEY
    if (key) {
        f->flags |= AV_FRAME_FLAG_KEY;
    } else {
        f->flags &= ~AV_FRAME_FLAG_KEY;
    }
#else
    f->key_frame = key ? 1 : 0;
#endif
}

// Whether the decoder flagged the frame as corrupt (present in every supported release).
inline bool frameIsCorrupt(const AVFrame* f)
{
    return f && (f->flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

inline bool frameIsInterlaced(const AVFrame* f)
{
    if (!f) {
        return false;
    }
#if KX_FF_HAS_FRAME_FLAG_KEY
    return (f->flags & AV_FRAME_FLAG_INTERLACED) != 0;
#else
    return f->interlaced_frame != 0;
#endif
}

inline bool frameTopFieldFirst(const AVFrame* f)
{
    if (!f) {
        return false;
    }
#if KX_FF_HAS_FRAME_FLAG_KEY
    return (f->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST) != 0;
#else
    return f->top_field_first != 0;
#endif
}

// The frame's duration in its time base (0 when unknown).
inline int64_t frameDuration(const AVFrame* f)
{
    if (!f) {
        return 0;
    }
#if KX_FF_HAS_FRAME_DURATION
    return f->duration;
#else
    return f->pkt_duration;
#endif
}

inline void setFrameDuration(AVFrame* f, int64_t duration)
{
    if (!f) {
        return;
    }
#if KX_FF_HAS_FRAME_DURATION
    f->duration = duration;
#else
    f->pkt_duration = duration;
#endif
}

// Number of frames the codec context has returned (decoders) or accepted (encoders).
inline int64_t codecFrameNumber(const AVCodecContext* c)
{
    if (!c) {
        return 0;
    }
#if KX_FF_HAS_FRAME_NUM
    return c->frame_num;
#else
    return c->frame_number;
#endif
}

// True when a QSV device context runs on the oneVPL dispatcher (its sessions may be used
// concurrently). Releases without the loader field, or builds without the oneVPL headers,
// can only tell the legacy libmfx dispatcher, so they answer false.
inline bool qsvDeviceUsesOneVpl(const AVHWDeviceContext* deviceCtx)
{
#if KX_FF_HAS_QSV_LOADER
    if (!deviceCtx || deviceCtx->type != AV_HWDEVICE_TYPE_QSV || !deviceCtx->hwctx) {
        return false;
    }
    const auto* qsv = static_cast<const AVQSVDeviceContext*>(deviceCtx->hwctx);
    return qsv->loader != nullptr;
#else
    (void)deviceCtx;
    return false;
#endif
}

// The HEVC Main 10 profile number (FF_PROFILE_* was renamed AV_PROFILE_*).
#if KX_FF_HAS_AV_PROFILE
inline constexpr int kProfileHevcMain10 = AV_PROFILE_HEVC_MAIN_10;
inline constexpr int kProfileHevcMain = AV_PROFILE_HEVC_MAIN;
inline constexpr int kProfileUnknown = AV_PROFILE_UNKNOWN;
#else
inline constexpr int kProfileHevcMain10 = FF_PROFILE_HEVC_MAIN_10;
inline constexpr int kProfileHevcMain = FF_PROFILE_HEVC_MAIN;
inline constexpr int kProfileUnknown = FF_PROFILE_UNKNOWN;
#endif

} // namespace kx::av::compat

#pragma once
// Software H.264 through the OpenH264 library itself, for FFmpeg builds that lack the
// "libopenh264" wrapper (Debian's). It behaves like that wrapper towards the rest of the
// pipeline: I420 frames in, Annex-B access units out as AVPackets (pts = dts, key flag on IDR),
// and SPS/PPS in the codec context's extradata (global header) for the MP4 muxer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
class ISVCEncoder;
struct TagEncParamExt;

namespace kx::av {

class IntraRateControl;

struct OpenH264Settings {
    int width = 0;
    int height = 0;
    int timeBaseNum = 1; // one frame lasts timeBaseNum/timeBaseDen seconds
    int timeBaseDen = 30;
    std::int64_t bitRate = 0;
    std::int64_t maxBitRate = 0; // 0: unspecified
    int gopSize = 0; // 0: library default
    int threads = 1; // 1..16
    int slices = 1; // fixed slice count; 1: single slice
};

class OpenH264Encoder {
public:
    OpenH264Encoder();
    ~OpenH264Encoder();
    OpenH264Encoder(const OpenH264Encoder&) = delete;
    OpenH264Encoder& operator=(const OpenH264Encoder&) = delete;

    // Whether the library can be used at all (it links, and an encoder instance can be created).
    static bool available();

    // Opens the library encoder. `ctx` is an allocated, unopened codec context: it receives the
    // stream parameters (codec id, size, pixel format, time base, frame rate, extradata) so that a
    // muxer can copy them. Returns 0 or a negative FFmpeg error code.
    int open(const OpenH264Settings& settings, AVCodecContext* ctx);

    // Encodes one YUV420P frame (frame->pts in the time base). Each produced access unit goes to
    // `sink`; skipped frames produce none. Returns 0 or a negative FFmpeg error code.
    int encode(const AVFrame* frame, const std::function<void(AVPacket*)>& sink);

    // OpenH264 keeps no frames in flight: nothing to drain.
    int flush() { return 0; }

    void close();
    bool isOpen() const { return m_encoder != nullptr; }

private:
    int buildExtradata(AVCodecContext* ctx);
    // Sets the next frame's quantiser when the frames are all keyframes (see IntraRateControl).
    void steerIntraRate(int frameBytes);

    ISVCEncoder* m_encoder = nullptr;
    // With a keyframe on every frame and a bit rate: our rate control and the parameters it
    // adjusts; null otherwise (the library's own rate control then runs).
    std::unique_ptr<IntraRateControl> m_intraRate;
    std::unique_ptr<TagEncParamExt> m_params;
    AVPacket* m_packet = nullptr;
    OpenH264Settings m_settings;
};

} // namespace kx::av

#pragma once
// H.264 encoding through FFmpeg's encoders. The caller hands an ordered list of encoder names
// (hardware first, as a rule the probe's preferred chain); the first one that opens is used and
// the software encoder "libopenh264" is always the last resort. Packets go straight to the
// caller's callback. One encoder belongs to one thread at a time; it has no thread of its own.
#include "av/PacketCallback.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kx {

namespace av {
class OpenH264Encoder;
}

class AVVideoEncoder {
public:
    struct Config {
        std::int32_t width = 1920;
        std::int32_t height = 1080;
        std::int32_t fps = 30;
        std::int64_t bitRate = 8000000;
        std::int32_t timeBaseNum = 0;
        std::int32_t timeBaseDen = 0;
        std::int32_t gopSize = 0;
        std::int32_t maxBFrames = 0;
        bool constrainPeak = false;
        bool nv12Input = false;
    };

    // Bytes a packet buffer may exceed its payload by before it is copied into a tight buffer.
    static constexpr std::size_t kCompactionSlack = 262144;
    static constexpr std::size_t kPacketPadding = 64;
    static constexpr int kFrameAlignment = 32;

    AVVideoEncoder();
    ~AVVideoEncoder();
    AVVideoEncoder(const AVVideoEncoder&) = delete;
    AVVideoEncoder& operator=(const AVVideoEncoder&) = delete;

    Config config;

    int open(const std::vector<std::string>& candidates);
    int open() { return open({}); }
    void setHwFramesContext(AVBufferRef* framesContext, int hwPixFmt);
    bool acceptsNv12() const;

    int encodeYuv420(std::int64_t pts, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int strideY,
        int strideU, int strideV, const PacketCallback& callback);
    int encodeNv12(std::int64_t pts, const std::uint8_t* data, const PacketCallback& callback);
    int encodeHwFrame(std::int64_t pts, AVFrame* frame, const PacketCallback& callback);
    int flush(const PacketCallback& callback);
    void close();

    const std::string& codecName() const { return m_codecName; }
    AVCodecContext* codecContext() const { return m_ctx; }
    bool isOpen() const { return m_opened; }

    std::uint64_t packetCount() const { return m_packetCount; }
    std::uint64_t compactedCount() const { return m_compactedCount; }
    std::uint64_t maxRawPacketBytes() const { return m_maxRawPacketBytes; }

    // The chain `open` walks for a candidate list: empty and repeated names dropped,
    // "libopenh264" appended unless already present.
    static std::vector<std::string> buildChain(const std::vector<std::string>& candidates);

    // The GOP a hardware encoder gets for an all-keyframe request (gopSize 1): one second of
    // frames at the codec's frame rate, 30 when the rate has no usable denominator, at least 1.
    static int hardwareGopForAllKeyframes(int frameRateNum, int frameRateDen);

    // Hands one received packet to the callback after compaction and statistics; exposed so the
    // compaction rule can be exercised with crafted packets.
    void deliverPacket(AVPacket* packet, const PacketCallback& callback);

private:
    int tryOpenCodec(const std::string& name);
    int configureCodec(const std::string& name);
    int openWithOpenH264();
    int prepareFrame(int pixelFormat, std::int64_t pts);
    int sendFrameAndDrain(const PacketCallback& callback);
    int drainPackets(const PacketCallback& callback);
    void freeContext();

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_opened = false;
    std::string m_codecName;
    std::uint64_t m_packetCount = 0;
    std::uint64_t m_compactedCount = 0;
    std::uint64_t m_maxRawPacketBytes = 0;
    AVBufferRef* m_hwFrames = nullptr;
    int m_hwPixFmt = -1;
    // Set when "libopenh264" is served by the OpenH264 library directly (no FFmpeg wrapper).
    std::unique_ptr<av::OpenH264Encoder> m_openh264;
};

} // namespace kx

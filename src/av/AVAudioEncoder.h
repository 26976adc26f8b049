#pragma once
// AAC (default) or MP3 encoding of interleaved signed 16-bit PCM. PCM arrives in chunks of any
// length; the encoder cuts it into the codec's frame size, converts to planar float and hands
// every packet to the caller's callback. One thread at a time; no thread of its own.
#include "av/PacketCallback.h"

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kx {

class AVAudioEncoder {
public:
    enum class Codec : std::int32_t { Aac = 0, Mp3 = 1 };

    struct Config {
        std::int32_t sampleRate = 48000;
        std::int32_t channels = 2;
        std::int64_t bitRate = 128000;
        Codec codec = Codec::Aac;
    };

    AVAudioEncoder();
    ~AVAudioEncoder();
    AVAudioEncoder(const AVAudioEncoder&) = delete;
    AVAudioEncoder& operator=(const AVAudioEncoder&) = delete;

    Config config;

    int open();
    int encodePcm(std::int64_t pts, const std::int16_t* samples, int frames, const PacketCallback& callback);
    int flush(const PacketCallback& callback);
    void close();

    AVCodecContext* codecContext() const { return m_ctx; }
    bool isOpen() const { return m_opened; }
    // Interleaved samples waiting for a whole codec frame.
    std::size_t pendingSamples() const { return m_pending.size(); }
    std::int64_t nextPts() const { return m_nextPts; }

private:
    int encodeOneFrame(const PacketCallback& callback);
    int drainPackets(const PacketCallback& callback);

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_opened = false;
    std::vector<std::int16_t> m_pending;
    std::int64_t m_nextPts = 0;
};

} // namespace kx

#pragma once
// Output-side building blocks both proxy pipelines share: the MP4 output with its H.264 stream,
// the audio stream (AAC copied as is, anything else re-encoded to AAC), packet writing with
// time-base conversion, and fixed-size PCM chunks pulled from a reader into the AAC encoder.
#include "core/media/AudioPcmS16.h"
#include "proxy/ProxyEncodeTypes.h"

#include <cstdint>
#include <functional>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFormatContext;
struct AVPacket;

namespace kx {
class AVAudioEncoder;
class AVMuxer;
class AVVideoEncoder;
class MediaSourceReader;
} // namespace kx

namespace kx::proxy {

// Initialises `muxer` as MP4 on `tmpPath`, tags the encoder's context BT.709 limited range and
// adds the video stream from it. Ok or MuxerInitFailed.
ProxyResult openMp4MuxerAndAddVideoStream(
    const std::string& tmpPath, AVMuxer& muxer, AVVideoEncoder& venc, int* outVideoStreamIndex);

// Adds the audio stream for the source's stream `srcAudioIndex` of `srcFmt` (no demuxer or a
// negative index: no audio, Ok). AAC is copied (codec parameters and time base of the source, no
// codec tag); any other codec re-encodes to AAC 48 kHz stereo at `aacBitrate` with `aenc`.
// Ok or AudioFailed.
ProxyResult addAudioStream(AVFormatContext* srcFmt, int srcAudioIndex, std::int32_t aacBitrate, AVMuxer& muxer,
    AVAudioEncoder& aenc, int* outAudioStreamIndex, bool* outPassthrough);

// Copies the source video stream's display matrix (if any) onto the output stream `outIndex`, so
// the proxy shows the same way up as its source. Call before the header is written.
void copyDisplayMatrix(AVFormatContext* srcFmt, int srcVideoIndex, AVMuxer& muxer, int outIndex);

// Writes packets of one encoder into one muxer stream, converting their timestamps.
struct PacketWriter {
    AVMuxer* muxer = nullptr;
    int streamIndex = -1; // -1 disables the writer
    AVRational sourceTimeBase { 0, 1 };
    AVRational streamTimeBase { 0, 1 };

    // The muxer's result; -1 without a muxer or with a negative stream index.
    int write(AVPacket* packet) const;
};

// A source of interleaved signed 16-bit PCM.
class AudioChunkSource {
public:
    virtual ~AudioChunkSource() = default;
    // Sample frames delivered, or -1 with *outEndOfStream telling the end from an error.
    virtual int read(std::int64_t atUs, std::int32_t frames, AudioPcmS16& out, bool* outEndOfStream) = 0;
};

// PCM from a media source reader that was opened for audio (not owned).
class MediaSourceReaderChunkSource : public AudioChunkSource {
public:
    explicit MediaSourceReaderChunkSource(MediaSourceReader* reader)
        : reader_(reader)
    {
    }
    int read(std::int64_t atUs, std::int32_t frames, AudioPcmS16& out, bool* outEndOfStream) override;

private:
    MediaSourceReader* reader_ = nullptr;
};

enum class AudioChunkStatus : std::int32_t {
    Encoded = 0,
    Skipped = 1,
    EndOfStream = 2,
    Failed = 3,
    TooManyErrors = 5,
};

inline bool isFatalChunkStatus(AudioChunkStatus s)
{
    const auto v = static_cast<std::int32_t>(s);
    return v >= 3 && v <= 5;
}

// Pulls one chunk per call from the source into the AAC encoder. A skipped slot shortens the
// track by one chunk rather than leaving a gap: the encoder's timeline advances by the samples
// actually encoded.
struct AudioChunkEncoder {
    static constexpr std::int32_t kMaxConsecutiveErrors = 10;

    AVAudioEncoder* encoder = nullptr;
    AudioChunkSource* source = nullptr;
    std::function<void(AVPacket*)> onPacket;
    std::int32_t samplesPerChunk = 0;
    std::int32_t* chunkCounter = nullptr; // incremented atomically per encoded chunk
    std::int64_t samplesProduced = 0;
    std::int32_t consecutiveErrors = 0;

    AudioChunkStatus pullAndEncodeOne(std::int64_t atUs);
    // Encoded (0) when `to` is reached or on cancellation, else EndOfStream or a fatal status.
    AudioChunkStatus drainUntil(
        std::int64_t fromUs, std::int64_t toUs, std::int64_t frameDurUs, const std::function<bool()>& cancelled);
};

} // namespace kx::proxy

#pragma once
// One opened demuxer input with the best video and audio stream, cooperative cancellation,
// packet reading and seeking.
#include <cstdint> // before FFmpeg: its headers need UINT64_C in C++
extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <stop_token>
#include <string>

namespace kx {

class FormatInput {
public:
    // readPacket's result when the read was cancelled.
    static constexpr int kCancelled = -9999;

    explicit FormatInput(std::string path);
    // Takes over the caller's stop token (a shared reference to the caller's stop state).
    FormatInput(std::string path, std::stop_token cancel);
    ~FormatInput();

    // FFmpeg holds a pointer to this object (interrupt callback): not copyable, not movable.
    FormatInput(const FormatInput&) = delete;
    FormatInput& operator=(const FormatInput&) = delete;

    // Opens the container and reads its stream information: 0 or a negative FFmpeg error.
    int open();
    // av_read_frame's result; kCancelled when a stop was requested before or during the read.
    int readPacket(AVPacket* packet);
    // Seeks to the seek point at or before `timestamp` (in the stream's time base).
    int seek(int streamIndex, int64_t timestamp);

    std::string path;
    AVFormatContext* ctx = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    std::stop_token cancel;

private:
    static int interruptRequested(void* opaque);
};

} // namespace kx

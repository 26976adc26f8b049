#pragma once
// Writes encoded streams into one output file (MP4, M4A, MP3) through FFmpeg's muxers, with an
// optional cover picture stored as the file's cover art. One job, one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;

namespace kx {

class AVMuxer {
public:
    AVMuxer() = default;
    ~AVMuxer();
    AVMuxer(const AVMuxer&) = delete;
    AVMuxer& operator=(const AVMuxer&) = delete;

    int init(const std::string& path, const std::string& formatHint);
    int addStream(const AVCodecContext* codecContext);
    int addCoverArt(const std::vector<std::uint8_t>& jpeg, int width, int height);
    int open();
    int writePacket(AVPacket* packet);
    AVRational streamTimeBase(int index) const;
    int close();

    const std::string& path() const { return m_path; }
    // The output context, for callers that add streams (or stream side data) themselves before open.
    AVFormatContext* formatContext() const { return m_ctx; }
    bool isOpen() const { return m_opened; }
    int coverStreamIndex() const { return m_coverStreamIndex; }

private:
    int writeCoverPacket();

    std::string m_path;
    AVFormatContext* m_ctx = nullptr;
    bool m_opened = false;
    std::vector<std::uint8_t> m_coverArt;
    int m_coverStreamIndex = -1;
    std::vector<AVRational> m_frameRates;
};

} // namespace kx

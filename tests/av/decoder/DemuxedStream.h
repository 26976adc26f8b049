#pragma once
// A plain libavformat input for decoder tests: the stream parameters of one stream and its
// packets in file order.
extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kx::test {

class DemuxedStream {
public:
    DemuxedStream(const std::filesystem::path& file, AVMediaType type)
    {
        if (avformat_open_input(&ctx_, file.c_str(), nullptr, nullptr) < 0)
            throw std::runtime_error("cannot open " + file.string());
        if (avformat_find_stream_info(ctx_, nullptr) < 0)
            throw std::runtime_error("no stream info in " + file.string());
        index_ = av_find_best_stream(ctx_, type, -1, -1, nullptr, 0);
        if (index_ < 0)
            throw std::runtime_error("no such stream in " + file.string());
        pkt_ = av_packet_alloc();
    }
    ~DemuxedStream()
    {
        av_packet_free(&pkt_);
        avformat_close_input(&ctx_);
    }
    DemuxedStream(const DemuxedStream&) = delete;
    DemuxedStream& operator=(const DemuxedStream&) = delete;

    const AVCodecParameters* params() const { return ctx_->streams[index_]->codecpar; }
    AVStream* stream() const { return ctx_->streams[index_]; }

    // The next packet of the stream (owned by this object until the next call), or null at the end.
    const AVPacket* next()
    {
        av_packet_unref(pkt_);
        while (av_read_frame(ctx_, pkt_) >= 0) {
            if (pkt_->stream_index == index_)
                return pkt_;
            av_packet_unref(pkt_);
        }
        return nullptr;
    }

    void rewind() { av_seek_frame(ctx_, index_, 0, AVSEEK_FLAG_BACKWARD); }

private:
    AVFormatContext* ctx_ = nullptr;
    AVPacket* pkt_ = nullptr;
    int index_ = -1;
};

} // namespace kx::test

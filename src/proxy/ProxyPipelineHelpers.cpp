#include "proxy/ProxyPipelineHelpers.h"

#include "av/AVAudioEncoder.h"
#include "av/AVMuxer.h"
#include "av/AVVideoEncoder.h"
#include "av/FfmpegCompat.h"
#include "core/media/MediaSourceReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <spdlog/spdlog.h>

#include <cstring>

namespace kx::proxy {

ProxyResult openMp4MuxerAndAddVideoStream(
    const std::string& tmpPath, AVMuxer& muxer, AVVideoEncoder& venc, int* outVideoStreamIndex)
{
    if (outVideoStreamIndex)
        *outVideoStreamIndex = -1;
    if (const int r = muxer.init(tmpPath, "mp4"); r < 0) {
        SPDLOG_ERROR("ProxyPipelineHelpers: muxer.init('{}') failed: {}", tmpPath, r);
        return ProxyResult::MuxerInitFailed;
    }
    if (AVCodecContext* ctx = venc.codecContext()) {
        ctx->color_primaries = AVCOL_PRI_BT709;
        ctx->color_trc = AVCOL_TRC_BT709;
        ctx->colorspace = AVCOL_SPC_BT709;
        ctx->color_range = AVCOL_RANGE_MPEG;
    }
    const int index = muxer.addStream(venc.codecContext());
    if (index < 0) {
        SPDLOG_ERROR("ProxyPipelineHelpers: muxer.addStream(video) failed");
        return ProxyResult::MuxerInitFailed;
    }
    if (outVideoStreamIndex)
        *outVideoStreamIndex = index;
    return ProxyResult::Ok;
}

ProxyResult addAudioStream(AVFormatContext* srcFmt, int srcAudioIndex, std::int32_t aacBitrate, AVMuxer& muxer,
    AVAudioEncoder& aenc, int* outAudioStreamIndex, bool* outPassthrough)
{
    if (outAudioStreamIndex)
        *outAudioStreamIndex = -1;
    if (outPassthrough)
        *outPassthrough = false;
    if (!srcFmt || srcAudioIndex < 0 || srcAudioIndex >= static_cast<int>(srcFmt->nb_streams))
        return ProxyResult::Ok;
    const AVStream* src = srcFmt->streams[srcAudioIndex];
    const AVCodecParameters* par = src->codecpar;

    if (par->codec_id != AV_CODEC_ID_AAC) {
        aenc.config.sampleRate = 48000;
        aenc.config.channels = 2;
        aenc.config.bitRate = aacBitrate;
        aenc.config.codec = AVAudioEncoder::Codec::Aac;
        if (const int r = aenc.open(); r < 0) {
            SPDLOG_ERROR(
                "ProxyPipelineHelpers: aenc.open failed: {} (codec_id={})", r, static_cast<int>(par->codec_id));
            return ProxyResult::AudioFailed;
        }
        const int index = muxer.addStream(aenc.codecContext());
        if (index < 0) {
            SPDLOG_ERROR("ProxyPipelineHelpers: muxer.addStream(audio re-encode) failed");
            aenc.close();
            return ProxyResult::AudioFailed;
        }
        if (outAudioStreamIndex)
            *outAudioStreamIndex = index;
        SPDLOG_INFO("ProxyPipelineHelpers: audio re-encode AAC@{}bps (src codec_id={})", aacBitrate,
            static_cast<int>(par->codec_id));
        return ProxyResult::Ok;
    }

    AVFormatContext* out = muxer.formatContext();
    AVStream* stream = out ? avformat_new_stream(out, nullptr) : nullptr;
    if (!stream) {
        SPDLOG_ERROR("ProxyPipelineHelpers: avformat_new_stream(audio passthrough) failed");
        return ProxyResult::AudioFailed;
    }
    if (const int r = avcodec_parameters_copy(stream->codecpar, par); r < 0) {
        SPDLOG_ERROR("ProxyPipelineHelpers: avcodec_parameters_copy(audio passthrough) failed: {}", r);
        return ProxyResult::AudioFailed;
    }
    stream->codecpar->codec_tag = 0;
    stream->time_base = src->time_base;
    if (outAudioStreamIndex)
        *outAudioStreamIndex = stream->index;
    if (outPassthrough)
        *outPassthrough = true;
    SPDLOG_INFO(
        "ProxyPipelineHelpers: audio passthrough (AAC, {} ch, {} Hz)", par->ch_layout.nb_channels, par->sample_rate);
    return ProxyResult::Ok;
}

void copyDisplayMatrix(AVFormatContext* srcFmt, int srcVideoIndex, AVMuxer& muxer, int outIndex)
{
    AVFormatContext* out = muxer.formatContext();
    if (!srcFmt || !out || srcVideoIndex < 0 || srcVideoIndex >= static_cast<int>(srcFmt->nb_streams) || outIndex < 0
        || outIndex >= static_cast<int>(out->nb_streams))
        return;
    std::size_t size = 0;
    const std::uint8_t* matrix = av::compat::streamDisplayMatrix(srcFmt->streams[srcVideoIndex], &size);
    if (!matrix || size < 9 * sizeof(std::int32_t))
        return;
    std::int32_t values[9];
    std::memcpy(values, matrix, sizeof values);
    if (av::compat::setStreamDisplayMatrix(out->streams[outIndex], values) < 0)
        SPDLOG_WARN("ProxyPipelineHelpers: could not carry the display matrix into the output");
}

int PacketWriter::write(AVPacket* packet) const
{
    if (!muxer || streamIndex < 0 || !packet)
        return -1;
    packet->stream_index = streamIndex;
    if (sourceTimeBase.num > 0 && sourceTimeBase.den > 0 && streamTimeBase.num > 0 && streamTimeBase.den > 0)
        av_packet_rescale_ts(packet, sourceTimeBase, streamTimeBase);
    return muxer->writePacket(packet);
}

int MediaSourceReaderChunkSource::read(std::int64_t atUs, std::int32_t frames, AudioPcmS16& out, bool* outEndOfStream)
{
    if (outEndOfStream)
        *outEndOfStream = false;
    if (!reader_ || frames <= 0) {
        if (outEndOfStream)
            *outEndOfStream = true;
        return -1;
    }
    std::int32_t status = 2;
    const int r = reader_->readAudioPcmAt(atUs, frames, out, &status);
    if (r < 0) {
        SPDLOG_WARN("MediaSourceReaderChunkSource: read error rc={} at atUs={} requested={} (treating as transient, "
                    "not EOF)",
            r, atUs, frames);
        return -1;
    }
    if (status == 1) {
        if (outEndOfStream)
            *outEndOfStream = true;
        return -1;
    }
    if (out.channels <= 0)
        return 0;
    return static_cast<int>(out.samples.size() / static_cast<std::size_t>(out.channels));
}

AudioChunkStatus AudioChunkEncoder::pullAndEncodeOne(std::int64_t atUs)
{
    if (!source || samplesPerChunk <= 0) {
        SPDLOG_ERROR(
            "AudioChunkEncoder: misconfigured (source={} spf={})", static_cast<const void*>(source), samplesPerChunk);
        return AudioChunkStatus::Failed;
    }
    if (!encoder || !onPacket) {
        SPDLOG_ERROR("AudioChunkEncoder: misconfigured (aenc={} onPacket={})", static_cast<const void*>(encoder),
            static_cast<bool>(onPacket));
        return AudioChunkStatus::Failed;
    }
    AudioPcmS16 chunk;
    bool end = false;
    const int got = source->read(atUs, samplesPerChunk, chunk, &end);
    if (got < 0 && end) {
        consecutiveErrors = 0;
        return AudioChunkStatus::EndOfStream;
    }
    if (got < 0) {
        ++consecutiveErrors;
        if (consecutiveErrors < kMaxConsecutiveErrors) {
            SPDLOG_WARN("AudioChunkEncoder: transient source error at atUs={} (consecutive={}/{}); skipping slot", atUs,
                consecutiveErrors, kMaxConsecutiveErrors);
            return AudioChunkStatus::Skipped;
        }
        SPDLOG_ERROR(
            "AudioChunkEncoder: source returned {} consecutive errors (cap={}); bailing the encode rather than "
            "emit a half-truncated track",
            consecutiveErrors, kMaxConsecutiveErrors);
        return AudioChunkStatus::TooManyErrors;
    }
    if (got == 0)
        return AudioChunkStatus::Skipped;
    const int r = encoder->encodePcm(samplesProduced, chunk.samples.data(), got, onPacket);
    if (r < 0) {
        SPDLOG_ERROR("AudioChunkEncoder: encodeS16 failed: {} (pts={} samples produced={})", r, samplesProduced, got);
        return AudioChunkStatus::Failed;
    }
    samplesProduced += got;
    consecutiveErrors = 0;
    if (chunkCounter)
        atomicIncrement(*chunkCounter);
    return AudioChunkStatus::Encoded;
}

AudioChunkStatus AudioChunkEncoder::drainUntil(
    std::int64_t fromUs, std::int64_t toUs, std::int64_t frameDurUs, const std::function<bool()>& cancelled)
{
    if (frameDurUs <= 0) {
        SPDLOG_ERROR("AudioChunkEncoder::drainUntil: frameDurUs <= 0");
        return AudioChunkStatus::Failed;
    }
    for (std::int64_t t = fromUs; t < toUs; t += frameDurUs) {
        if (cancelled && cancelled())
            return AudioChunkStatus::Encoded;
        const AudioChunkStatus s = pullAndEncodeOne(t);
        if (s == AudioChunkStatus::EndOfStream)
            return s;
        if (isFatalChunkStatus(s))
            return s;
    }
    return AudioChunkStatus::Encoded;
}

} // namespace kx::proxy

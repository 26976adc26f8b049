#pragma once

// The per-frame writers of one export run: the composed frame is read back from the offscreen
// renderer (NV12 on the GPU, or RGBA converted in software to limited-range BT.709 YUV 4:2:0),
// encoded, and its packets written to the muxer; plus the exit guard that releases everything
// when a run leaves without finishing. Runs on the export thread, inside one run.

#include "av/PacketCallback.h"

#include <cstdint>
#include <vector>

struct AVPacket;
struct SwsContext;

namespace kx {

struct ExportPipelineState;
struct VideoFrameYuv420;

// The software scaler of the RGBA path: RGBA -> YUV420P at the same size, limited-range BT.709,
// with slice threads. Null when it cannot be made.
SwsContext* makeRgbaToYuvScaler(int width, int height);

class ExportFrameWriter {
public:
    ExportFrameWriter(ExportPipelineState& state, int width, int height);
    ~ExportFrameWriter();
    ExportFrameWriter(const ExportFrameWriter&) = delete;
    ExportFrameWriter& operator=(const ExportFrameWriter&) = delete;

    // Frames are read back as NV12 while set; cleared for good by the first failed NV12 readback.
    bool gpuNv12Readback = false;
    // The baked cover's NV12 bytes, used in place of a readback where the cover replaces a frame.
    std::vector<std::uint8_t> prefilledNv12;
    // First negative result of a packet write (0: none); later packets are dropped.
    int muxError = 0;
    bool renderOnly = false;
    bool finished = false; // set by the run's orderly finish; abortCleanup then does nothing

    // Phase counters (steady-clock nanoseconds) and frames encoded.
    std::int64_t readbackNs = 0;
    std::int64_t yuvConvertNs = 0;
    std::int64_t videoEncodeNs = 0;
    int framesEncoded = 0;
    bool encodedAny = false;

    // 0 encoded; 1 the NV12 readback failed and the export switched to RGBA (read this frame
    // again that way); -123 / -130 encode failed; -141 a packet write had failed.
    int writeNv12Frame(int frameIndex, bool usePrefilled);
    // RGBA readback, software conversion and encode: 0, -122 readback out of GPU memory, -120
    // other readback or conversion failures, -123 / -130 encode, -141 mux write.
    int writeRgbaFrame(int frameIndex);
    // Software conversion of RGBA bytes into the state's YUV 4:2:0 planes: 0 or -120.
    int convertRgba(int frameIndex, const std::uint8_t* rgba, int stride);
    // Conversion and encode of RGBA bytes already in memory (rows of `stride` bytes).
    int encodeRgba(int frameIndex, const std::uint8_t* rgba, int stride);
    // Encode of a YUV 4:2:0 picture of the canvas size (the baked cover).
    int encodeYuv420(int frameIndex, const VideoFrameYuv420& frame);

    void writeVideoPacket(AVPacket* packet);
    void writeAudioPacket(AVPacket* packet);
    PacketCallback videoSink();
    PacketCallback audioSink();

    // Unless finished: flushes the encoders into discarding sinks and closes the muxer (unless
    // render-only), then shuts the renderer down and empties the cache, slots, text caches and
    // the scaler; each step on its own, an exception in one never skips the next. Never removes
    // the output file.
    void abortCleanup();

private:
    int afterEncode(int r, int frameIndex, const char* what);
    void writePacket(AVPacket* packet, int stream, bool video);

    ExportPipelineState& m_state;
    int m_width = 0;
    int m_height = 0;
    SwsContext* m_sws = nullptr;
};

// Scope object that calls abortCleanup on every way out of a run.
class ExportAbortGuard {
public:
    explicit ExportAbortGuard(ExportFrameWriter& writer)
        : m_writer(writer)
    {
    }
    ~ExportAbortGuard() { m_writer.abortCleanup(); }
    ExportAbortGuard(const ExportAbortGuard&) = delete;
    ExportAbortGuard& operator=(const ExportAbortGuard&) = delete;

private:
    ExportFrameWriter& m_writer;
};

} // namespace kx

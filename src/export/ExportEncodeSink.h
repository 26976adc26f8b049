#pragma once

// The encoding and muxing end of a parallel export: rendered frames come in timeline order from
// the coordinator and are encoded (H.264 and the audio codec) and muxed into the output file. Its
// set-up follows the sequential pipeline's, except that it never feeds NV12 system-memory frames
// and leaves the keyframe interval to the encoder. Not thread-safe: every call comes from one
// thread (the coordinator's).
//
// Calling order: open once, pushFrame for frames in increasing index, flushAndClose once (skipped
// after a failure: destroying an opened sink closes the file without a trailer).

#include "export/ExportConfig.h"

#include <memory>

namespace kx {

class ExportEncodeSink {
public:
    ExportEncodeSink();
    ~ExportEncodeSink();
    ExportEncodeSink(const ExportEncodeSink&) = delete;
    ExportEncodeSink& operator=(const ExportEncodeSink&) = delete;

    // 0, or -101 (called twice), -130 (video encoder), -131 (audio encoder), -140 (muxer).
    int open(const ExportConfig& config, int totalFrames);
    // 0, or -120 (CUDA upload), -130 (encode), -141 (a packet write failed). The first failure is
    // sticky: every later call returns it. May take the planes of frames 0 and 1 (the cover).
    int pushFrame(ExportRenderedFrame& frame);
    // Drains both encoders and writes the trailer: 0, the sticky code, -130, -131 or -141.
    int flushAndClose();

    int framesEncoded() const;
    bool zeroCopy() const;
    // Name of the opened video encoder ("" when none).
    const std::string& videoEncoderName() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace kx

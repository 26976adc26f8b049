#pragma once

// Renders, encodes and muxes one export of an ExportConfig. One-shot: construct, run once,
// destroy. run works synchronously on the calling thread (which must be able to create the
// renderer's GL context); it returns an export result code (ExportConfig.h).
//
// Set-up opens, in this fixed order: the private media source cache settings and the source size
// probe, validation, the offscreen renderer, then (unless render-only) the muxer, the video encoder
// (with the zero-copy decision), the audio encoder, the cover art and the muxer's header. After
// validation every way out goes through the run's orderly finish or the abort guard.

#include "export/ExportConfig.h"

#include <functional>
#include <memory>

namespace kx {

struct ExportPipelineState;

class ExportPipeline {
public:
    // Called after each finished frame of an export with an output file: frame index, total frame
    // count, seconds since run started; false cancels the export.
    using Progress = std::function<bool(int frame, int totalFrames, double elapsedSeconds)>;

    ExportPipeline();
    ~ExportPipeline();
    ExportPipeline(const ExportPipeline&) = delete;
    ExportPipeline& operator=(const ExportPipeline&) = delete;

    int run(const ExportConfig& config, const Progress& progress);

    // Name of the opened video encoder after run ("" when none opened).
    const std::string& videoEncoderName() const;

private:
    std::unique_ptr<ExportPipelineState> m_state;
};

} // namespace kx

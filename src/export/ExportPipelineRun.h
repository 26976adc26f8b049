#pragma once

// Per-run state of ExportPipeline::run shared between its set-up and its frame loop.

#include "core/media/VideoFrameYuv420.h"
#include "export/ExportConfig.h"
#include "export/ExportFrameWriter.h"
#include "export/ExportPipeline.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kx {

struct ExportPipelineState;
class ExportFrameAssembler;
class ExportAudioMixer;

struct ExportRun {
    const ExportConfig& config;
    ExportPipelineState& state;
    ExportFrameWriter& writer;
    std::chrono::steady_clock::time_point started;

    bool zeroCopy = false;
    bool gpuNv12 = false;
    bool withAudio = false;
    std::int64_t totalSpanUs = 0;
    std::int64_t totalFrames = 0;
    std::int64_t firstFrame = 0;
    std::int64_t endFrame = 0;
    bool cancelled = false;
    int framesRendered = 0; // frames handed to the frame sink of a render-only run

    // Audio budget.
    std::int64_t totalSamples = 0;
    std::int32_t samplesPerFrameCap = 0;
    std::int64_t audioCursor = 0;
    std::vector<std::int16_t> audioOut;

    // Baked cover: YUV 4:2:0 (width 0 when none) and its NV12 bytes in the writer.
    VideoFrameYuv420 coverFrame;

    std::map<std::string, std::pair<int, int>> sourceSizes;
    std::set<std::string> contiguousCuts;
    std::vector<ExportSegment> segments; // working copy
    std::vector<std::int64_t> matteStarts;

    // Frame assembly and sound mix of the loop (set by runExportFrames for its duration).
    ExportFrameAssembler* assembler = nullptr;
    ExportAudioMixer* audioMixer = nullptr;

    std::int64_t decodeNs = 0;
    std::int64_t composeNs = 0;
    std::int64_t audioMixNs = 0;
};

// Set-up of the output (muxer, encoders, cover art, header): 0 or a result code.
int setUpExportOutput(ExportRun& run);
// The frame loop and the orderly finish: the run's result.
int runExportFrames(ExportRun& run, const ExportPipeline::Progress& progress);

} // namespace kx

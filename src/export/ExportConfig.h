#pragma once

// The complete, self-contained description of one export: the ordered segments, the output file,
// picture and sound formats, encoder preferences, the cover and the render-only switches. A plain
// value (copying copies every string, vector and the frame sink).

#include "export/ExportRenderedFrame.h"
#include "export/ExportSegment.h"
#include "project/composition/CompositionFrame.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

namespace core::audio::denoise {
class AudioDenoiseCache;
}
namespace transition_matte {
class Catalog;
}

// Result codes of an export (pipeline, coordinator and runner pass them on unchanged).
namespace export_result {
inline constexpr int kOk = 0;
inline constexpr int kCancelled = -100;
inline constexpr int kInvalidConfig = -101;
inline constexpr int kRendererFail = -120;
inline constexpr int kUnsupportedGlContext = -121;
inline constexpr int kGpuOutOfMemory = -122;
inline constexpr int kOutOfMemory = -123;
inline constexpr int kEncoderFail = -130;
inline constexpr int kAudioEncoderFail = -131;
inline constexpr int kMuxerSetupFail = -140;
inline constexpr int kMuxWriteFail = -141;
} // namespace export_result

struct ExportConfig {
    std::vector<ExportSegment> segments;
    std::string outputPath; // UTF-8
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fps = 30;
    std::int32_t projectCanvasWidth = 0; // crop reference of the cover
    std::int32_t projectCanvasHeight = 0;
    std::int32_t videoBitRate = 4000000;
    std::int32_t gopSize = 0; // 0: the encoder's default
    std::int32_t audioBitRate = 128000;
    std::int32_t audioSampleRate = 48000;
    std::int32_t audioChannels = 2;
    bool preservePitch = false;
    std::int32_t fitMode = 0; // cover placement: 0 fit, 1 fill, 2 stretch
    std::string shaderDir;
    bool includeAudio = true;
    bool audioOnly = false;
    std::string coverPath; // UTF-8
    std::vector<std::uint8_t> coverJpeg; // cover art used when coverPath is empty
    std::vector<std::string> codecPreference; // empty: ["libopenh264"]
    bool forceSoftwareDecode = false;
    std::vector<TransitionSpan> transitions;
    core::audio::denoise::AudioDenoiseCache* denoiseCache = nullptr; // not owned
    // Matte packs of the matte transitions; null: the built-in catalogue. Not owned.
    const transition_matte::Catalog* matteCatalog = nullptr;
    bool renderOnly = false;
    std::int32_t startFrame = 0;
    std::int32_t endFrame = -1; // negative: up to the total frame count
    bool renderOnlyNv12 = false;
    std::function<bool(ExportRenderedFrame&&)> frameSink;
};

// Frames of a span of `spanUs` at `fps`, counted upwards (64-bit).
inline std::int64_t exportFrameCount(std::int64_t spanUs, std::int32_t fps)
{
    return (spanUs * fps + 999999) / 1000000;
}

} // namespace kx

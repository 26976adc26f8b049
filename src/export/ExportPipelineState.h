#pragma once

// The private state of one export pipeline: its own media source cache (never the session's, never
// with a proxy resolver), offscreen renderer and compositor, encoders, muxer, decoder slots and
// buffers. Owned by the pipeline; used by the one thread that runs it.

#include "av/AVAudioEncoder.h"
#include "av/AVMuxer.h"
#include "av/AVVideoEncoder.h"
#include "core/audio/voicefx/VoiceEffectCatalog.h"
#include "core/cache/MediaSourceCache.h"
#include "core/media/VideoFrameYuv420.h"
#include "core/preview/VideoSlotPool.h"
#include "export/CudaUploadGraph.h"
#include "render/compositor/Compositor.h"
#include "render/compositor/OffscreenRenderer.h"
#include "render/text/TextRasterizer.h"
#include "render/titles/TitleTemplateCompositor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

struct ExportPipelineState {
    MediaSourceCache mediaCache;
    OffscreenRenderer renderer;
    Compositor compositor;
    AVMuxer muxer;
    AVVideoEncoder videoEncoder;
    AVAudioEncoder audioEncoder;
    std::string videoEncoderName; // the encoder that opened, kept after it closes
    int videoStream = -1;
    int audioStream = -1;
    bool ran = false;
    VideoSlotPool videoSlots;
    CudaUploadGraph cudaGraph;

    // Software conversion target (YUV 4:2:0) and the readback buffers.
    std::vector<std::uint8_t> planeY;
    std::vector<std::uint8_t> planeU;
    std::vector<std::uint8_t> planeV;
    int strideY = 0;
    int strideU = 0;
    int strideV = 0;
    std::vector<std::uint8_t> rgbaReadback;
    std::vector<std::uint8_t> nv12Readback;
    VideoFrameYuv420 canvasBase; // black canvas

    std::int64_t currentOutputUs = 0;
    std::shared_ptr<TextRasterizer> textRasterizer = std::make_shared<TextRasterizer>(64);
    std::unique_ptr<tpl::TitleTemplateCompositor> titleCompositor = std::make_unique<tpl::TitleTemplateCompositor>(64);
    VoiceEffectCatalog voiceEffects;

    // Sizes the conversion planes for a canvas (even sides).
    void sizePlanes(int width, int height)
    {
        strideY = width;
        strideU = width / 2;
        strideV = width / 2;
        planeY.assign(static_cast<std::size_t>(width) * height, 16);
        planeU.assign(static_cast<std::size_t>(strideU) * (height / 2), 128);
        planeV.assign(static_cast<std::size_t>(strideV) * (height / 2), 128);
    }
};

} // namespace kx

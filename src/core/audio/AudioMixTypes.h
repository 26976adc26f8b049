#pragma once

// Types shared by the mixer, its layer mixing and the composition sources.

#include "core/media/AudioPcmS16.h"
#include "project/composition/CompositionFrame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace kx {

class AudioTimeStretcher;

// What sounds at a timeline time: called with the time in microseconds.
using CompositionSourceFn = std::function<CompositionFrame(std::int64_t)>;

// Reads `frames` frames of `path` from source time sourceUs at (sampleRate, channels) into out;
// 0 on success. `kind` is the layer's kind (layer_kind).
using AudioReaderFn = std::function<int(const std::string& path, std::int64_t sourceUs, std::int32_t frames,
    std::int32_t sampleRate, std::int32_t channels, std::int32_t kind, AudioPcmS16* out)>;

// One stretcher per media path.
using AudioStretcherMap = std::unordered_map<std::string, std::unique_ptr<AudioTimeStretcher>>;

// Steady (monotonic) time in microseconds.
using SteadyClockFn = std::int64_t (*)();

// The platform's steady clock in microseconds.
std::int64_t steadyClockUs();

} // namespace kx

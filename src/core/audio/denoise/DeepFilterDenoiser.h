#pragma once
// Noise removal of 48 kHz stereo 16-bit audio through the DeepFilter network (DfLibrary.h), block by
// block (480 frames unless the model says otherwise). The output is dual mono: the network works on
// the downmix. Without a model or without the library the denoiser passes the downmix through.
//
// One thread at a time; no locks. A denoiser serves one source: feed its chunks in order with
// process, then drain with flush.

#include "core/media/AudioPcmS16.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kx::core::audio::denoise {

struct DfApi;

// The attenuation limit in dB for a stored level (0: 10, 1: 15, 2: 20, 3: 30, anything else 15).
float attenuationLimitDbForLevel(int level);

// Process-wide post-filter strength override: a value of 0 or more replaces the default beta 0.02 for
// denoisers built afterwards (clamped to 0..0.05); anything else (negative, NaN) means none (-1).
// Shares its store with the debug options. Returns the stored value.
float setPostFilterBetaOverride(float value);
float postFilterBetaOverride();

// The model tarball: KX_DFN3_MODEL_PATH when something exists there, else models/deepfilter_onnx.tar.gz
// in or beside the program's folder. Searched once per process; later calls repeat the first result.
std::filesystem::path findDfn3ModelTarball();
// The search itself, from a given program folder (UTF-8, may be empty).
std::filesystem::path doFindDfn3ModelTarball(const std::string& appDirUtf8);

class DeepFilterDenoiser {
public:
    // Never fails: isLoaded() tells whether the network runs. Uses the process-wide library.
    DeepFilterDenoiser(const std::string& modelPathUtf8, int level);
    // With an explicit library table (null: passthrough).
    DeepFilterDenoiser(const std::string& modelPathUtf8, int level, std::shared_ptr<const DfApi> api);
    ~DeepFilterDenoiser();
    DeepFilterDenoiser(const DeepFilterDenoiser&) = delete;
    DeepFilterDenoiser& operator=(const DeepFilterDenoiser&) = delete;

    bool isLoaded() const;
    int frameLength() const;
    float attenLimDb() const;
    float postFilterBeta() const;

    // Consumes one 48 kHz stereo chunk and emits every whole block now available (maybe none). The
    // output is stamped from the first input chunk's time plus the frames emitted before. False (and
    // no state change) for another format.
    bool process(const kx::AudioPcmS16& input, kx::AudioPcmS16& output);
    // Emits the frames still pending (padded through the network with silence, padding dropped).
    bool flush(kx::AudioPcmS16& output);

private:
    struct State;
    void processFrame(const std::int16_t* in, std::int16_t* out);

    std::unique_ptr<State> m_state;
};

} // namespace kx::core::audio::denoise

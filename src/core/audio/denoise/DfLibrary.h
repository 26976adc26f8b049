#pragma once
// The noise-removal network's C library, loaded at run time. The program works without it: noise
// removal then passes audio through (and the background jobs refuse to run), after one warning.
//
// Thread-safety: dfLibrary() may be called from any thread; the returned table is immutable and
// its functions are called by one denoiser (one thread) per state.

#include <cstddef>
#include <memory>
#include <string>

namespace kx::core::audio::denoise {

struct DfState;

struct DfApi {
    DfState* (*create)(const char* modelPath, float attenLimDb, const char* logLevel) = nullptr;
    std::size_t (*getFrameLength)(DfState* state) = nullptr;
    float (*processFrame)(DfState* state, float* input, float* output) = nullptr;
    void (*setPostFilterBeta)(DfState* state, float beta) = nullptr;
    void (*free)(DfState* state) = nullptr;
    std::string libraryPath; // the file the functions come from
};

// The process-wide library: "df" beside the program, else from the loader's search path. Loaded on
// first use; null when it is missing or lacks one of the five functions (warned once).
std::shared_ptr<const DfApi> dfLibrary();

// Loads the library from this file and makes it the process-wide one (null path: forget it, so the
// next dfLibrary() searches again). Returns the table, or null when the file does not provide it.
// For tests and for a library shipped elsewhere.
std::shared_ptr<const DfApi> useDfLibraryFrom(const std::string& path);

} // namespace kx::core::audio::denoise

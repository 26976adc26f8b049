#pragma once
// Denoise sidecars: AAC copies (.m4a) of denoise cache files kept in the project's "Denoise" folder,
// so that a shared project carries its cleaned audio and the receiver skips the network run.
//
// All functions are blocking and run on worker threads (a denoise job, the package writer).

#include <atomic>
#include <filesystem>
#include <string>

namespace kx {
struct PageState;
}

namespace kx::core::audio::denoise {

class AudioDenoiseCache;

// <projectDir>/Denoise/<source stem>_<level>_highPassOff_denoised.m4a; empty when the stem is empty.
// The level is used as given (callers normalise it first).
std::filesystem::path sidecarPathFor(const std::string& projectDirUtf8, const std::string& sourcePathUtf8, int level);

// The project file's record of that location: "kxTargetDirectory:///Denoise/<file name>".
std::string sidecarProjectUri(const std::filesystem::path& sidecarPath);

// Encodes one cache file (48 kHz stereo s16le) into an AAC .m4a at sidecarPath, through a partial file
// renamed when complete. False (logged, no partial left, an older sidecar untouched) on any failure.
bool writeDenoiseSidecarM4a(const std::filesystem::path& cachePcmPath, const std::filesystem::path& sidecarPath);

// The folder the editing session keeps its denoise cache in (<platform cache>/kx/denoise); empty when
// the platform reports no cache location.
std::filesystem::path defaultDenoiseCacheDir();

// Writes the missing sidecars of every denoise-enabled slice and music item of the page (video tracks
// first, stored order), from the session's denoise cache. Items without a cache entry are reported and
// skipped. The stop flag is read between items. Package-export hook.
void bakeDenoiseSidecars(const kx::PageState& page, const std::string& projectDirUtf8, const std::atomic<bool>& stop);

// The same with a given cache (tests, and callers that already hold one).
void bakeDenoiseSidecars(const kx::PageState& page, const std::string& projectDirUtf8, const std::atomic<bool>& stop,
    const AudioDenoiseCache& cache);

} // namespace kx::core::audio::denoise

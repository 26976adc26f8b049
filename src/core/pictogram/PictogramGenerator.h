#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// Computes the waveform pictogram of a media file's first audio stream: absolute peaks at about
// 480 levels per second of source time, reduced a minute of audio at a time so memory stays
// bounded whatever the file's length. Stateless; any thread; one call processes the whole file.
class PictogramGenerator {
public:
    enum Status : std::int32_t {
        Ok = 0,
        OpenFailed = 1,
        NoAudioStream = 2,
        DecoderFailed = 3,
        ResamplerFailed = 4,
        DecodeFailed = 5,
    };

    struct Result {
        std::int32_t status = Ok;
        std::vector<float> levels; // display levels, 0..1
        std::vector<float> rawLevels; // peak / 32767
        std::int64_t durationUs = 0; // end of the last decoded frame on the stream's time line
    };

    // On failure both arrays are empty; `status` says where it failed.
    static Result generate(const std::string& utf8Path);
};

} // namespace kx

#pragma once
// Working state one proxy encode job keeps across the tiers of its run: the job-wide progress
// record and the scalers and picture buffers of the software pipeline (made lazily, reused from
// frame to frame, freed with the job).
#include "proxy/ProxyEncodeTypes.h"

#include <cstdint>
#include <vector>

struct SwsContext;

namespace kx::proxy {

struct ProxyJobScratch {
    ProxyJobScratch() = default;
    ~ProxyJobScratch();
    ProxyJobScratch(const ProxyJobScratch&) = delete;
    ProxyJobScratch& operator=(const ProxyJobScratch&) = delete;

    // Frees the main scaler and the HDR pair (they are rebuilt for the next geometry).
    void freeScalers();
    void freeHdrScalers();

    ProxyEncodeProgress progress;

    SwsContext* mainScaler = nullptr;
    std::int32_t scalerSrcWidth = 0;
    std::int32_t scalerSrcHeight = 0;
    std::int32_t scalerSrcFormat = -1; // FFmpeg pixel format the scaler was made for; -1 none
    std::int32_t outWidth = 0;
    std::int32_t outHeight = 0;
    std::vector<std::uint8_t> outPicture; // one 8-bit 4:2:0 picture of the output size, alignment 1

    SwsContext* hdrToBgra = nullptr; // source -> BGRA at the output size
    SwsContext* bgraToYuv = nullptr; // BGRA -> 4:2:0 at the output size
    std::vector<std::uint8_t> bgra; // outWidth x outHeight x 4
};

} // namespace kx::proxy

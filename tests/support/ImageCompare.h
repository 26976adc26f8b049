#pragma once
// Compares a rendered RGBA (or single-channel) image with a reference computed in the test:
// per-channel tolerance, an interior mask (a border to skip and/or an explicit per-pixel mask),
// maximum difference, count over tolerance and PSNR. On failure it writes actual, expected and
// diff PNGs (into $KX_TEST_OUTPUT_DIR, else the temporary folder) and names them in the report.
#include <cstdint>
#include <string>
#include <vector>

namespace kx::test {

struct ImageCompareOptions {
    int tolerance = 1; // largest allowed per-channel difference (0..255)
    int channels = 4;
    int border = 0; // pixels along each edge left out of the comparison
    const std::vector<std::uint8_t>* mask = nullptr; // width x height; 0 = skip the pixel
    std::string name = "image"; // file name stem of the failure PNGs
};

struct ImageCompareResult {
    bool ok = false;
    int maxDiff = 0;
    std::int64_t overTolerance = 0;
    std::int64_t compared = 0;
    double psnr = 0.0; // infinity for identical images
    int worstX = -1;
    int worstY = -1;
    std::string report; // one line, with the PNG paths on failure
};

ImageCompareResult compareImages(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
    int width, int height, const ImageCompareOptions& options = {});

} // namespace kx::test

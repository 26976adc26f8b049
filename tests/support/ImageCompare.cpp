#include "ImageCompare.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace kx::test {

namespace {

QImage toImage(const std::vector<std::uint8_t>& pixels, int width, int height, int channels)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * channels;
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = c < channels ? pixels[i + c] : (c == 3 ? 255 : pixels[i]);
        }
    }
    return image;
}

std::string outputDir()
{
    const char* dir = std::getenv("KX_TEST_OUTPUT_DIR");
    const QString path = dir && *dir ? QString::fromUtf8(dir) : QDir::tempPath() + "/kx-image-diffs";
    QDir().mkpath(path);
    return path.toStdString();
}

} // namespace

ImageCompareResult compareImages(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
    int width, int height, const ImageCompareOptions& options)
{
    ImageCompareResult result;
    const int ch = options.channels;
    const std::size_t size = static_cast<std::size_t>(width) * height * ch;
    if (actual.size() < size || expected.size() < size) {
        result.report = "image sizes differ from " + std::to_string(width) + "x" + std::to_string(height);
        return result;
    }
    std::vector<std::uint8_t> diff(static_cast<std::size_t>(width) * height * 4, 0);
    double squared = 0.0;
    for (int y = options.border; y < height - options.border; ++y) {
        for (int x = options.border; x < width - options.border; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * width + x;
            if (options.mask && (*options.mask)[p] == 0)
                continue;
            int worst = 0;
            for (int c = 0; c < ch; ++c) {
                const int d = std::abs(int(actual[p * ch + c]) - int(expected[p * ch + c]));
                squared += double(d) * d;
                worst = std::max(worst, d);
            }
            ++result.compared;
            if (worst > result.maxDiff) {
                result.maxDiff = worst;
                result.worstX = x;
                result.worstY = y;
            }
            if (worst > options.tolerance)
                ++result.overTolerance;
            const auto v = static_cast<std::uint8_t>(std::min(255, worst * 16));
            diff[p * 4] = diff[p * 4 + 1] = diff[p * 4 + 2] = v;
            diff[p * 4 + 3] = 255;
        }
    }
    const double samples = double(result.compared) * ch;
    const double mse = samples > 0 ? squared / samples : 0.0;
    result.psnr = mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : std::numeric_limits<double>::infinity();
    result.ok = result.overTolerance == 0 && result.compared > 0;

    std::ostringstream report;
    report << options.name << ": max diff " << result.maxDiff << " at (" << result.worstX << ", " << result.worstY
           << ")";
    if (result.worstX >= 0) {
        const std::size_t w = (static_cast<std::size_t>(result.worstY) * width + result.worstX) * ch;
        report << " actual";
        for (int c = 0; c < ch; ++c)
            report << (c ? "," : " (") << int(actual[w + c]);
        report << ") expected";
        for (int c = 0; c < ch; ++c)
            report << (c ? "," : " (") << int(expected[w + c]);
        report << ")";
    }
    report << ", " << result.overTolerance << " of " << result.compared << " pixels over " << options.tolerance
           << ", PSNR " << result.psnr << " dB";
    if (!result.ok && result.compared > 0) {
        const std::string stem = outputDir() + "/" + options.name;
        toImage(actual, width, height, ch).save(QString::fromStdString(stem + "-actual.png"));
        toImage(expected, width, height, ch).save(QString::fromStdString(stem + "-expected.png"));
        toImage(diff, width, height, 4).save(QString::fromStdString(stem + "-diff.png"));
        report << " (see " << stem << "-{actual,expected,diff}.png)";
    }
    result.report = report.str();
    return result;
}

} // namespace kx::test

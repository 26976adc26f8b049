#include "core/thumbnails/MediaPathRules.h"

#include <array>

namespace kx {
namespace {

template <std::size_t N> bool endsWithAny(const QString& path, const std::array<const char*, N>& extensions)
{
    const QString lower = path.toLower();
    for (const char* ext : extensions) {
        if (lower.endsWith(QLatin1String(ext))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isImagePath(const QString& path)
{
    static constexpr std::array<const char*, 23> kExtensions
        = { ".jpg", ".jpeg", ".jfif", ".png", ".bmp", ".webp", ".svg", ".svgz", ".heic", ".heif", ".tiff", ".tif",
              ".avif", ".jxl", ".ico", ".psd", ".cr2", ".cr3", ".arw", ".nef", ".raf", ".rw2", ".dng" };
    return endsWithAny(path, kExtensions);
}

bool isVideoPath(const QString& path)
{
    static constexpr std::array<const char*, 20> kExtensions
        = { ".mp4", ".mov", ".m4v", ".avi", ".mkv", ".webm", ".wmv", ".flv", ".gif", ".mpg", ".mpeg", ".f4v", ".rmvb",
              ".m2v", ".vob", ".mts", ".m2ts", ".m2t", ".ts", ".mxf" };
    return endsWithAny(path, kExtensions);
}

bool needsDedicatedPhotoDecoder(const QString& path)
{
    static constexpr std::array<const char*, 12> kExtensions
        = { ".heic", ".heif", ".avif", ".jxl", ".psd", ".cr2", ".cr3", ".arw", ".nef", ".raf", ".rw2", ".dng" };
    return endsWithAny(path, kExtensions);
}

} // namespace kx

// LibRaw front end for camera RAW stills. Every call owns its LibRaw instances (recycled and
// deleted on every path), so calls may run on any number of threads at once.
#include "core/raw/RawImageDecoder.h"

#include "core/raw/RawImageOps.h"

#include <libraw/libraw.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string_view>

namespace kx {
namespace {

struct LibRawRelease {
    void operator()(LibRaw* raw) const
    {
        raw->recycle();
        delete raw;
    }
};
using LibRawPtr = std::unique_ptr<LibRaw, LibRawRelease>;

struct MemImageRelease {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using MemImagePtr = std::unique_ptr<libraw_processed_image_t, MemImageRelease>;

LibRawPtr newLibRaw()
{
    return LibRawPtr(new LibRaw(LIBRAW_OPTIONS_NONE));
}

// LibRaw takes a wide path on Windows and a narrow one elsewhere; std::filesystem::path gives the
// native form of the UTF-8 text either way.
bool openAndUnpack(const std::string& path, LibRaw& raw)
{
    const std::filesystem::path nativePath(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    if (raw.open_file(nativePath.c_str()) != LIBRAW_SUCCESS) {
        SPDLOG_ERROR("RawImageDecoder: open_file failed for '{}'", path);
        return false;
    }
    if (raw.unpack() != LIBRAW_SUCCESS) {
        SPDLOG_ERROR("RawImageDecoder: unpack failed for '{}'", path);
        return false;
    }
    return true;
}

// Decodes the embedded preview; true when `out` holds it, oriented like the developed image.
bool decodeEmbeddedPreview(LibRaw& raw, DecodedPhoto& out)
{
    if (raw.unpack_thumb() != LIBRAW_SUCCESS) {
        return false;
    }
    int errc = 0;
    MemImagePtr thumb(raw.dcraw_make_mem_thumb(&errc));
    if (!thumb || errc != 0) {
        return false;
    }
    bool ok = false;
    if (thumb->type == LIBRAW_IMAGE_JPEG) {
        ok = raw::decodeEmbeddedJpeg(thumb->data, thumb->data_size, out);
    } else if (thumb->type == LIBRAW_IMAGE_BITMAP) {
        ok = raw::copyBitmapToRgb8(*thumb, out);
    }
    if (ok) {
        // The preview is stored in sensor orientation; the development would have turned it.
        raw::applyRawFlip(out, raw.imgdata.sizes.flip);
    }
    return ok;
}

} // namespace

bool decodeRawImage(const std::string& utf8Path, DecodedPhoto* out)
{
    if (!out) {
        SPDLOG_ERROR("RawImageDecoder::decodeRawImage: out == nullptr (caller bug)");
        return false;
    }
    LibRawPtr raw = newLibRaw();
    if (!openAndUnpack(utf8Path, *raw)) {
        return false;
    }
    if (raw->dcraw_process() != LIBRAW_SUCCESS) {
        SPDLOG_ERROR("RawImageDecoder: dcraw_process failed for '{}'", utf8Path);
        return false;
    }
    int errc = 0;
    MemImagePtr image(raw->dcraw_make_mem_image(&errc));
    if (!image || errc != 0) {
        SPDLOG_ERROR("RawImageDecoder: dcraw_make_mem_image failed for '{}' errc={}", utf8Path, errc);
        return false;
    }
    if (!raw::copyBitmapToRgb8(*image, *out)) {
        return false;
    }
    SPDLOG_INFO("RawImageDecoder: full-quality decode '{}' {}x{}", utf8Path, out->width, out->height);
    return true;
}

bool decodeRawImagePreview(const std::string& utf8Path, DecodedPhoto* out, int maxLongEdge)
{
    if (!out) {
        SPDLOG_ERROR("RawImageDecoder::decodeRawImagePreview: out == nullptr (caller bug)");
        return false;
    }
    {
        LibRawPtr raw = newLibRaw();
        if (!openAndUnpack(utf8Path, *raw)) {
            return false;
        }
        if (decodeEmbeddedPreview(*raw, *out)) {
            const int longEdge = std::max(out->width, out->height);
            if (maxLongEdge < 1 || longEdge >= maxLongEdge) {
                raw::downscaleToLongEdge(*out, maxLongEdge);
                SPDLOG_INFO("RawImageDecoder: embedded-preview decode '{}' {}x{}", utf8Path, out->width, out->height);
                return true;
            }
            SPDLOG_INFO("RawImageDecoder: embedded preview {}x{} too small for maxLongEdge={} '{}' -- using half_size "
                        "decode",
                out->width, out->height, maxLongEdge, utf8Path);
        }
    }

    LibRawPtr raw = newLibRaw();
    if (!openAndUnpack(utf8Path, *raw)) {
        return false;
    }
    raw->imgdata.params.half_size = 1;
    if (raw->dcraw_process() != LIBRAW_SUCCESS) {
        SPDLOG_ERROR("RawImageDecoder: half_size dcraw_process failed for '{}'", utf8Path);
        return false;
    }
    int errc = 0;
    MemImagePtr image(raw->dcraw_make_mem_image(&errc));
    if (!image || errc != 0) {
        SPDLOG_ERROR("RawImageDecoder: half_size dcraw_make_mem_image failed for '{}' errc={}", utf8Path, errc);
        return false;
    }
    if (!raw::copyBitmapToRgb8(*image, *out)) {
        return false;
    }
    // The developed image is already oriented: no flip here.
    raw::downscaleToLongEdge(*out, maxLongEdge);
    SPDLOG_INFO("RawImageDecoder: half_size fallback decode '{}' {}x{}", utf8Path, out->width, out->height);
    return true;
}

bool isRawImagePath(const std::string& utf8Path)
{
    static constexpr std::array<std::string_view, 7> kExtensions
        = { ".cr2", ".cr3", ".arw", ".nef", ".raf", ".rw2", ".dng" };
    std::string lower = utf8Path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    const std::string_view view(lower);
    return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view ext) {
        return view.size() >= ext.size() && view.substr(view.size() - ext.size()) == ext;
    });
}

} // namespace kx

// libheif front end for HEIF/HEIC stills. Each call owns its context, handles and image and
// releases them through scoped owners, so any number of threads may decode at once.
#include "core/heif/HeifPhotoDecoder.h"

#include <libheif/heif.h>
#include <spdlog/spdlog.h>

#include <cstring>
#include <memory>

namespace kx {
namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextFree>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleRelease>;
using ImagePtr = std::unique_ptr<heif_image, ImageRelease>;

const char* messageOf(const heif_error& err)
{
    return (err.message && err.message[0]) ? err.message : "?";
}

struct PrimaryHandle {
    ContextPtr context;
    HandlePtr handle;
};

bool openPrimaryHandle(const std::string& path, const char* tag, PrimaryHandle& out)
{
    ContextPtr ctx(heif_context_alloc());
    if (!ctx) {
        SPDLOG_ERROR("[HEIF] {}: heif_context_alloc failed path='{}'", tag, path);
        return false;
    }
    heif_error err = heif_context_read_from_file(ctx.get(), path.c_str(), nullptr);
    if (err.code != heif_error_Ok) {
        SPDLOG_DEBUG("[HEIF] {}: read_from_file failed path='{}' msg='{}'", tag, path, messageOf(err));
        return false;
    }
    heif_image_handle* raw = nullptr;
    err = heif_context_get_primary_image_handle(ctx.get(), &raw);
    HandlePtr handle(raw);
    if (err.code != heif_error_Ok || !handle) {
        SPDLOG_DEBUG("[HEIF] {}: get_primary_image_handle failed path='{}' msg='{}'", tag, path, messageOf(err));
        return false;
    }
    out.context = std::move(ctx);
    out.handle = std::move(handle);
    return true;
}

bool decodeHeifHandle(heif_image_handle* handle, const std::string& path, const char* tag, DecodedPhoto& out)
{
    // The declared size (a grid's canvas may be far larger than its few coded bytes) is checked
    // before libheif allocates and fills it.
    const std::int64_t declaredW = heif_image_handle_get_width(handle);
    const std::int64_t declaredH = heif_image_handle_get_height(handle);
    if (declaredW <= 0 || declaredH <= 0 || declaredW * declaredH > kMaxPhotoPixels) {
        SPDLOG_WARN("[HEIF] {}: declared size {}x{} outside the pixel limit {} path='{}'", tag, declaredW, declaredH,
            kMaxPhotoPixels, path);
        return false;
    }
    heif_image* rawImage = nullptr;
    heif_error err = heif_decode_image(handle, &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    ImagePtr image(rawImage);
    if (err.code != heif_error_Ok || !image) {
        SPDLOG_DEBUG("[HEIF] {}: heif_decode_image failed path='{}' msg='{}'", tag, path, messageOf(err));
        return false;
    }
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0 || static_cast<long long>(stride) < static_cast<long long>(w) * 4) {
        SPDLOG_WARN("[HEIF] {}: invalid decoded plane path='{}' w={} h={} stride={}", tag, path, w, h, stride);
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    out.width = w;
    out.height = h;
    out.pixels.resize(rowBytes * static_cast<std::size_t>(h));
    if (static_cast<std::size_t>(stride) == rowBytes) {
        std::memcpy(out.pixels.data(), plane, out.pixels.size());
    } else {
        for (int row = 0; row < h; ++row) {
            std::memcpy(out.pixels.data() + rowBytes * static_cast<std::size_t>(row),
                plane + static_cast<std::size_t>(stride) * static_cast<std::size_t>(row), rowBytes);
        }
    }
    return out.isValidRgba();
}

} // namespace

bool decodeHeifImage(const std::string& utf8Path, DecodedPhoto* out)
{
    if (!out) {
        SPDLOG_ERROR("[HEIF] decodeHeifImage: out == nullptr (caller bug)");
        return false;
    }
    constexpr const char* tag = "decodeHeifImage";
    PrimaryHandle primary;
    if (!openPrimaryHandle(utf8Path, tag, primary)) {
        return false;
    }
    if (!decodeHeifHandle(primary.handle.get(), utf8Path, tag, *out)) {
        return false;
    }
    SPDLOG_INFO("[HEIF] decodeHeifImage decoded '{}' {}x{}", utf8Path, out->width, out->height);
    return true;
}

bool decodeHeifThumbnail(const std::string& utf8Path, DecodedPhoto* out)
{
    if (!out) {
        SPDLOG_ERROR("[HEIF] decodeHeifThumbnail: out == nullptr (caller bug)");
        return false;
    }
    constexpr const char* tag = "decodeHeifThumbnail";
    PrimaryHandle primary;
    if (!openPrimaryHandle(utf8Path, tag, primary)) {
        return false;
    }
    heif_item_id thumbId = 0;
    const int count = heif_image_handle_get_list_of_thumbnail_IDs(primary.handle.get(), &thumbId, 1);
    if (count < 1) {
        SPDLOG_DEBUG("[HEIF] decodeHeifThumbnail: no embedded thumbnail item path='{}'", utf8Path);
        return false;
    }
    heif_image_handle* rawThumb = nullptr;
    const heif_error err = heif_image_handle_get_thumbnail(primary.handle.get(), thumbId, &rawThumb);
    HandlePtr thumb(rawThumb);
    if (err.code != heif_error_Ok || !thumb) {
        SPDLOG_DEBUG("[HEIF] decodeHeifThumbnail: get_thumbnail failed path='{}' msg='{}'", utf8Path, messageOf(err));
        return false;
    }
    if (!decodeHeifHandle(thumb.get(), utf8Path, tag, *out)) {
        return false;
    }
    SPDLOG_INFO("[HEIF] decodeHeifThumbnail decoded embedded thumbnail '{}' {}x{}", utf8Path, out->width, out->height);
    return true;
}

} // namespace kx

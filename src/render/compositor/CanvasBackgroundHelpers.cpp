#include "render/compositor/CanvasBackgroundHelpers.h"

#include "core/media/VideoFrameYuv420.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/photo/PhotoYuvLoader.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kx {
namespace {

struct Preset {
    const char* id;
    std::uint32_t first;
    std::uint32_t second;
};

// The diagonal mark of g14, g16 and g28 is not used by the raster.
constexpr std::array<Preset, 28> kGradientPresets { {
    { "g01", 0x000000, 0x434343 },
    { "g02", 0xF5F7FA, 0xC3CFE2 },
    { "g03", 0xC9FFBF, 0xFFAFBD },
    { "g04", 0x20E2D7, 0xF9FEA5 },
    { "g05", 0xC2E59C, 0x64B3F4 },
    { "g06", 0x74EBD5, 0x9FACE6 },
    { "g07", 0xFFE29F, 0xFF719A },
    { "g08", 0xFED6E3, 0xA8EDEA },
    { "g09", 0xC7EAFD, 0xE8198B },
    { "g10", 0xB1F4CF, 0x9890E3 },
    { "g11", 0xD1FDFF, 0xFDDB92 },
    { "g12", 0xFEF9D7, 0xD299C2 },
    { "g13", 0xFFF853, 0x16A085 },
    { "g14", 0xFCCB90, 0xD57EEB },
    { "g15", 0x00ECBC, 0x007ADF },
    { "g16", 0xA6C0FE, 0xF68084 },
    { "g17", 0x80D0C7, 0x13547A },
    { "g18", 0x6B8CCE, 0x0C3483 },
    { "g19", 0xBAC8E0, 0x6A85B6 },
    { "g20", 0x9BC5C3, 0x616161 },
    { "g21", 0x5D4157, 0xA8CABA },
    { "g22", 0x4E4376, 0x2B5876 },
    { "g23", 0x453A94, 0xF43B47 },
    { "g24", 0x17A15F, 0xB6E499 },
    { "g25", 0xFBC8D4, 0x9795F0 },
    { "g26", 0x8C7CEE, 0xC0B8F2 },
    { "g27", 0x7579FF, 0xB224EF },
    { "g28", 0xEA6565, 0xEBD588 },
} };

GradientStop stopOf(float position, std::uint32_t rgb)
{
    return { position, static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
        static_cast<std::uint8_t>(rgb) };
}

void writeColour(std::uint8_t* p, const std::vector<GradientStop>& stops, float t)
{
    const GradientStop* a = &stops.front();
    const GradientStop* b = &stops.front();
    float f = 0.0f;
    if (t <= stops.front().position) {
        b = a;
    } else if (t >= stops.back().position) {
        a = b = &stops.back();
    } else {
        std::size_t k = 1;
        while (k < stops.size() && t > stops[k].position) {
            ++k;
        }
        a = &stops[k - 1];
        b = &stops[k];
        const float d = b->position - a->position;
        f = d > 0.0f ? (t - a->position) / d : 0.0f;
    }
    p[0] = static_cast<std::uint8_t>(static_cast<float>(a->red) + (static_cast<float>(b->red) - a->red) * f);
    p[1] = static_cast<std::uint8_t>(static_cast<float>(a->green) + (static_cast<float>(b->green) - a->green) * f);
    p[2] = static_cast<std::uint8_t>(static_cast<float>(a->blue) + (static_cast<float>(b->blue) - a->blue) * f);
    p[3] = 255;
}

// A number of the spec grammar filling the whole field.
bool parseNumber(std::string_view field, float& out)
{
    if (field.empty()) {
        return false;
    }
    std::string lower(field);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string_view body = lower[0] == '-' ? std::string_view(lower).substr(1) : std::string_view(lower);
    if (body == "inf" || body == "infinity" || body == "nan") {
        out = std::strtof(lower.c_str(), nullptr);
        return true;
    }
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
        ++i;
        ++digits;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < body.size() && body[i] == 'e') {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            ++i;
        }
        std::size_t expDigits = 0;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) {
            return false;
        }
    }
    if (i != body.size()) {
        return false;
    }
    out = std::strtof(lower.c_str(), nullptr);
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void lineBlur(const std::uint8_t* src, std::uint8_t* dst, int count, std::ptrdiff_t step, int r)
{
    for (int c = 0; c < 3; ++c) {
        int sum = 0;
        int n = 0;
        // Window [i - r, i + r] clipped to the line.
        for (int k = 0; k <= std::min(r, count - 1); ++k) {
            sum += src[k * step + c];
            ++n;
        }
        for (int i = 0; i < count; ++i) {
            dst[i * step + c] = static_cast<std::uint8_t>(sum / n);
            const int add = i + r + 1;
            const int drop = i - r;
            if (add < count) {
                sum += src[add * step + c];
                ++n;
            }
            if (drop >= 0) {
                sum -= src[drop * step + c];
                --n;
            }
        }
    }
}

} // namespace

int backgroundBlurRadius(int cap, int blur)
{
    return cap * std::clamp(blur, 0, 100) * 24 / 96000;
}

void boxBlurRgb(std::vector<std::uint8_t>& buffer, std::vector<std::uint8_t>& scratch, int w, int h, int r)
{
    if (w <= 0 || h <= 0 || r <= 0 || buffer.size() < static_cast<std::size_t>(w) * h * 4) {
        return;
    }
    if (scratch.size() < static_cast<std::size_t>(w) * h * 4) {
        scratch.resize(static_cast<std::size_t>(w) * h * 4);
    }
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * w * 4;
            // Alpha travels along unchanged.
            for (int x = 0; x < w; ++x) {
                scratch[row + x * 4 + 3] = buffer[row + x * 4 + 3];
            }
            lineBlur(buffer.data() + row, scratch.data() + row, w, 4, r);
        }
        for (int x = 0; x < w; ++x) {
            lineBlur(scratch.data() + x * 4, buffer.data() + x * 4, h, static_cast<std::ptrdiff_t>(w) * 4, r);
        }
    }
}

bool downscaleBlurRgba(const std::uint8_t* pixels, std::int32_t w, std::int32_t h, int blur,
    std::vector<std::uint8_t>& out, std::int32_t& W, std::int32_t& H, std::vector<std::uint8_t>& scratch)
{
    if (pixels == nullptr || w <= 0 || h <= 0) {
        return false;
    }
    const int cap = blur < 1 ? 960 : 192;
    const float a = static_cast<float>(w) / static_cast<float>(h);
    if (a >= 1.0f) {
        W = std::min(cap, w);
        H = std::max(2, static_cast<int>(std::lroundf(static_cast<float>(W) / a)));
    } else {
        H = std::min(cap, h);
        W = std::max(2, static_cast<int>(std::lroundf(static_cast<float>(H) * a)));
    }
    out.resize(static_cast<std::size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y) {
        const int sy = std::min(static_cast<int>(static_cast<long long>(y) * h / H), h - 1);
        for (int x = 0; x < W; ++x) {
            const int sx = std::min(static_cast<int>(static_cast<long long>(x) * w / W), w - 1);
            std::memcpy(&out[(static_cast<std::size_t>(y) * W + x) * 4],
                pixels + (static_cast<std::size_t>(sy) * w + sx) * 4, 4);
        }
    }
    const int r = backgroundBlurRadius(cap, blur);
    if (r > 0) {
        boxBlurRgb(out, scratch, W, H, r);
    }
    return true;
}

bool downscaleBlurYuv420(const VideoFrameYuv420& f, int blur, std::vector<std::uint8_t>& out, std::int32_t& W,
    std::int32_t& H, std::vector<std::uint8_t>& scratch)
{
    const bool nv12 = f.layout == VideoFrameYuv420::Layout::NV12;
    const bool planar = f.layout == VideoFrameYuv420::Layout::I420 && !f.v.empty();
    if (f.width <= 0 || f.height <= 0 || f.y.empty() || f.u.empty() || !(nv12 || planar)) {
        return false;
    }
    const int cap = blur < 1 ? 960 : 192;
    const float a = static_cast<float>(f.width) / static_cast<float>(f.height);
    if (a >= 1.0f) {
        W = cap;
        H = std::max(2, static_cast<int>(std::lroundf(static_cast<float>(cap) / a)));
    } else {
        H = cap;
        W = std::max(2, static_cast<int>(std::lroundf(static_cast<float>(cap) * a)));
    }
    out.resize(static_cast<std::size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y) {
        const int sy = std::min(static_cast<int>(static_cast<long long>(y) * f.height / H), f.height - 1);
        for (int x = 0; x < W; ++x) {
            const int sx = std::min(static_cast<int>(static_cast<long long>(x) * f.width / W), f.width - 1);
            const std::size_t yi = static_cast<std::size_t>(sy) * f.strideY + sx;
            const std::size_t cRow = static_cast<std::size_t>(sy / 2);
            int Y = yi < f.y.size() ? f.y[yi] : 16;
            int U = 128;
            int V = 128;
            if (nv12) {
                const std::size_t ci = cRow * f.strideU + static_cast<std::size_t>(2 * (sx / 2));
                if (ci + 1 < f.u.size()) {
                    U = f.u[ci];
                    V = f.u[ci + 1];
                }
            } else {
                const std::size_t ui = cRow * f.strideU + static_cast<std::size_t>(sx / 2);
                const std::size_t vi = cRow * f.strideV + static_cast<std::size_t>(sx / 2);
                if (ui < f.u.size() && vi < f.v.size()) {
                    U = f.u[ui];
                    V = f.v[vi];
                }
            }
            const int C = 298 * (Y - 16);
            const int D = U - 128;
            const int E = V - 128;
            std::uint8_t* p = &out[(static_cast<std::size_t>(y) * W + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::clamp((C + 409 * E + 128) >> 8, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp((C - 100 * D - 208 * E + 128) >> 8, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp((C + 516 * D + 128) >> 8, 0, 255));
            p[3] = 255;
        }
    }
    const int r = backgroundBlurRadius(cap, blur);
    if (r > 0) {
        boxBlurRgb(out, scratch, W, H, r);
    }
    return true;
}

bool isCustomGradientSpec(const std::string& spec)
{
    return spec.size() > 7 && spec.rfind("custom:", 0) == 0;
}

bool parseCustomGradientSpec(const std::string& spec, CustomGradient& out)
{
    if (!isCustomGradientSpec(spec)) {
        return false;
    }
    std::string_view rest = std::string_view(spec).substr(7);
    const std::size_t bar = rest.find('|');
    const std::string_view header = rest.substr(0, bar);
    float v[4];
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = header.find(',', pos);
        const std::string_view field = i < 3
            ? header.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos)
            : header.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        if ((i < 3 && comma == std::string_view::npos) || !parseNumber(field, v[i])) {
            return false;
        }
        pos = comma == std::string_view::npos ? header.size() : comma + 1;
    }
    CustomGradient g;
    g.x0 = v[0];
    g.y0 = v[1];
    g.x1 = v[2];
    g.y1 = v[3];
    if (bar != std::string_view::npos) {
        std::string_view stops = rest.substr(bar + 1);
        if (!stops.empty() && stops.back() == '|') {
            stops.remove_suffix(1); // one trailing bar is ignored
        }
        std::size_t p = 0;
        while (p <= stops.size()) {
            const std::size_t next = stops.find('|', p);
            const std::string_view stop
                = stops.substr(p, next == std::string_view::npos ? std::string_view::npos : next - p);
            const std::size_t comma = stop.find(',');
            if (stop.empty() || comma == std::string_view::npos) {
                return false;
            }
            float position = 0.0f;
            const std::string_view hex = stop.substr(comma + 1);
            if (!parseNumber(stop.substr(0, comma), position) || hex.size() != 6) {
                return false;
            }
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                const int hi = hexDigit(hex[c * 2]);
                const int lo = hexDigit(hex[c * 2 + 1]);
                if (hi < 0 || lo < 0) {
                    return false;
                }
                rgb[c] = hi * 16 + lo;
            }
            g.stops.push_back({ position, static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                static_cast<std::uint8_t>(rgb[2]) });
            if (next == std::string_view::npos) {
                break;
            }
            p = next + 1;
        }
    }
    if (g.stops.size() < 2) {
        return false;
    }
    std::stable_sort(g.stops.begin(), g.stops.end(),
        [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    out = std::move(g);
    return true;
}

bool rasterizeCustomGradient(
    const std::string& spec, std::vector<std::uint8_t>& out, std::int32_t& width, std::int32_t& height)
{
    CustomGradient g;
    if (!parseCustomGradientSpec(spec, g)) {
        return false;
    }
    const float dx = g.x1 - g.x0;
    const float dy = g.y1 - g.y0;
    const float L = dx * dx + dy * dy;
    width = height = 64;
    out.resize(64 * 64 * 4);
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            const float t = L > 0.0f
                ? ((static_cast<float>(j) / 63.0f - g.x0) * dx + (static_cast<float>(i) / 63.0f - g.y0) * dy) / L
                : 0.0f;
            writeColour(&out[(static_cast<std::size_t>(i) * 64 + j) * 4], g.stops, t);
        }
    }
    return true;
}

bool rasterizeBackgroundGradient(
    const std::string& spec, std::vector<std::uint8_t>& out, std::int32_t& width, std::int32_t& height)
{
    if (isCustomGradientSpec(spec)) {
        return rasterizeCustomGradient(spec, out, width, height);
    }
    for (const Preset& p : kGradientPresets) {
        if (spec == p.id) {
            const std::vector<GradientStop> stops { stopOf(0.0f, p.first), stopOf(1.0f, p.second) };
            width = 1;
            height = 64;
            out.resize(64 * 4);
            for (int y = 0; y < 64; ++y) {
                writeColour(&out[static_cast<std::size_t>(y) * 4], stops, static_cast<float>(y) / 63.0f);
            }
            return true;
        }
    }
    return false;
}

bool loadBackgroundImage(
    const std::string& path, std::vector<std::uint8_t>& out, std::int32_t& width, std::int32_t& height)
{
    RgbaPremulImage image;
    if (!loadPhotoToRgbaPremul(path, &image, 1920, {}) || !image.isValid()) {
        spdlog::warn("loadBackgroundImage: load failed for {}", path);
        return false;
    }
    out = std::move(image.pixels);
    width = image.width;
    height = image.height;
    return true;
}

CanvasBackground prepareCanvasBackground(CanvasBackgroundCache& cache, std::int32_t kind, std::uint32_t colour,
    int blur, const std::string& imagePath, const std::string& gradientSpec, const VideoFrameYuv420* frame,
    const std::uint8_t* rgba, std::int32_t rgbaWidth, std::int32_t rgbaHeight, std::int64_t frameKey,
    const char* sourceId)
{
    CanvasBackground bg = CanvasBackground::request(kind, colour);
    const auto point = [&bg](const RgbaRaster& r) {
        bg.pixels = r.pixels.data();
        bg.width = r.width;
        bg.height = r.height;
    };
    if (bg.kind == toInt(BackgroundType::Gradient)) {
        if (gradientSpec.empty()) {
            return bg;
        }
        auto it = cache.gradients.find(gradientSpec);
        if (it == cache.gradients.end()) {
            RgbaRaster r;
            if (!rasterizeBackgroundGradient(gradientSpec, r.pixels, r.width, r.height)) {
                return bg;
            }
            it = cache.gradients.emplace(gradientSpec, std::move(r)).first;
        }
        point(it->second);
    } else if (bg.kind == toInt(BackgroundType::Image)) {
        if (imagePath.empty()) {
            return bg;
        }
        auto it = cache.images.find(imagePath);
        if (it == cache.images.end() && cache.failedImages.count(imagePath) == 0) {
            RgbaRaster r;
            if (loadBackgroundImage(imagePath, r.pixels, r.width, r.height)) {
                it = cache.images.emplace(imagePath, std::move(r)).first;
            } else {
                cache.failedImages.insert(imagePath);
            }
        }
        if (it == cache.images.end()) {
            return bg;
        }
        if (blur > 0
            && downscaleBlurRgba(it->second.pixels.data(), it->second.width, it->second.height, blur,
                cache.imageBlur.pixels, cache.imageBlur.width, cache.imageBlur.height, cache.imageBlurScratch)) {
            point(cache.imageBlur);
        } else {
            point(it->second);
        }
    } else if (bg.kind == toInt(BackgroundType::LiveFrame)) {
        if (frame != nullptr && frame->width > 0 && frame->height > 0 && !frame->y.empty()) {
            if (blur <= 0) {
                bg.frame = frame;
                bg.fitMode = 1;
                cache.frameKey = -1;
                cache.frameSourceId.clear();
                return bg;
            }
            const std::string source = sourceId != nullptr ? sourceId : "";
            if (frameKey == -1 || source.empty() || frameKey != cache.frameKey || source != cache.frameSourceId
                || blur != cache.frameBlur || cache.frame.pixels.empty()) {
                if (downscaleBlurYuv420(
                        *frame, blur, cache.frame.pixels, cache.frame.width, cache.frame.height, cache.frameScratch)) {
                    cache.frameKey = frameKey;
                    cache.frameSourceId = source;
                    cache.frameBlur = blur;
                }
            }
            if (!cache.frame.pixels.empty()) {
                point(cache.frame);
            }
        } else if (rgba != nullptr && rgbaWidth > 0 && rgbaHeight > 0) {
            if (rgba != cache.rgbaSource || rgbaWidth != cache.rgbaSourceWidth || rgbaHeight != cache.rgbaSourceHeight
                || blur != cache.rgbaSourceBlur || cache.frame.pixels.empty()) {
                if (downscaleBlurRgba(rgba, rgbaWidth, rgbaHeight, blur, cache.frame.pixels, cache.frame.width,
                        cache.frame.height, cache.frameScratch)) {
                    cache.rgbaSource = rgba;
                    cache.rgbaSourceWidth = rgbaWidth;
                    cache.rgbaSourceHeight = rgbaHeight;
                    cache.rgbaSourceBlur = blur;
                }
            }
            if (!cache.frame.pixels.empty()) {
                point(cache.frame);
            }
        }
    }
    return bg;
}

int paintCanvasBackground(GpuRasterPrimitive& prims, int W, int H, const CanvasBackground& bg)
{
    if (W <= 0 || H <= 0) {
        return 0;
    }
    glViewport(0, 0, W, H);
    if (bg.kind == toInt(BackgroundType::Solid)) {
        glClearColor(static_cast<float>((bg.colour >> 16) & 0xFF) / 255.0f,
            static_cast<float>((bg.colour >> 8) & 0xFF) / 255.0f, static_cast<float>(bg.colour & 0xFF) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return 0;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const bool live = bg.kind == toInt(BackgroundType::LiveFrame);
    if (live && bg.frame != nullptr && bg.frame->width > 0 && bg.frame->height > 0 && !bg.frame->y.empty()) {
        int rc = -7;
        if (bg.filterEnabled) {
            prims.setFilterParams(bg.filterId, bg.filterIntensity, bg.filterAdjust.data(), bg.filterHsl.data());
            rc = prims.drawYuvFullscreenFiltered(*bg.frame, bg.fitMode, W, H, bg.placement, bg.lutPath);
        }
        if (rc == -7) {
            rc = prims.drawYuvFullscreen(*bg.frame, bg.fitMode, W, H, bg.placement);
        }
        if (rc != 0) {
            spdlog::warn("paintCanvasBackground: yuv fullscreen failed rc={}", rc);
        }
        return rc;
    }
    const bool gradient = bg.kind == toInt(BackgroundType::Gradient);
    if (!(gradient || bg.kind == toInt(BackgroundType::Image) || live)) {
        return 0;
    }
    if (bg.pixels == nullptr || bg.width <= 0 || bg.height <= 0) {
        return 0;
    }
    OverlayPlacement placement = live ? bg.placement : neutralPlacement();
    int x = 0;
    int y = 0;
    int w = W;
    int h = H;
    if (!gradient) {
        int q = static_cast<int>(std::lround(placement.rotationDeg / 90.0f)) % 4;
        q = (q + 4) % 4;
        double pw = bg.width;
        double ph = bg.height;
        if (q % 2 != 0) {
            std::swap(pw, ph);
        }
        const double A = pw / ph;
        if (A > static_cast<double>(W) / H) {
            h = H;
            w = static_cast<int>(H * A + 0.5);
            x = (W - w) / 2;
        } else {
            w = W;
            h = static_cast<int>(W / A + 0.5);
            y = (H - h) / 2;
        }
        if (q % 2 != 0) {
            placement.unrotWidth = h;
            placement.unrotHeight = w;
        }
    }
    int rc = -7;
    if (bg.filterEnabled) {
        prims.setFilterParams(bg.filterId, bg.filterIntensity, bg.filterAdjust.data(), bg.filterHsl.data());
        rc = prims.drawRgbaPremulOverlayFilteredBlurred(
            bg.pixels, bg.width, bg.height, x, y, w, h, W, H, placement, 0, 0.0, 0.5, 0.5, bg.lutPath);
    }
    if (rc == -7) {
        rc = prims.drawRgbaPremulOverlay(bg.pixels, bg.width, bg.height, x, y, w, h, W, H, placement);
    }
    if (rc != 0) {
        spdlog::warn("paintCanvasBackground: rgba overlay failed rc={}", rc);
    }
    return rc;
}

} // namespace kx

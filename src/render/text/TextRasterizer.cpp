// Cache key, the two least-recently-used caches and the rasterize / measure entry points.

#include "render/text/TextRasterizer.h"

#include "render/text/TextComposite.h"
#include "render/text/TextRasterBuild.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <unordered_map>
#include <utility>

namespace kx {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

class Fnv1a {
public:
    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_h ^= p[i];
            m_h *= kFnvPrime;
        }
    }
    void text(std::string_view s) { bytes(s.data(), s.size()); }
    // Little-endian bytes of an unsigned value of `n` bytes.
    void le(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            const unsigned char b = static_cast<unsigned char>(v >> (8 * i));
            bytes(&b, 1);
        }
    }
    void u8(std::uint64_t v) { le(v & 0xFF, 1); }
    void i32(std::int32_t v) { le(static_cast<std::uint32_t>(v), 4); }
    void u32(std::uint32_t v) { le(v, 4); }
    void f64(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        le(bits, 8);
    }
    void flag(bool v) { u8(v ? 1 : 0); }
    // Whole-word mixing of the animation state.
    void word(std::uint64_t v) { m_h = (m_h * kFnvPrime) ^ v; }
    std::uint64_t value() const { return m_h; }

private:
    std::uint64_t m_h = kFnvOffset;
};

// Truncation toward zero to a 32-bit integer; values outside its range saturate, NaN gives 0.
std::int32_t truncToInt32(double v)
{
    if (!std::isfinite(v))
        return v > 0 ? std::numeric_limits<std::int32_t>::max()
                     : (v < 0 ? std::numeric_limits<std::int32_t>::min() : 0);
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

void hashSpec(Fnv1a& h, std::string_view text, const TextRasterSpec& s)
{
    h.text(text);
    h.text(s.fontFamily);
    h.text(s.fontStyle);
    h.f64(s.fontPx);
    h.flag(s.bold);
    h.flag(s.italic);
    h.flag(s.underline);
    h.u8(static_cast<std::uint32_t>(s.alignment));
    h.u8(static_cast<std::uint32_t>(s.listStyle));
    h.u8(static_cast<std::uint32_t>(s.textCase));
    h.u8(static_cast<std::uint32_t>(s.anchorBox));
    h.i32(s.letterSpacing);
    h.i32(s.lineHeight);
    h.f64(s.extraLineSpacing);
    h.i32(s.maxLines);
    h.u32(s.fillColor);
    h.u32(s.strokeColor);
    h.f64(s.strokeWidth);
    h.flag(s.strokeEnabled);
    h.flag(s.shadowEnabled);
    h.u32(s.shadowColor);
    h.i32(s.shadowBlur);
    h.f64(s.shadowOffsetX);
    h.f64(s.shadowOffsetY);
    h.flag(s.backgroundEnabled);
    h.u32(s.backgroundColor);
    h.i32(s.backgroundRadius);
    h.i32(truncToInt32(s.backgroundPaddingX));
    h.i32(truncToInt32(s.backgroundPaddingY));
    h.i32(truncToInt32(s.backgroundOffsetX));
    h.i32(truncToInt32(s.backgroundOffsetY));
    h.i32(s.titleType);
    h.f64(s.designScale);
    h.i32(s.wrapWidth);
    h.flag(s.backgroundHugsText);
    h.flag(s.collectCaretStops);
}

// One least-recently-used cache: entries in use order (most recent first) and a hash index.
class LruCache {
public:
    explicit LruCache(std::size_t capacity)
        : m_capacity(capacity < 1 ? 1 : capacity)
    {
    }

    RasterizedText* find(std::uint64_t key)
    {
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return nullptr;
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        return &it->second->second;
    }

    RasterizedText* insert(std::uint64_t key, RasterizedText&& value)
    {
        if (const auto it = m_index.find(key); it != m_index.end()) {
            m_entries.erase(it->second);
            m_index.erase(it);
        }
        m_entries.emplace_front(key, std::move(value));
        m_index[key] = m_entries.begin();
        while (m_entries.size() > m_capacity) {
            m_index.erase(m_entries.back().first);
            m_entries.pop_back();
        }
        return &m_entries.front().second;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }
    std::size_t size() const { return m_entries.size(); }

private:
    using Entry = std::pair<std::uint64_t, RasterizedText>;
    std::size_t m_capacity;
    std::list<Entry> m_entries;
    std::unordered_map<std::uint64_t, std::list<Entry>::iterator> m_index;
};

} // namespace

std::uint64_t textRasterCacheKey(std::string_view text, const TextRasterSpec& spec,
    const std::vector<StyledTextRun>* runs, const TextLineAnimation* animation)
{
    Fnv1a h;
    hashSpec(h, text, spec);
    if (runs) {
        for (const StyledTextRun& r : *runs) {
            h.le(r.byteStart, 8);
            h.le(r.byteEnd, 8);
            h.f64(r.opacity);
            h.f64(r.scale);
            h.f64(r.offsetY);
            h.f64(r.reveal);
            h.le(r.hasColor ? 1 : 0, 8);
            h.le(r.color, 8);
            h.le(r.centre ? 1 : 0, 8);
        }
    }
    if (animation && animation->enabled) {
        h.word(static_cast<std::uint64_t>(animation->elapsed));
        h.word(static_cast<std::uint64_t>(animation->duration));
        h.word(static_cast<std::uint64_t>(static_cast<std::int64_t>(animation->kind)));
        h.word(animation->color);
    }
    return h.value();
}

struct TextRasterizer::Impl {
    explicit Impl(std::size_t capacity)
        : main(capacity)
        , measured(kMeasureCacheCapacity)
    {
    }
    LruCache main;
    LruCache measured;
};

TextRasterizer::TextRasterizer(std::size_t capacity)
    : m_impl(std::make_unique<Impl>(capacity))
{
}

TextRasterizer::~TextRasterizer() = default;

const RasterizedText* TextRasterizer::rasterize(std::string_view text, const TextRasterSpec& spec,
    const std::vector<StyledTextRun>* runs, const TextLineAnimation* animation)
{
    const std::uint64_t key = textRasterCacheKey(text, spec, runs, animation);
    if (RasterizedText* hit = m_impl->main.find(key)) {
        spdlog::trace("[{}] cache-hit key={} size={}", "rasterize", key, m_impl->main.size());
        return hit;
    }
    const auto started = std::chrono::steady_clock::now();
    RasterizedText out;
    bool ok = false;
    const CompositeLayout layout = compositeLayoutFor(spec.titleType, text);
    if (layout.composite == 1) {
        ok = text_detail::rasterizeComposite(layout, spec, out, this);
    } else {
        const std::vector<StyledTextRun>* usedRuns = (runs && !runs->empty()) ? runs : nullptr;
        ok = text_detail::buildRaster(text, spec, out, this, usedRuns, animation, false);
    }
    if (!ok)
        return nullptr;
    const auto ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    spdlog::debug("[{}] cache-miss key={} buildMs={} size={} font='{}'", "rasterize", key, ms, m_impl->main.size(),
        spec.fontFamily);
    return m_impl->main.insert(key, std::move(out));
}

const RasterizedText* TextRasterizer::measure(std::string_view text, const TextRasterSpec& spec)
{
    const std::uint64_t key = textRasterCacheKey(text, spec);
    if (RasterizedText* hit = m_impl->main.find(key))
        return hit;
    if (RasterizedText* hit = m_impl->measured.find(key))
        return hit;
    if (compositeLayoutFor(spec.titleType, text).composite == 1)
        return rasterize(text, spec);
    RasterizedText out;
    if (!text_detail::buildRaster(text, spec, out, this, nullptr, nullptr, true))
        return nullptr;
    return m_impl->measured.insert(key, std::move(out));
}

void TextRasterizer::clearCache()
{
    m_impl->main.clear();
    m_impl->measured.clear();
}

std::size_t TextRasterizer::cacheSize() const
{
    return m_impl->main.size();
}

std::size_t TextRasterizer::measureCacheSize() const
{
    return m_impl->measured.size();
}

} // namespace kx

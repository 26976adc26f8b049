#pragma once

// One title template (by MD5, with the user's texts and an optional edited meta.json) laid out,
// rasterized at a canvas width, animated and painted into one premultiplied RGBA image, cached
// per template, texts and 1/30 s bucket of item time (one entry for still templates).
//
// Each owner keeps its own compositor and uses it from one thread; there is no lock.

#include "render/titles/TitleTemplatePaint.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx::tpl {

struct TitleFieldRect {
    std::int32_t titleIndex = 0; // index in the specification's titles
    double x = 0.0; // pixels, relative to the content origin
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct ComposedTitle {
    const std::uint8_t* pixels = nullptr; // rows of 4 x width bytes, R G B A premultiplied
    std::int32_t width = 0; // contentWidth + 2 padX
    std::int32_t height = 0; // contentHeight + 2 padY
    std::int32_t padX = 0;
    std::int32_t contentWidth = 1;
    std::int32_t padY = 0;
    std::int32_t contentHeight = 1;
    std::vector<TitleFieldRect> fieldRects;
};

inline constexpr std::int64_t kTitleFrameBucketUs = 33333;
// Content sides are capped so that a hostile template cannot ask for gigantic canvases.
inline constexpr std::int32_t kMaxTitleContentSide = 16384;

std::uint64_t fnv1a64(std::string_view bytes);
// "<byte length>:<bytes>\x1F" per entry.
std::string joinTitleTexts(const std::vector<std::string>& texts);
std::string composeCacheKey(const std::string& md5, int canvasWidth, std::int64_t frameIndex,
    const std::vector<std::string>& texts, const std::string& templateJson);

class TitleTemplateCompositor {
public:
    explicit TitleTemplateCompositor(std::size_t cacheCapacity = 64);
    ~TitleTemplateCompositor();
    TitleTemplateCompositor(const TitleTemplateCompositor&) = delete;
    TitleTemplateCompositor& operator=(const TitleTemplateCompositor&) = delete;

    // The composed template, or null (logged) for a canvas width <= 0 or a template that cannot
    // be found or read. `canvasHeight` is not used. The record belongs to the cache: valid until
    // a later compose evicts it, invalidateFonts or destruction.
    const ComposedTitle* compose(const std::string& md5, int canvasWidth, int canvasHeight, std::int64_t timeUs,
        const TitleFrameProvider& frameProvider, const std::vector<std::string>& texts,
        const std::string& templateJson);

    // The text field rectangles of the composition at time 0 (empty when it fails).
    std::vector<TitleFieldRect> titleFieldRects(const std::string& md5, const std::string& templateJson,
        int canvasWidth, int canvasHeight, const std::vector<std::string>& texts);

    // Empties every cache (after the font library changed); earlier records become invalid.
    void invalidateFonts();

    std::size_t cachedCompositions() const;
    std::size_t cachedSpecs() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// The family a template font file is registered under (process-wide table; a failed
// registration is remembered with an empty family and not retried).
QString registerTitleFont(const std::filesystem::path& fontPath);

} // namespace kx::tpl

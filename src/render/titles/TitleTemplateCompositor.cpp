#include "render/titles/TitleTemplateCompositor.h"

#include "render/text/TemplateFontRegistry.h"

#include "project/storage/Fnv1a.h"
#include "render/text/TextRasterizer.h"
#include "render/titles/TitleTemplateRegistry.h"
#include "render/titles/TitleTextRaster.h"
#include "utils/Paths.h"
#include "utils/log/WarnOnce.h"

#include <QFontDatabase>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

namespace kx::tpl {

std::uint64_t fnv1a64(std::string_view bytes)
{
    return kx::fnv1a64(bytes);
}

std::string joinTitleTexts(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& t : texts) {
        out += std::to_string(t.size());
        out += ':';
        out += t;
        out += '\x1F';
    }
    return out;
}

std::string composeCacheKey(const std::string& md5, int canvasWidth, std::int64_t frameIndex,
    const std::vector<std::string>& texts, const std::string& templateJson)
{
    std::string key = md5;
    key += '|';
    key += std::to_string(canvasWidth);
    key += '|';
    key += std::to_string(frameIndex);
    key += '|';
    key += joinTitleTexts(texts);
    key += '|';
    key += std::to_string(fnv1a64(templateJson));
    return key;
}

QString registerTitleFont(const std::filesystem::path& fontPath)
{
    if (fontPath.empty())
        return {};
    return text::registerTemplateFont(fontPath).family;
}

namespace {

struct ComposedEntry {
    std::vector<std::uint8_t> bytes;
    ComposedTitle record;
};

// The rasters of one composition. Copies, because shrink-to-fit trials and further titles can
// push the originals out of the rasterizer's cache before painting ends.
struct RasterTables {
    std::vector<std::unique_ptr<RasterizedText>> owned;
    TitleRasterTable main;
    TitleRasterTable ktv;
    TitleRasterTable bubble;

    void record(TitleRasterTable& table, std::int32_t id, const RasterizedText* raster)
    {
        if (!raster || table.count(id))
            return;
        owned.push_back(std::make_unique<RasterizedText>(*raster));
        table.emplace(id, owned.back().get());
    }
};

std::int32_t toContentSide(double pixels)
{
    const double c = std::ceil(pixels);
    if (!(c >= 1.0))
        return 1;
    return static_cast<std::int32_t>(std::min<double>(c, kMaxTitleContentSide));
}

std::pair<double, double> boxSize(const RasterizedText& r)
{
    return { r.boxWidth > 0 ? r.boxWidth : r.width, r.boxHeight > 0 ? r.boxHeight : r.height };
}

} // namespace

struct TitleTemplateCompositor::Impl {
    TextRasterizer rasterizer { 64 };
    std::unordered_map<std::string, TitleTemplateSpec> specCache;
    std::unordered_map<std::string, ComposedEntry> composedCache;
    std::list<std::string> recency;
    std::unordered_map<std::string, std::list<std::string>::iterator> recencyIndex;
    std::size_t capacity = 1;

    const TitleTemplateSpec* resolveSpec(const std::string& md5, const std::string& templateJson)
    {
        const std::string key = templateJson.empty() ? md5 : md5 + "|" + std::to_string(fnv1a64(templateJson));
        if (const auto it = specCache.find(key); it != specCache.end())
            return &it->second;
        const std::filesystem::path payloadDir = payloadDirForMd5(md5);
        if (payloadDir.empty()) {
            // The registry searches again on every call; one line per template is enough here.
            if (shouldWarnOnceMissing(md5))
                spdlog::error("TitleTemplateCompositor: no payload dir for md5 '{}'", md5);
            return nullptr;
        }
        std::optional<TitleTemplateSpec> spec = templateJson.empty()
            ? parseTitleTemplateSpec(payloadDir)
            : parseTitleTemplateSpecJson(templateJson, payloadDir);
        if (!spec) {
            spdlog::error("TitleTemplateCompositor: failed to parse spec for md5 '{}'", md5);
            return nullptr;
        }
        return &specCache.emplace(key, std::move(*spec)).first->second;
    }

    static bool shouldWarnOnceMissing(const std::string& md5);

    TitleTextMeasure makeTextMeasure(const std::unordered_map<std::int32_t, std::string>& textByTitleId,
        const TitleTemplateSpec& spec, double pixelScale, RasterTables& tables)
    {
        return [this, &textByTitleId, &spec, pixelScale, &tables](std::int32_t refId) -> std::pair<double, double> {
            // Layout measures a leaf several times; the first raster answers the repeats.
            if (const auto it = tables.main.find(refId); it != tables.main.end()) {
                const auto [cw, ch] = boxSize(*it->second);
                return { cw / pixelScale, ch / pixelScale };
            }
            const auto title = std::find_if(
                spec.titles.begin(), spec.titles.end(), [refId](const TitleTextSpec& t) { return t.id == refId; });
            if (title == spec.titles.end())
                return { 0.0, 0.0 };
            const std::string family = registerTitleFont(title->fontPath).toStdString();
            TextRasterSpec rasterSpec = makeTitleTextRasterSpec(*title, pixelScale, family);
            const auto textIt = textByTitleId.find(refId);
            const std::string& text = textIt != textByTitleId.end() ? textIt->second : title->text;
            const RasterizedText* main = rasterizeTitleText(*title, rasterSpec, pixelScale, rasterizer, text);
            if (!main)
                return { 0.0, 0.0 };
            tables.record(tables.main, refId, main); // copied before further rasterizing
            const RasterizedText* kept = tables.main.at(refId);
            if (title->bubbling && rasterSpec.backgroundEnabled) {
                TextRasterSpec plain = rasterSpec;
                plain.backgroundEnabled = false;
                tables.record(tables.bubble, refId, rasterizer.rasterize(text, plain));
            }
            if (title->ktv) {
                TextRasterSpec k = rasterSpec;
                k.fillColor = title->ktv->textColor;
                k.strokeColor = title->ktv->strokeColor;
                k.strokeWidth = title->ktv->strokeWidth;
                k.strokeEnabled = title->ktv->strokeWidth > 0 && (title->ktv->strokeColor >> 24) != 0;
                tables.record(tables.ktv, refId, rasterizer.rasterize(text, k));
            }
            const auto [cw, ch] = boxSize(*kept);
            return { cw / pixelScale, ch / pixelScale };
        };
    }

    void touch(const std::string& key)
    {
        const auto it = recencyIndex.find(key);
        if (it != recencyIndex.end())
            recency.splice(recency.end(), recency, it->second);
    }

    const ComposedTitle* storeComposed(const std::string& key, const QImage& image, ComposedTitle record)
    {
        ComposedEntry& entry = composedCache[key];
        const std::size_t rowBytes = std::size_t(image.width()) * 4;
        entry.bytes.resize(rowBytes * image.height());
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(entry.bytes.data() + rowBytes * y, image.constScanLine(y), rowBytes);
        entry.record = std::move(record);
        entry.record.pixels = entry.bytes.data();
        if (const auto it = recencyIndex.find(key); it != recencyIndex.end())
            recency.erase(it->second);
        recency.push_back(key);
        recencyIndex[key] = std::prev(recency.end());
        trimCache();
        return &entry.record;
    }

    void trimCache()
    {
        while (composedCache.size() > capacity && !recency.empty()) {
            const std::string oldest = recency.front();
            recency.pop_front();
            recencyIndex.erase(oldest);
            composedCache.erase(oldest);
        }
    }
};

bool TitleTemplateCompositor::Impl::shouldWarnOnceMissing(const std::string& md5)
{
    return shouldWarnOnce("TitleTemplateCompositor:no-payload:" + md5);
}

TitleTemplateCompositor::TitleTemplateCompositor(std::size_t cacheCapacity)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->capacity = std::max<std::size_t>(1, cacheCapacity);
}

TitleTemplateCompositor::~TitleTemplateCompositor() = default;

const ComposedTitle* TitleTemplateCompositor::compose(const std::string& md5, int canvasWidth, int /*canvasHeight*/,
    std::int64_t timeUs, const TitleFrameProvider& frameProvider, const std::vector<std::string>& texts,
    const std::string& templateJson)
{
    if (canvasWidth <= 0) {
        spdlog::error("TitleTemplateCompositor: invalid canvasW={}", canvasWidth);
        return nullptr;
    }
    Impl& d = *m_impl;
    const TitleTemplateSpec* spec = d.resolveSpec(md5, templateJson);
    if (!spec)
        return nullptr;
    const std::int64_t frameIndex = spec->animated ? std::max<std::int64_t>(0, timeUs) / kTitleFrameBucketUs : 0;
    const std::string key = composeCacheKey(md5, canvasWidth, frameIndex, texts, templateJson);
    if (const auto it = d.composedCache.find(key); it != d.composedCache.end()) {
        d.touch(key);
        return &it->second.record;
    }

    std::unordered_map<std::int32_t, std::string> textByTitleId;
    for (std::size_t i = 0; i < spec->titles.size(); ++i) {
        const TitleTextSpec& t = spec->titles[i];
        textByTitleId[t.id] = (i < texts.size() && !texts[i].empty()) ? texts[i] : t.text;
    }
    const double pixelScale = static_cast<double>(canvasWidth) / spec->designWidth * spec->scale;
    RasterTables tables;
    const TitleTextMeasure measure = d.makeTextMeasure(textByTitleId, *spec, pixelScale, tables);
    const TitleLayoutResult layout = layoutTitleTemplate(*spec, measure);

    const std::int32_t contentWidth = toContentSide(layout.width * pixelScale);
    const std::int32_t contentHeight = toContentSide(layout.height * pixelScale);
    std::int32_t bubbleRise = 0;
    for (const TitleTextSpec& t : spec->titles) {
        if (!t.bubbling)
            continue;
        const double m = t.bubbling->distanceMultiple > 0 ? t.bubbling->distanceMultiple : 0.0;
        const double candidate = std::min(std::round(contentHeight * m * 1.5), double(kMaxTitleContentSide));
        bubbleRise = std::max(bubbleRise, static_cast<std::int32_t>(candidate));
    }
    std::int32_t padX = 0;
    std::int32_t padY = 0;
    for (const auto& [id, raster] : tables.main) {
        const auto [cw, ch] = boxSize(*raster);
        padX = std::max(padX, (std::max(0, raster->width - static_cast<std::int32_t>(cw)) + 1) / 2);
        padY = std::max(padY, (std::max(0, raster->height - static_cast<std::int32_t>(ch)) + 1) / 2);
    }
    padY = std::max(padY, bubbleRise);

    TitlePaintInputs in;
    in.spec = spec;
    in.layout = &layout;
    in.mainRasters = &tables.main;
    in.ktvRasters = &tables.ktv;
    in.bubbleRasters = &tables.bubble;
    in.pixelScale = pixelScale;
    in.contentWidth = contentWidth;
    in.contentHeight = contentHeight;
    in.padX = padX;
    in.padY = padY;
    in.bubbleRise = bubbleRise;
    in.timeUs = timeUs;
    in.frameProvider = frameProvider;
    const QImage image = paintTemplate(in);
    if (image.isNull()) {
        spdlog::error("TitleTemplateCompositor: cannot allocate a {}x{} canvas for md5 '{}'", contentWidth + 2 * padX,
            contentHeight + 2 * padY, md5);
        return nullptr;
    }

    ComposedTitle record;
    record.width = image.width();
    record.height = image.height();
    record.padX = padX;
    record.contentWidth = contentWidth;
    record.padY = padY;
    record.contentHeight = contentHeight;
    for (std::size_t i = 0; i < spec->titles.size(); ++i) {
        const std::int32_t id = spec->titles[i].id;
        const auto item = std::find_if(
            layout.items.begin(), layout.items.end(), [id](const TitleLayoutItem& it) { return it.refId == id; });
        if (item == layout.items.end())
            continue;
        record.fieldRects.push_back({ static_cast<std::int32_t>(i), item->x * pixelScale, item->y * pixelScale,
            item->width * pixelScale, item->height * pixelScale });
    }
    return d.storeComposed(key, image, std::move(record));
}

std::vector<TitleFieldRect> TitleTemplateCompositor::titleFieldRects(const std::string& md5,
    const std::string& templateJson, int canvasWidth, int canvasHeight, const std::vector<std::string>& texts)
{
    if (!compose(md5, canvasWidth, canvasHeight, 0, {}, texts, templateJson))
        return {};
    const auto it = m_impl->composedCache.find(composeCacheKey(md5, canvasWidth, 0, texts, templateJson));
    return it == m_impl->composedCache.end() ? std::vector<TitleFieldRect> {} : it->second.record.fieldRects;
}

void TitleTemplateCompositor::invalidateFonts()
{
    m_impl->composedCache.clear();
    m_impl->recency.clear();
    m_impl->recencyIndex.clear();
    m_impl->specCache.clear();
    m_impl->rasterizer.clearCache();
}

std::size_t TitleTemplateCompositor::cachedCompositions() const
{
    return m_impl->composedCache.size();
}

std::size_t TitleTemplateCompositor::cachedSpecs() const
{
    return m_impl->specCache.size();
}

} // namespace kx::tpl

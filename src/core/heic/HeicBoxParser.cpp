// Bounded ISO-BMFF readers for the HEIC decoder. Sizes 0 (to end of file) and 1 (64-bit size)
// are not supported and count as a size below 8.
#include "core/heic/HeicBoxParser.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kx::heic {
namespace {

std::uint32_t be16(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 8) | std::uint32_t(p[1]);
}

std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

bool typeIs(const std::uint8_t* p, const char* fourcc)
{
    return std::memcmp(p, fourcc, 4) == 0;
}

// Big-endian field of `width` bytes at `pos`, advancing it; false when it does not fit.
bool readField(const std::uint8_t* p, std::size_t length, std::size_t& pos, unsigned width, std::uint64_t& value)
{
    if (width > length - std::min(pos, length)) {
        return false;
    }
    value = 0;
    for (unsigned i = 0; i < width; ++i) {
        value = (value << 8) | p[pos + i];
    }
    pos += width;
    return true;
}

struct Property {
    char type[4];
    std::size_t payload; // file offset just after the property's 8-byte header
};

void parseIref(const std::uint8_t* data, std::size_t start, std::size_t size, std::uint32_t primaryId,
    std::vector<std::uint32_t>& dimgOrder)
{
    if (size <= 11 || size < 20) {
        return;
    }
    const unsigned version = data[start + 8];
    const std::size_t end = start + size;
    const unsigned idBytes = version == 0 ? 2 : 4;
    std::size_t pos = start + 12;
    while (pos + 8 <= end) {
        const std::uint32_t refSize = be32(data + pos);
        if (refSize < 8 || refSize > end - pos) {
            break;
        }
        if (typeIs(data + pos + 4, "dimg") && refSize >= (version == 0 ? 12u : 14u)) {
            const std::uint32_t fromId = idBytes == 2 ? be16(data + pos + 8) : be32(data + pos + 8);
            const std::uint32_t count = be16(data + pos + 8 + idBytes);
            if (fromId == primaryId || primaryId == 0) {
                dimgOrder.clear();
                std::size_t at = pos + 8 + idBytes + 2;
                for (std::uint32_t i = 0; i < count && at + idBytes <= end; ++i, at += idBytes) {
                    dimgOrder.push_back(idBytes == 2 ? be16(data + at) : be32(data + at));
                }
            }
        }
        pos += refSize;
    }
}

} // namespace

std::vector<IlocEntry> parseIloc(const std::uint8_t* p, std::size_t length)
{
    std::vector<IlocEntry> entries;
    if (!p || length < 8) {
        SPDLOG_WARN("[HEIC] parseIloc: iloc box too small ({} bytes), skipping", length);
        return entries;
    }
    const unsigned version = p[0];
    const unsigned offsetSize = p[4] >> 4;
    const unsigned lengthSize = p[4] & 0x0F;
    const unsigned baseOffsetSize = p[5] >> 4;
    const unsigned indexSize = (version == 1 || version == 2) ? (p[5] & 0x0F) : 0;
    std::uint32_t itemCount = 0;
    std::size_t pos = 0;
    if (version == 2) {
        if (length < 10) {
            return entries;
        }
        itemCount = be32(p + 6);
        pos = 10;
    } else {
        itemCount = be16(p + 6);
        pos = 8;
    }
    for (std::uint32_t item = 0; item < itemCount; ++item) {
        if (length - pos < 2) {
            SPDLOG_WARN("[HEIC] parseIloc: truncated at entry {}/{}, returning {} parsed so far", item, itemCount,
                entries.size());
            return entries;
        }
        std::uint64_t itemId = 0;
        if (!readField(p, length, pos, version == 2 ? 4 : 2, itemId)) {
            return entries;
        }
        std::uint64_t method = 0;
        if (version == 1 || version == 2) {
            if (!readField(p, length, pos, 2, method)) {
                return entries;
            }
            method &= 0x0F;
        }
        std::uint64_t ignored = 0;
        std::uint64_t baseOffset = 0;
        std::uint64_t extentCount = 0;
        if (!readField(p, length, pos, 2, ignored) || !readField(p, length, pos, baseOffsetSize, baseOffset)
            || !readField(p, length, pos, 2, extentCount)) {
            return entries;
        }
        for (std::uint64_t e = 0; e < extentCount; ++e) {
            std::uint64_t extentOffset = 0;
            std::uint64_t extentLength = 0;
            if (!readField(p, length, pos, indexSize, ignored) || !readField(p, length, pos, offsetSize, extentOffset)
                || !readField(p, length, pos, lengthSize, extentLength)) {
                return entries;
            }
            if (entries.size() >= kMaxIlocEntries) {
                SPDLOG_WARN("[HEIC] parseIloc: more than {} extents, ignoring the rest", kMaxIlocEntries);
                return entries;
            }
            entries.push_back({ static_cast<std::uint32_t>(itemId), static_cast<std::int32_t>(method),
                baseOffset + extentOffset, extentLength });
        }
    }
    return entries;
}

void applyItemTransforms(const std::uint8_t* data, std::size_t length, std::size_t iprpStart, std::size_t iprpEnd,
    std::uint32_t itemId, std::int32_t& ispeWidth, std::int32_t& ispeHeight, std::int32_t& rotation, bool& mirror)
{
    if (iprpStart == 0) {
        SPDLOG_DEBUG("[HEIC] applyItemTransforms: no iprp box found for item {}", itemId);
        return;
    }
    if (iprpStart >= iprpEnd) {
        SPDLOG_WARN(
            "[HEIC] applyItemTransforms: malformed iprp range [{}, {}) for item {}", iprpStart, iprpEnd, itemId);
        return;
    }
    iprpEnd = std::min(iprpEnd, length);

    std::vector<Property> properties;
    bool ipmaFound = false;
    std::size_t ipmaStart = 0;
    std::size_t ipmaEnd = 0;
    std::size_t pos = iprpStart;
    while (pos + 8 <= iprpEnd) {
        const std::uint32_t size = be32(data + pos);
        if (size < 8 || size > iprpEnd - pos) {
            break;
        }
        if (typeIs(data + pos + 4, "ipco")) {
            const std::size_t end = pos + size;
            std::size_t child = pos + 8;
            while (child + 8 <= end) {
                const std::uint32_t childSize = be32(data + child);
                if (childSize < 8 || childSize > end - child) {
                    break;
                }
                Property prop {};
                std::memcpy(prop.type, data + child + 4, 4);
                prop.payload = child + 8;
                properties.push_back(prop);
                child += childSize;
            }
        } else if (typeIs(data + pos + 4, "ipma")) {
            ipmaFound = true;
            ipmaStart = pos + 8;
            ipmaEnd = pos + size;
        }
        pos += size;
    }
    if (!ipmaFound || properties.empty()) {
        SPDLOG_WARN("[HEIC] applyItemTransforms: iprp missing ipco/ipma for item {} (ipmaFound={} ipcoChildren={})",
            itemId, ipmaFound, properties.size());
        return;
    }
    const std::size_t ipmaSize = ipmaEnd - ipmaStart;
    if (ipmaSize < 4) {
        SPDLOG_WARN("[HEIC] applyItemTransforms: truncated ipma box for item {}", itemId);
        return;
    }
    const std::uint8_t* p = data + ipmaStart;
    const unsigned version = p[0];
    const bool wideIndex = (p[3] & 1) != 0;
    if (ipmaSize < 8) {
        return;
    }
    const std::uint32_t entryCount = be32(p + 4);
    std::size_t at = 8;
    for (std::uint32_t entry = 0; entry < entryCount; ++entry) {
        std::uint64_t entryItem = 0;
        std::uint64_t associations = 0;
        if (!readField(p, ipmaSize, at, version == 0 ? 2 : 4, entryItem)
            || !readField(p, ipmaSize, at, 1, associations)) {
            return;
        }
        for (std::uint64_t a = 0; a < associations; ++a) {
            std::uint64_t raw = 0;
            if (!readField(p, ipmaSize, at, wideIndex ? 2 : 1, raw)) {
                return;
            }
            const std::uint64_t index = wideIndex ? (raw & 0x7FFF) : (raw & 0x7F);
            if (entryItem != itemId || index < 1 || index > properties.size()) {
                continue;
            }
            const Property& prop = properties[index - 1];
            if (std::memcmp(prop.type, "irot", 4) == 0 && prop.payload < length) {
                rotation = (data[prop.payload] & 3) * 90;
            } else if (std::memcmp(prop.type, "imir", 4) == 0 && prop.payload < length) {
                mirror = (data[prop.payload] & 1) == 0;
            } else if (std::memcmp(prop.type, "ispe", 4) == 0 && prop.payload + 12 <= length) {
                ispeWidth = static_cast<std::int32_t>(be32(data + prop.payload + 4));
                ispeHeight = static_cast<std::int32_t>(be32(data + prop.payload + 8));
            }
        }
    }
}

void parseHeicMeta(const std::uint8_t* data, std::size_t length, HeicMeta& meta)
{
    std::size_t metaStart = 0;
    std::size_t metaSize = 0;
    bool found = false;
    std::size_t pos = 0;
    while (data && length >= 8 && pos <= length - 8) {
        const std::uint32_t size = be32(data + pos);
        if (size < 8) {
            pos += 8;
            continue;
        }
        if (size > length - pos) {
            break;
        }
        if (typeIs(data + pos + 4, "meta")) {
            metaStart = pos;
            metaSize = size;
            found = true;
            break;
        }
        pos += size;
    }
    if (!found || metaSize < 12) {
        SPDLOG_WARN("[HEIC] parseHeicMeta: no valid 'meta' box found ({} bytes scanned) -- grid layout/orientation "
                    "will use raster-order/no-rotation fallback",
            length);
        return;
    }
    if (metaSize < 20) {
        return;
    }
    const std::size_t metaEnd = metaStart + metaSize;
    std::uint32_t primaryId = 0;
    std::size_t iprpStart = 0;
    std::size_t iprpEnd = 0;
    bool haveIdat = false;
    std::size_t idatStart = 0;
    std::vector<IlocEntry> iloc;

    pos = metaStart + 12;
    while (pos + 8 <= metaEnd) {
        const std::uint32_t size = be32(data + pos);
        if (size < 8 || size > metaEnd - pos) {
            break;
        }
        const std::uint8_t* type = data + pos + 4;
        if (typeIs(type, "pitm")) {
            if (size > 8) {
                const unsigned version = data[pos + 8];
                if (version == 0 && size >= 14) {
                    primaryId = be16(data + pos + 12);
                } else if (version >= 1 && size >= 16) {
                    primaryId = be32(data + pos + 12);
                }
            }
        } else if (typeIs(type, "iprp")) {
            iprpStart = pos + 8;
            iprpEnd = pos + size;
        } else if (typeIs(type, "iref")) {
            parseIref(data, pos, size, primaryId, meta.dimgOrder);
        } else if (typeIs(type, "iloc")) {
            iloc = parseIloc(data + pos + 8, size - 8);
        } else if (typeIs(type, "idat")) {
            haveIdat = true;
            idatStart = pos + 8;
        }
        pos += size;
    }
    if (primaryId == 0) {
        return;
    }
    for (const IlocEntry& entry : iloc) {
        if (entry.itemId != primaryId || entry.length < 8 || entry.constructionMethod == 2) {
            continue;
        }
        std::uint64_t at = entry.offset;
        if (entry.constructionMethod == 1) {
            if (!haveIdat) {
                continue;
            }
            at += idatStart;
            if (at < idatStart) {
                continue; // wrapped
            }
        }
        if (at > length || length - at < 8) {
            continue;
        }
        meta.gridRows = data[at + 2] + 1;
        meta.gridColumns = data[at + 3] + 1;
        break;
    }
    if (iprpStart != 0) {
        applyItemTransforms(data, length, iprpStart, iprpEnd, primaryId, meta.ispeWidth, meta.ispeHeight, meta.rotation,
            meta.mirrorHorizontal);
    }
}

void rotateMirrorRgba(DecodedPhoto& photo, int rotation, bool mirror)
{
    const int w = photo.width;
    const int h = photo.height;
    if (w < 1 || h < 1 || photo.pixels.size() < std::size_t(w) * std::size_t(h) * 4) {
        return;
    }
    auto pixelAt = [](std::vector<std::uint8_t>& buf, std::size_t index) { return buf.data() + index * 4; };
    if (rotation == 90 || rotation == 270) {
        std::vector<std::uint8_t> turned(photo.pixels.size());
        const int newW = h;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int nx = rotation == 90 ? y : h - 1 - y;
                const int ny = rotation == 90 ? w - 1 - x : x;
                std::memcpy(
                    pixelAt(turned, std::size_t(ny) * newW + nx), pixelAt(photo.pixels, std::size_t(y) * w + x), 4);
            }
        }
        photo.pixels = std::move(turned);
        photo.width = h;
        photo.height = w;
    } else if (rotation == 180) {
        const std::size_t n = std::size_t(w) * std::size_t(h);
        for (std::size_t i = 0; i < n / 2; ++i) {
            std::swap_ranges(pixelAt(photo.pixels, i), pixelAt(photo.pixels, i) + 4, pixelAt(photo.pixels, n - 1 - i));
        }
    }
    if (mirror) {
        const int rowW = photo.width;
        for (int y = 0; y < photo.height; ++y) {
            const std::size_t row = std::size_t(y) * rowW;
            for (int j = 0; j < rowW / 2; ++j) {
                std::swap_ranges(pixelAt(photo.pixels, row + j), pixelAt(photo.pixels, row + j) + 4,
                    pixelAt(photo.pixels, row + rowW - 1 - j));
            }
        }
    }
}

} // namespace kx::heic

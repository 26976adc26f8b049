#pragma once
// Hand-built still-photo fixtures for tests: ISO-BMFF (HEIF) box writing and reading, HEIF files
// assembled from heif-enc's coded images (grids, rotation and mirror properties), a minimal DNG
// with an optional JPEG preview, and JPEGs carrying an EXIF orientation. Header-only so that
// several test programs can share it.
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::test::photo {

// ---- byte helpers -------------------------------------------------------------------------------

inline void putBe16(std::string& s, std::uint32_t v)
{
    s.push_back(char((v >> 8) & 0xFF));
    s.push_back(char(v & 0xFF));
}
inline void putBe32(std::string& s, std::uint32_t v)
{
    putBe16(s, v >> 16);
    putBe16(s, v & 0xFFFF);
}
inline void putLe16(std::string& s, std::uint32_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
inline void putLe32(std::string& s, std::uint32_t v)
{
    putLe16(s, v & 0xFFFF);
    putLe16(s, v >> 16);
}
inline std::uint32_t getBe32(const std::string& s, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16)
        | (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}
inline std::uint32_t getBe16(const std::string& s, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(s[at])) << 8) | std::uint32_t(std::uint8_t(s[at + 1]));
}

inline std::string box(const std::string& type, const std::string& payload)
{
    std::string out;
    putBe32(out, static_cast<std::uint32_t>(payload.size() + 8));
    out += type.substr(0, 4);
    out += payload;
    return out;
}
inline std::string fullBox(const std::string& type, unsigned version, std::uint32_t flags, const std::string& payload)
{
    std::string head;
    putBe32(head, (std::uint32_t(version) << 24) | (flags & 0xFFFFFF));
    return box(type, head + payload);
}

// Child boxes of [begin, end) of `bytes`: (type, start, size).
struct BoxRef {
    std::string type;
    std::size_t start = 0;
    std::size_t size = 0;
};
inline std::vector<BoxRef> childBoxes(const std::string& bytes, std::size_t begin, std::size_t end)
{
    std::vector<BoxRef> out;
    while (begin + 8 <= end) {
        const std::uint32_t size = getBe32(bytes, begin);
        if (size < 8 || begin + size > end) {
            break;
        }
        out.push_back({ bytes.substr(begin + 4, 4), begin, size });
        begin += size;
    }
    return out;
}
inline std::optional<BoxRef> findChild(
    const std::string& bytes, std::size_t begin, std::size_t end, const std::string& type)
{
    for (const BoxRef& b : childBoxes(bytes, begin, end)) {
        if (b.type == type) {
            return b;
        }
    }
    return std::nullopt;
}

// ---- HEIF ---------------------------------------------------------------------------------------

// One coded HEVC image: its decoder configuration box ('hvcC', whole box) and its coded bytes.
struct HevcImage {
    std::string hvcC;
    std::string data;
    int width = 0;
    int height = 0;
};

// Encodes a lavfi colour (or any lavfi source) with heif-enc. Widths and heights that are
// multiples of 64 give a single coded item (smaller images come out as a one-tile grid).
inline std::filesystem::path heifEncode(const std::filesystem::path& dir, const std::string& name,
    const std::string& lavfi, const std::vector<std::string>& extraArgs = {}, const std::string& pixFmt = "rgb24")
{
    const auto png = dir / (name + ".png");
    const auto heic = dir / (name + ".heic");
    int rc = 0;
    std::string err;
    runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", lavfi + ",format=" + pixFmt, "-frames:v", "1",
                   png.string() },
        &rc, &err);
    if (rc != 0) {
        throw std::runtime_error("ffmpeg failed: " + err);
    }
    std::vector<std::string> argv { "heif-enc", "-q", "95" };
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    argv.insert(argv.end(), { png.string(), "-o", heic.string() });
    runProgram(argv, &rc, &err);
    if (rc != 0) {
        throw std::runtime_error("heif-enc failed: " + err);
    }
    return heic;
}

// The single coded item of a heif-enc file (no thumbnail, no alpha).
inline HevcImage extractHevcImage(const std::string& file)
{
    const auto meta = findChild(file, 0, file.size(), "meta");
    if (!meta) {
        throw std::runtime_error("no meta");
    }
    const std::size_t mBegin = meta->start + 12;
    const std::size_t mEnd = meta->start + meta->size;
    HevcImage image;
    const auto iprp = findChild(file, mBegin, mEnd, "iprp");
    const auto ipco = findChild(file, iprp->start + 8, iprp->start + iprp->size, "ipco");
    for (const BoxRef& prop : childBoxes(file, ipco->start + 8, ipco->start + ipco->size)) {
        if (prop.type == "hvcC" && image.hvcC.empty()) {
            image.hvcC = file.substr(prop.start, prop.size);
        } else if (prop.type == "ispe" && image.width == 0) {
            image.width = static_cast<int>(getBe32(file, prop.start + 12));
            image.height = static_cast<int>(getBe32(file, prop.start + 16));
        }
    }
    // 'iloc' as heif-enc writes it: version 0 or 1, offsets and lengths of 4 bytes, a base offset
    // of 0 or 4 bytes, no extent index; every item here is coded data in the file.
    const auto iloc = findChild(file, mBegin, mEnd, "iloc");
    const std::size_t p = iloc->start + 8;
    const unsigned version = std::uint8_t(file[p]);
    const unsigned baseSize = std::uint8_t(file[p + 5]) >> 4;
    if (version > 1 || std::uint8_t(file[p + 4]) != 0x44 || (baseSize != 0 && baseSize != 4)
        || (std::uint8_t(file[p + 5]) & 0x0F) != 0) {
        throw std::runtime_error("unexpected iloc layout");
    }
    const std::uint32_t items = getBe16(file, p + 6);
    std::size_t at = p + 8;
    for (std::uint32_t i = 0; i < items; ++i) {
        at += 2 + (version == 1 ? 2 : 0) + 2; // item ID, construction method, data reference index
        const std::uint32_t base = baseSize ? getBe32(file, at) : 0;
        at += baseSize;
        const std::uint32_t extents = getBe16(file, at);
        at += 2;
        for (std::uint32_t e = 0; e < extents; ++e) {
            const std::uint32_t off = base + getBe32(file, at);
            const std::uint32_t len = getBe32(file, at + 4);
            at += 8;
            image.data += file.substr(off, len);
        }
    }
    if (image.hvcC.empty() || image.data.empty() || image.width == 0) {
        throw std::runtime_error("no coded image");
    }
    return image;
}

// How to assemble a HEIF file. One tile: the tile is the primary image. Several: the primary is a
// grid of rows x columns whose 'dimg' list names tiles[dimgOrder[k]] at grid position k.
struct HeifLayout {
    std::vector<HevcImage> tiles;
    int rows = 1;
    int columns = 1;
    int outputWidth = 0; // grid 'ispe' and descriptor size (0: columns x tile width)
    int outputHeight = 0;
    std::vector<int> dimgOrder; // empty: 0, 1, 2, ...
    int irot = -1; // angle code 0..3 (anticlockwise quarter turns); -1: no 'irot'
    int imir = -1; // axis 0 or 1; -1: no 'imir'
    bool descriptorInIdat = true; // else the grid descriptor lives in 'mdat'
};

inline std::string buildHeif(const HeifLayout& layout)
{
    const int n = static_cast<int>(layout.tiles.size());
    const bool grid = n > 1;
    const std::uint32_t primaryId = grid ? std::uint32_t(n + 1) : 1;
    const int outW = layout.outputWidth > 0 ? layout.outputWidth : layout.columns * layout.tiles[0].width;
    const int outH = layout.outputHeight > 0 ? layout.outputHeight : layout.rows * layout.tiles[0].height;
    std::vector<int> order = layout.dimgOrder;
    if (order.empty()) {
        for (int i = 0; i < n; ++i) {
            order.push_back(i);
        }
    }
    std::string descriptor;
    descriptor.push_back(0);
    descriptor.push_back(0);
    descriptor.push_back(char(layout.rows - 1));
    descriptor.push_back(char(layout.columns - 1));
    putBe16(descriptor, std::uint32_t(outW));
    putBe16(descriptor, std::uint32_t(outH));

    // Properties: per tile hvcC (1..n) and ispe (n+1..2n); then grid ispe, irot, imir.
    std::string ipco;
    std::vector<std::string> props;
    for (const HevcImage& t : layout.tiles) {
        props.push_back(t.hvcC);
    }
    for (const HevcImage& t : layout.tiles) {
        std::string p;
        putBe32(p, std::uint32_t(t.width));
        putBe32(p, std::uint32_t(t.height));
        props.push_back(fullBox("ispe", 0, 0, p));
    }
    int gridIspe = 0, irotIdx = 0, imirIdx = 0;
    if (grid) {
        std::string p;
        putBe32(p, std::uint32_t(outW));
        putBe32(p, std::uint32_t(outH));
        props.push_back(fullBox("ispe", 0, 0, p));
        gridIspe = static_cast<int>(props.size());
    }
    if (layout.irot >= 0) {
        props.push_back(box("irot", std::string(1, char(layout.irot & 3))));
        irotIdx = static_cast<int>(props.size());
    }
    if (layout.imir >= 0) {
        props.push_back(box("imir", std::string(1, char(layout.imir & 1))));
        imirIdx = static_cast<int>(props.size());
    }
    for (const std::string& p : props) {
        ipco += p;
    }
    std::string ipma;
    putBe32(ipma, std::uint32_t(n + (grid ? 1 : 0)));
    for (int i = 0; i < n; ++i) {
        std::vector<int> assoc { i + 1, n + i + 1 };
        if (!grid) {
            if (irotIdx) {
                assoc.push_back(irotIdx);
            }
            if (imirIdx) {
                assoc.push_back(imirIdx);
            }
        }
        putBe16(ipma, std::uint32_t(i + 1));
        ipma.push_back(char(assoc.size()));
        for (std::size_t a = 0; a < assoc.size(); ++a) {
            ipma.push_back(char((a == 0 || assoc[a] == irotIdx || assoc[a] == imirIdx ? 0x80 : 0) | assoc[a]));
        }
    }
    if (grid) {
        std::vector<int> assoc { gridIspe };
        if (irotIdx) {
            assoc.push_back(irotIdx);
        }
        if (imirIdx) {
            assoc.push_back(imirIdx);
        }
        putBe16(ipma, primaryId);
        ipma.push_back(char(assoc.size()));
        for (int a : assoc) {
            ipma.push_back(char((a == gridIspe ? 0 : 0x80) | a));
        }
    }
    const std::string iprp = box("iprp", box("ipco", ipco) + fullBox("ipma", 0, 0, ipma));

    std::string infes;
    for (int i = 0; i < n; ++i) {
        std::string p;
        putBe16(p, std::uint32_t(i + 1));
        putBe16(p, 0);
        p += "hvc1";
        p.push_back(0);
        infes += fullBox("infe", 2, grid ? 1 : 0, p);
    }
    if (grid) {
        std::string p;
        putBe16(p, primaryId);
        putBe16(p, 0);
        p += "grid";
        p.push_back(0);
        infes += fullBox("infe", 2, 0, p);
    }
    std::string iinfPayload;
    putBe16(iinfPayload, std::uint32_t(n + (grid ? 1 : 0)));
    const std::string iinf = fullBox("iinf", 0, 0, iinfPayload + infes);

    std::string hdlrPayload(4, '\0');
    hdlrPayload += "pict";
    hdlrPayload += std::string(12, '\0');
    hdlrPayload.push_back(0);
    const std::string hdlr = fullBox("hdlr", 0, 0, hdlrPayload);
    std::string pitmPayload;
    putBe16(pitmPayload, primaryId);
    const std::string pitm = fullBox("pitm", 0, 0, pitmPayload);

    std::string iref;
    if (grid) {
        std::string dimg;
        putBe16(dimg, primaryId);
        putBe16(dimg, std::uint32_t(order.size()));
        for (int t : order) {
            putBe16(dimg, std::uint32_t(t + 1));
        }
        iref = fullBox("iref", 0, 0, box("dimg", dimg));
    }
    const std::string idat = (grid && layout.descriptorInIdat) ? box("idat", descriptor) : std::string();

    std::string ftypPayload = "heic";
    putBe32(ftypPayload, 0);
    ftypPayload += "mif1heic";
    const std::string ftyp = box("ftyp", ftypPayload);

    // 'mdat' holds the tiles (and the descriptor when it is not in 'idat').
    std::string mdatPayload;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tileExtents; // relative offset, length
    for (const HevcImage& t : layout.tiles) {
        tileExtents.emplace_back(std::uint32_t(mdatPayload.size()), std::uint32_t(t.data.size()));
        mdatPayload += t.data;
    }
    const std::uint32_t descriptorRel = std::uint32_t(mdatPayload.size());
    if (grid && !layout.descriptorInIdat) {
        mdatPayload += descriptor;
    }

    auto makeIloc = [&](std::uint32_t mdatDataStart) {
        std::string p;
        p.push_back(0x44); // offset_size 4, length_size 4
        p.push_back(0x00); // base_offset_size 0, index_size 0
        putBe16(p, std::uint32_t(n + (grid ? 1 : 0)));
        for (int i = 0; i < n; ++i) {
            putBe16(p, std::uint32_t(i + 1));
            putBe16(p, 0); // construction method 0
            putBe16(p, 0);
            putBe16(p, 1);
            putBe32(p, mdatDataStart + tileExtents[i].first);
            putBe32(p, tileExtents[i].second);
        }
        if (grid) {
            putBe16(p, primaryId);
            putBe16(p, layout.descriptorInIdat ? 1 : 0);
            putBe16(p, 0);
            putBe16(p, 1);
            putBe32(p, layout.descriptorInIdat ? 0 : mdatDataStart + descriptorRel);
            putBe32(p, 8);
        }
        return fullBox("iloc", 1, 0, p);
    };
    auto makeMeta = [&](std::uint32_t mdatDataStart) {
        return fullBox("meta", 0, 0, hdlr + pitm + makeIloc(mdatDataStart) + iinf + iref + idat + iprp);
    };
    const std::size_t metaSize = makeMeta(0).size();
    const std::uint32_t mdatDataStart = std::uint32_t(ftyp.size() + metaSize + 8);
    return ftyp + makeMeta(mdatDataStart) + box("mdat", mdatPayload);
}

// ---- DNG ----------------------------------------------------------------------------------------

struct DngSpec {
    int orientation = 1; // TIFF orientation 1..8
    std::string previewJpeg; // empty: no preview image in IFD0
    int previewWidth = 0;
    int previewHeight = 0;
    int rawWidth = 128;
    int rawHeight = 96;
};

// A little-endian DNG: IFD0 with the optional JPEG preview and the camera tags, a SubIFD with a
// 16-bit RGGB CFA image.
inline std::string makeDng(const DngSpec& spec)
{
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::string value;
    };
    auto shorts = [](std::uint16_t tag, std::vector<std::uint32_t> v) {
        std::string s;
        for (auto x : v) {
            putLe16(s, x);
        }
        return Entry { tag, 3, std::uint32_t(v.size()), s };
    };
    auto longs = [](std::uint16_t tag, std::vector<std::uint32_t> v) {
        std::string s;
        for (auto x : v) {
            putLe32(s, x);
        }
        return Entry { tag, 4, std::uint32_t(v.size()), s };
    };
    auto bytes = [](std::uint16_t tag, std::vector<std::uint32_t> v) {
        std::string s;
        for (auto x : v) {
            s.push_back(char(x));
        }
        return Entry { tag, 1, std::uint32_t(v.size()), s };
    };
    auto ascii = [](std::uint16_t tag, const std::string& text) {
        return Entry { tag, 2, std::uint32_t(text.size() + 1), text + std::string(1, '\0') };
    };
    std::string blobs;
    auto addBlob = [&](const std::string& b) {
        const std::uint32_t off = std::uint32_t(8 + blobs.size());
        blobs += b;
        if (blobs.size() % 2) {
            blobs.push_back(0);
        }
        return off;
    };
    const bool preview = !spec.previewJpeg.empty();
    const std::uint32_t previewOff = preview ? addBlob(spec.previewJpeg) : 0;
    std::string raw;
    for (int y = 0; y < spec.rawHeight; ++y) {
        for (int x = 0; x < spec.rawWidth; ++x) {
            putLe16(raw, 200 + std::uint32_t((x * 30 + y * 10) % 4000));
        }
    }
    const std::uint32_t rawOff = addBlob(raw);

    auto ifdBytes = [](std::vector<Entry> entries, std::uint32_t at) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::string body;
        std::string extra;
        putLe16(body, std::uint32_t(entries.size()));
        const std::uint32_t extraAt = at + 2 + 12 * std::uint32_t(entries.size()) + 4;
        for (const Entry& e : entries) {
            putLe16(body, e.tag);
            putLe16(body, e.type);
            putLe32(body, e.count);
            if (e.value.size() <= 4) {
                std::string v = e.value;
                v.resize(4, '\0');
                body += v;
            } else {
                putLe32(body, extraAt + std::uint32_t(extra.size()));
                extra += e.value;
                if (extra.size() % 2) {
                    extra.push_back(0);
                }
            }
        }
        putLe32(body, 0);
        return body + extra;
    };
    std::vector<Entry> ifd1 { longs(254, { 0 }), longs(256, { std::uint32_t(spec.rawWidth) }),
        longs(257, { std::uint32_t(spec.rawHeight) }), shorts(258, { 16 }), shorts(259, { 1 }), shorts(262, { 32803 }),
        longs(273, { rawOff }), shorts(277, { 1 }), longs(278, { std::uint32_t(spec.rawHeight) }),
        longs(279, { std::uint32_t(raw.size()) }), shorts(33421, { 2, 2 }), bytes(33422, { 0, 1, 1, 2 }),
        longs(50714, { 200 }), longs(50717, { 4295 }) };
    const std::uint32_t ifd1At = std::uint32_t(8 + blobs.size());
    const std::string ifd1Bytes = ifdBytes(ifd1, ifd1At);
    std::string matrix;
    for (int i = 0; i < 9; ++i) {
        putLe32(matrix, (i % 4 == 0) ? 1 : 0);
        putLe32(matrix, 1);
    }
    std::vector<Entry> ifd0 { ascii(271, "KX"), ascii(272, "Synthetic"),
        shorts(274, { std::uint32_t(spec.orientation) }), longs(330, { ifd1At }), bytes(50706, { 1, 4, 0, 0 }),
        bytes(50707, { 1, 1, 0, 0 }), ascii(50708, "KX Synthetic"), Entry { 50721, 10, 9, matrix },
        shorts(50778, { 21 }) };
    if (preview) {
        const std::vector<Entry> previewTags { longs(254, { 1 }), longs(256, { std::uint32_t(spec.previewWidth) }),
            longs(257, { std::uint32_t(spec.previewHeight) }), shorts(258, { 8, 8, 8 }), shorts(259, { 7 }),
            shorts(262, { 6 }), longs(273, { previewOff }), shorts(277, { 3 }),
            longs(278, { std::uint32_t(spec.previewHeight) }), longs(279, { std::uint32_t(spec.previewJpeg.size()) }) };
        ifd0.insert(ifd0.end(), previewTags.begin(), previewTags.end());
    }
    const std::uint32_t ifd0At = ifd1At + std::uint32_t(ifd1Bytes.size());
    std::string out = "II*";
    out.push_back(0);
    putLe32(out, ifd0At);
    return out + blobs + ifd1Bytes + ifdBytes(ifd0, ifd0At);
}

// ---- JPEG with EXIF orientation -----------------------------------------------------------------

// Inserts an APP1 EXIF segment with one Orientation tag right after the JPEG's SOI marker.
inline std::string withExifOrientation(const std::string& jpeg, int orientation)
{
    std::string tiff = "II*";
    tiff.push_back(0);
    putLe32(tiff, 8);
    putLe16(tiff, 1);
    putLe16(tiff, 0x0112);
    putLe16(tiff, 3);
    putLe32(tiff, 1);
    putLe16(tiff, std::uint32_t(orientation));
    putLe16(tiff, 0);
    putLe32(tiff, 0);
    std::string payload = std::string("Exif\0\0", 6) + tiff;
    std::string segment = "\xFF\xE1";
    putBe16(segment, std::uint32_t(payload.size() + 2));
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

// Image bytes made by ffmpeg from a lavfi source (png, jpg ...).
inline std::string lavfiImageBytes(const std::filesystem::path& dir, const std::string& name, const std::string& lavfi)
{
    const auto file = dir / name;
    int rc = 0;
    std::string err;
    runProgram(
        { KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", lavfi, "-frames:v", "1", file.string() }, &rc, &err);
    if (rc != 0) {
        throw std::runtime_error("ffmpeg failed: " + err);
    }
    return readFile(file);
}

// A picture split into four coloured quadrants: red top-left, green top-right, blue bottom-left,
// white bottom-right (a lavfi graph of w x h).
inline std::string quadrantLavfi(int w, int h)
{
    const std::string hw = std::to_string(w / 2);
    const std::string hh = std::to_string(h / 2);
    return "color=c=red:s=" + hw + "x" + hh + "[a];color=c=lime:s=" + hw + "x" + hh + "[b];color=c=blue:s=" + hw + "x"
        + hh + "[c];color=c=white:s=" + hw + "x" + hh + "[d];[a][b]hstack[top];[c][d]hstack[bot];[top][bot]vstack";
}

} // namespace kx::test::photo

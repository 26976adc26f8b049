// The HEIF box readers on hand-built files: primary item, grid layout, tile order, canvas size,
// rotation and mirroring, 'iloc' variants and damaged boxes.
#include "core/heic/HeicBoxParser.h"

#include "core/photo/PhotoFixtureWriters.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using kx::heic::HeicMeta;
using kx::heic::IlocEntry;
using namespace kx::test::photo;

// Tiles with placeholder coded data: the parsers never look inside them.
HevcImage fakeTile(int w, int h, char fill)
{
    HevcImage t;
    t.hvcC = box("hvcC", std::string(23, fill));
    t.data = std::string(40, fill);
    t.width = w;
    t.height = h;
    return t;
}

HeicMeta parse(const std::string& file)
{
    HeicMeta meta;
    kx::heic::parseHeicMeta(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), meta);
    return meta;
}

std::vector<IlocEntry> parseIloc(const std::string& payload)
{
    return kx::heic::parseIloc(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
}

TEST(HeicBoxParser, OrientationPropertiesOfASingleImage)
{
    struct Case {
        int irot;
        int imir;
        int rotation;
        bool mirror;
    };
    const Case cases[] = {
        { -1, -1, 0, false },
        { 0, -1, 0, false },
        { 1, -1, 90, false },
        { 2, -1, 180, false },
        { 3, -1, 270, false },
        { -1, 0, 0, true }, // axis 0: mirror left to right
        { -1, 1, 0, false }, // axis 1 (top to bottom) is not applied
        { 1, 0, 90, true },
    };
    for (const Case& c : cases) {
        HeifLayout layout;
        layout.tiles = { fakeTile(64, 32, 'a') };
        layout.irot = c.irot;
        layout.imir = c.imir;
        const HeicMeta meta = parse(buildHeif(layout));
        SCOPED_TRACE("irot=" + std::to_string(c.irot) + " imir=" + std::to_string(c.imir));
        EXPECT_EQ(meta.rotation, c.rotation);
        EXPECT_EQ(meta.mirrorHorizontal, c.mirror);
        EXPECT_EQ(meta.ispeWidth, 64);
        EXPECT_EQ(meta.ispeHeight, 32);
        EXPECT_TRUE(meta.dimgOrder.empty());
    }
}

TEST(HeicBoxParser, GridLayoutAndTileOrder)
{
    for (const bool inIdat : { true, false }) {
        HeifLayout layout;
        layout.tiles = { fakeTile(64, 64, 'a'), fakeTile(64, 64, 'b'), fakeTile(64, 64, 'c'), fakeTile(64, 64, 'd'),
            fakeTile(64, 64, 'e'), fakeTile(64, 64, 'f') };
        layout.rows = 2;
        layout.columns = 3;
        layout.outputWidth = 180; // smaller than 3 x 64: the right column is clipped
        layout.outputHeight = 100;
        layout.dimgOrder = { 4, 0, 5, 2, 1, 3 };
        layout.irot = 3;
        layout.descriptorInIdat = inIdat;
        const HeicMeta meta = parse(buildHeif(layout));
        SCOPED_TRACE(inIdat ? "descriptor in idat" : "descriptor in mdat");
        EXPECT_EQ(meta.gridRows, 2);
        EXPECT_EQ(meta.gridColumns, 3);
        EXPECT_EQ(meta.ispeWidth, 180);
        EXPECT_EQ(meta.ispeHeight, 100);
        EXPECT_EQ(meta.dimgOrder, (std::vector<std::uint32_t> { 5, 1, 6, 3, 2, 4 }));
        EXPECT_EQ(meta.rotation, 270);
    }
}

TEST(HeicBoxParser, GridDescriptorWithWideOutputSizeStillGivesRowsAndColumns)
{
    HeifLayout layout;
    layout.tiles = { fakeTile(64, 64, 'a'), fakeTile(64, 64, 'b') };
    layout.rows = 1;
    layout.columns = 2;
    std::string file = buildHeif(layout);
    const auto meta = findChild(file, 0, file.size(), "meta");
    const auto idat = findChild(file, meta->start + 12, meta->start + meta->size, "idat");
    ASSERT_TRUE(idat);
    file[idat->start + 8 + 1] = 1; // flags bit 0: 32-bit output size fields
    const HeicMeta parsed = parse(file);
    EXPECT_EQ(parsed.gridRows, 1);
    EXPECT_EQ(parsed.gridColumns, 2);
}

TEST(HeicBoxParser, IpmaWithSixteenBitAssociationsIgnoresTheEssentialBit)
{
    // ipco: [ispe 300x200, irot 1]; ipma flags 1: item 7 -> 0x8001 (essential ispe), 0x8002 (essential irot).
    std::string ispe;
    putBe32(ispe, 300);
    putBe32(ispe, 200);
    const std::string ipco = box("ipco", fullBox("ispe", 0, 0, ispe) + box("irot", std::string(1, '\x01')));
    std::string ipma;
    putBe32(ipma, 1);
    putBe16(ipma, 7);
    ipma.push_back(2);
    putBe16(ipma, 0x8001);
    putBe16(ipma, 0x8002);
    const std::string file = std::string(16, '\0') + box("iprp", ipco + fullBox("ipma", 0, 1, ipma));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    std::int32_t w = 0, h = 0, rotation = 0;
    bool mirror = false;
    kx::heic::applyItemTransforms(bytes, file.size(), 16 + 8, file.size(), 7, w, h, rotation, mirror);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(rotation, 90);
    // Another item gets nothing.
    w = h = rotation = 0;
    kx::heic::applyItemTransforms(bytes, file.size(), 16 + 8, file.size(), 8, w, h, rotation, mirror);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(rotation, 0);
}

TEST(HeicBoxParser, IlocVersionsAndTruncation)
{
    // Version 1, offset 4, length 4, base offset 4, index 4: one item with two extents.
    std::string v1;
    v1.push_back(1);
    v1 += std::string(3, '\0');
    v1.push_back(0x44);
    v1.push_back(0x44);
    putBe16(v1, 1); // items
    putBe16(v1, 9); // item ID
    putBe16(v1, 1); // construction method 1
    putBe16(v1, 0); // data reference index
    putBe32(v1, 1000); // base offset
    putBe16(v1, 2); // extents
    for (std::uint32_t e = 0; e < 2; ++e) {
        putBe32(v1, 0xDEADBEEF); // extent index, skipped
        putBe32(v1, 10 * (e + 1));
        putBe32(v1, 5 + e);
    }
    auto entries = parseIloc(v1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].itemId, 9u);
    EXPECT_EQ(entries[0].constructionMethod, 1);
    EXPECT_EQ(entries[0].offset, 1010u);
    EXPECT_EQ(entries[0].length, 5u);
    EXPECT_EQ(entries[1].offset, 1020u);
    EXPECT_EQ(entries[1].length, 6u);

    // Version 2: 32-bit item count and IDs.
    std::string v2;
    v2.push_back(2);
    v2 += std::string(3, '\0');
    v2.push_back(0x40); // offset 4, length 0
    v2.push_back(0x00);
    putBe32(v2, 1);
    putBe32(v2, 70000);
    putBe16(v2, 0);
    putBe16(v2, 0);
    putBe16(v2, 1);
    putBe32(v2, 77);
    entries = parseIloc(v2);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].itemId, 70000u);
    EXPECT_EQ(entries[0].offset, 77u);
    EXPECT_EQ(entries[0].length, 0u);

    // Version 0 with two items, cut inside the second item: the first survives.
    std::string v0;
    v0 += std::string(4, '\0');
    v0.push_back(0x44);
    v0.push_back(0x00);
    putBe16(v0, 2);
    for (std::uint32_t id = 1; id <= 2; ++id) {
        putBe16(v0, id);
        putBe16(v0, 0);
        putBe16(v0, 1);
        putBe32(v0, 100 * id);
        putBe32(v0, 8);
    }
    entries = parseIloc(v0.substr(0, v0.size() - 3));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].offset, 100u);

    kx::test::LogCapture log;
    // Cut right after the first item: the item-count loop reports the truncation.
    entries = parseIloc(v0.substr(0, 8 + 14));
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_TRUE(log.contains("[HEIC] parseIloc: truncated at entry 1/2, returning 1 parsed so far"));
    EXPECT_TRUE(parseIloc(std::string(7, '\0')).empty());
    EXPECT_TRUE(log.contains("[HEIC] parseIloc: iloc box too small (7 bytes), skipping"));
}

TEST(HeicBoxParser, IlocWithZeroWidthExtentsIsBounded)
{
    // Every field zero bytes wide: each extent consumes no input.
    std::string p;
    p += std::string(4, '\0');
    p.push_back(0x00);
    p.push_back(0x00);
    putBe16(p, 0xFFFF);
    for (int i = 0; i < 200; ++i) {
        putBe16(p, 1);
        putBe16(p, 0);
        putBe16(p, 0xFFFF);
    }
    kx::test::LogCapture log;
    const auto entries = parseIloc(p);
    EXPECT_EQ(entries.size(), kx::heic::kMaxIlocEntries);
}

TEST(HeicBoxParser, DamagedFilesFallBackWithoutCrashing)
{
    kx::test::LogCapture log;
    EXPECT_EQ(parse("not a heif file at all").rotation, 0);
    EXPECT_TRUE(log.contains("[HEIC] parseHeicMeta: no valid 'meta' box found (22 bytes scanned)"));

    HeifLayout layout;
    layout.tiles = { fakeTile(64, 64, 'a'), fakeTile(64, 64, 'b') };
    layout.columns = 2;
    layout.irot = 1;
    const std::string file = buildHeif(layout);
    // Every prefix of a valid file parses without reading out of bounds (checked by sanitizers).
    for (std::size_t cut = 0; cut < file.size(); cut += 7) {
        parse(file.substr(0, cut));
    }
    // Random byte damage.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string damaged = file;
        for (int k = 0; k < 8; ++k) {
            damaged[rng() % damaged.size()] = char(rng());
        }
        parse(damaged);
    }
    // A meta without iprp keeps the default orientation.
    std::string noProps = fullBox("meta", 0, 0, fullBox("pitm", 0, 0, std::string("\x00\x01", 2)));
    const HeicMeta meta = parse(noProps);
    EXPECT_EQ(meta.rotation, 0);
    EXPECT_EQ(meta.ispeWidth, 0);
}

TEST(HeicBoxParser, RotateAndMirrorRgba)
{
    // 3 x 2 image whose pixel value is its index (all four bytes).
    auto make = [] {
        kx::DecodedPhoto p;
        p.width = 3;
        p.height = 2;
        for (int i = 0; i < 6; ++i) {
            p.pixels.insert(p.pixels.end(), 4, std::uint8_t(i));
        }
        return p;
    };
    auto ids = [](const kx::DecodedPhoto& p) {
        std::vector<int> out;
        for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
            out.push_back(p.pixels[i]);
        }
        return out;
    };
    struct Case {
        int rotation;
        bool mirror;
        int width;
        std::vector<int> pixels;
    };
    // Source:  0 1 2
    //          3 4 5
    const Case cases[] = {
        { 0, false, 3, { 0, 1, 2, 3, 4, 5 } },
        { 90, false, 2, { 2, 5, 1, 4, 0, 3 } }, // anticlockwise
        { 270, false, 2, { 3, 0, 4, 1, 5, 2 } }, // clockwise
        { 180, false, 3, { 5, 4, 3, 2, 1, 0 } },
        { 0, true, 3, { 2, 1, 0, 5, 4, 3 } },
        { 90, true, 2, { 5, 2, 4, 1, 3, 0 } },
        { 45, false, 3, { 0, 1, 2, 3, 4, 5 } },
    };
    for (const Case& c : cases) {
        kx::DecodedPhoto p = make();
        kx::heic::rotateMirrorRgba(p, c.rotation, c.mirror);
        SCOPED_TRACE("rotation " + std::to_string(c.rotation) + (c.mirror ? " mirrored" : ""));
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, 6 / c.width);
        EXPECT_EQ(ids(p), c.pixels);
    }
}

} // namespace

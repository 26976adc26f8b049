// Byte-level splitting of two-layer HEVC configuration records and packets.
#include "av/decoder/HevcAlphaLayers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// NAL header bytes for a type and layer id (temporal id + 1 = 1).
Bytes nal(int type, int layerId, Bytes payload)
{
    payload.insert(payload.begin(),
        { static_cast<std::uint8_t>((type << 1) | ((layerId >> 5) & 1)),
            static_cast<std::uint8_t>(((layerId & 0x1f) << 3) | 1) });
    return payload;
}

// A VPS whose vps_max_layers_minus1 is `maxLayersMinus1`.
Bytes vps(int maxLayersMinus1)
{
    const std::uint8_t b2 = static_cast<std::uint8_t>(0x0C | ((maxLayersMinus1 >> 4) & 3));
    const std::uint8_t b3 = static_cast<std::uint8_t>(((maxLayersMinus1 & 0xf) << 4) | 0x01);
    return nal(32, 0, { b2, b3, 0xff, 0xff });
}

struct Array {
    int type;
    std::vector<Bytes> units;
};

Bytes hvcc(const std::vector<Array>& arrays, int profileIdc = 1, int nalLengthSize = 4)
{
    Bytes b(22, 0);
    b[0] = 1;
    b[1] = static_cast<std::uint8_t>(profileIdc);
    b[21] = static_cast<std::uint8_t>(0xfc | (nalLengthSize - 1));
    b.push_back(static_cast<std::uint8_t>(arrays.size()));
    for (const Array& a : arrays) {
        b.push_back(static_cast<std::uint8_t>(0x80 | a.type));
        b.push_back(static_cast<std::uint8_t>(a.units.size() >> 8));
        b.push_back(static_cast<std::uint8_t>(a.units.size() & 0xff));
        for (const Bytes& u : a.units) {
            b.push_back(static_cast<std::uint8_t>(u.size() >> 8));
            b.push_back(static_cast<std::uint8_t>(u.size() & 0xff));
            b.insert(b.end(), u.begin(), u.end());
        }
    }
    return b;
}

Bytes prefixed(const std::vector<Bytes>& units, int size = 4)
{
    Bytes out;
    for (const Bytes& u : units) {
        for (int i = size - 1; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>((u.size() >> (8 * i)) & 0xff));
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

const Bytes kBaseSps = nal(33, 0, { 0x01, 0x02 });
const Bytes kAlphaSps = nal(33, 1, { 0x03, 0x04 });
const Bytes kBasePps = nal(34, 0, { 0x05 });
const Bytes kAlphaPps = nal(34, 1, { 0x06 });

TEST(HevcAlphaLayers, MultiLayerDetectionReadsTheFirstVps)
{
    struct Case {
        const char* name;
        Bytes record;
        bool expected;
    };
    const std::vector<Case> cases = {
        { "two layers", hvcc({ { 32, { vps(1) } }, { 33, { kBaseSps } } }), true },
        { "one layer", hvcc({ { 32, { vps(0) } }, { 33, { kBaseSps } } }), false },
        { "max layers 17 (high bits)", hvcc({ { 32, { vps(17) } } }), true },
        { "main 10 profile is not inspected", hvcc({ { 32, { vps(1) } } }, 2), false },
        { "no arrays", hvcc({}), false },
        { "no vps", hvcc({ { 33, { kBaseSps } } }), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::hvccDeclaresMultipleLayers(c.record.data(), c.record.size()), c.expected) << c.name;

    Bytes truncated = hvcc({ { 33, { kBaseSps } }, { 32, { vps(1) } } });
    truncated.resize(truncated.size() - 3); // the VPS runs past the end
    EXPECT_FALSE(kx::hvccDeclaresMultipleLayers(truncated.data(), truncated.size()));
    Bytes shortRecord(22, 0);
    shortRecord[0] = 1;
    shortRecord[1] = 1;
    EXPECT_FALSE(kx::hvccDeclaresMultipleLayers(shortRecord.data(), shortRecord.size()));
}

TEST(HevcAlphaLayers, ConfigSplitsIntoBaseAndAlphaRecords)
{
    const Bytes record
        = hvcc({ { 32, { vps(1) } }, { 33, { kBaseSps, kAlphaSps } }, { 34, { kBasePps, kAlphaPps } } }, 1, 4);
    const auto split = kx::splitHevcAlphaConfig(record.data(), record.size());
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->nalLengthSize, 4);

    Bytes alphaSpsAsBase = kAlphaSps;
    alphaSpsAsBase[1] &= 0x07;
    Bytes alphaPpsAsBase = kAlphaPps;
    alphaPpsAsBase[1] &= 0x07;
    const Bytes expectedBase = hvcc({ { 32, { vps(1) } }, { 33, { kBaseSps } }, { 34, { kBasePps } } }, 1, 4);
    const Bytes expectedAlpha
        = hvcc({ { 32, { vps(1) } }, { 33, { alphaSpsAsBase } }, { 34, { alphaPpsAsBase } } }, 1, 4);
    EXPECT_EQ(split->baseConfig, expectedBase);
    EXPECT_EQ(split->alphaConfig, expectedAlpha);
}

TEST(HevcAlphaLayers, ConfigSplitFailures)
{
    struct Case {
        const char* name;
        Bytes record;
    };
    Bytes overrun = hvcc({ { 32, { vps(1) } }, { 33, { kBaseSps, kAlphaSps } } });
    overrun.resize(overrun.size() - 1);
    Bytes badVersion = hvcc({ { 32, { vps(1) } }, { 33, { kBaseSps, kAlphaSps } } });
    badVersion[0] = 2;
    const std::vector<Case> cases = {
        { "no alpha SPS", hvcc({ { 32, { vps(1) } }, { 33, { kBaseSps } }, { 34, { kBasePps, kAlphaPps } } }) },
        { "no arrays", hvcc({}) },
        { "unit runs past the end", overrun },
        { "unit shorter than 2 bytes", hvcc({ { 32, { vps(1), Bytes { 0x40 } } }, { 33, { kAlphaSps } } }) },
        { "version not 1", badVersion },
        { "too short", Bytes(10, 1) },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(kx::splitHevcAlphaConfig(c.record.data(), c.record.size()).has_value()) << c.name;
}

TEST(HevcAlphaLayers, PacketSplitRewritesAlphaUnitsToLayerZero)
{
    const Bytes baseSlice = nal(1, 0, { 0xaa, 0xbb });
    const Bytes alphaSlice = nal(1, 1, { 0xcc });
    Bytes alphaAsBase = alphaSlice;
    alphaAsBase[1] &= 0x07;
    for (int size : { 1, 2, 4 }) {
        const Bytes packet = prefixed({ baseSlice, alphaSlice }, size);
        Bytes base;
        Bytes alpha;
        ASSERT_TRUE(kx::splitHevcAlphaPacket(packet.data(), packet.size(), size, base, alpha)) << size;
        EXPECT_EQ(base, prefixed({ baseSlice }, size));
        EXPECT_EQ(alpha, prefixed({ alphaAsBase }, size));
    }
}

TEST(HevcAlphaLayers, PacketSplitFailures)
{
    const Bytes baseSlice = nal(1, 0, { 0xaa });
    const Bytes alphaSlice = nal(1, 1, { 0xcc });
    Bytes overlong = prefixed({ baseSlice });
    overlong[3] = 0x40; // claims 64 bytes
    struct Case {
        const char* name;
        Bytes packet;
        int prefix;
    };
    const std::vector<Case> cases = {
        { "length runs past the end", overlong, 4 },
        { "only alpha units", prefixed({ alphaSlice }), 4 },
        { "unit shorter than 2 bytes", prefixed({ Bytes { 0x02 } }), 4 },
        { "prefix size 0", prefixed({ baseSlice }), 0 },
        { "prefix size 5", prefixed({ baseSlice }), 5 },
        { "truncated prefix", Bytes { 0x00, 0x00 }, 4 },
        { "empty packet", Bytes {}, 4 },
    };
    for (const Case& c : cases) {
        Bytes base;
        Bytes alpha;
        EXPECT_FALSE(kx::splitHevcAlphaPacket(c.packet.data(), c.packet.size(), c.prefix, base, alpha)) << c.name;
    }
}

} // namespace

#include "av/decoder/HevcAlphaLayers.h"

namespace kx {

namespace {

constexpr std::size_t kHvccHeaderSize = 22; // bytes 0..21, then the array count at byte 22
constexpr int kNalVps = 32;

std::uint16_t readBe16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void appendBe16(std::vector<std::uint8_t>& out, std::size_t value)
{
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

using NalUnit = std::vector<std::uint8_t>;

// One NAL array of a record: its header byte, then each unit with a 16-bit length.
void appendHvccArray(std::vector<std::uint8_t>& out, std::uint8_t header, const std::vector<NalUnit>& units)
{
    out.push_back(header);
    appendBe16(out, units.size());
    for (const NalUnit& unit : units) {
        appendBe16(out, unit.size());
        out.insert(out.end(), unit.begin(), unit.end());
    }
}

// A NAL unit with its big-endian length prefix of `prefixSize` bytes copied from the source.
void appendLengthPrefixedNal(std::vector<std::uint8_t>& out, const std::uint8_t* prefix, int prefixSize,
    const std::uint8_t* nal, std::size_t nalSize)
{
    out.insert(out.end(), prefix, prefix + prefixSize);
    out.insert(out.end(), nal, nal + nalSize);
}

} // namespace

bool hvccDeclaresMultipleLayers(const std::uint8_t* hvcc, std::size_t size)
{
    if (!hvcc || size < 23 || hvcc[0] != 1 || (hvcc[1] & 0x1f) != 1 || hvcc[22] == 0)
        return false;
    const int arrays = hvcc[22];
    std::size_t at = 23;
    for (int a = 0; a < arrays; ++a) {
        if (at + 3 > size)
            return false;
        const int type = hvcc[at] & 0x3f;
        const int count = readBe16(hvcc + at + 1);
        at += 3;
        for (int i = 0; i < count; ++i) {
            if (at + 2 > size)
                return false;
            const std::size_t len = readBe16(hvcc + at);
            at += 2;
            if (at + len > size)
                return false;
            if (type == kNalVps && i == 0 && len >= 4) {
                const std::uint8_t b2 = hvcc[at + 2];
                const std::uint8_t b3 = hvcc[at + 3];
                const int maxLayersMinus1 = ((b2 & 3) << 4) | (b3 >> 4);
                return maxLayersMinus1 >= 1;
            }
            at += len;
        }
    }
    return false;
}

std::optional<HevcAlphaSplit> splitHevcAlphaConfig(const std::uint8_t* hvcc, std::size_t size)
{
    if (!hvcc || size < 23 || hvcc[0] != 1)
        return std::nullopt;
    HevcAlphaSplit split;
    split.nalLengthSize = (hvcc[21] & 3) + 1;
    const int arrays = hvcc[22];
    if (arrays == 0)
        return std::nullopt;

    std::vector<std::uint8_t> baseArrays;
    std::vector<std::uint8_t> alphaArrays;
    int baseArrayCount = 0;
    int alphaArrayCount = 0;
    bool alphaHasSps = false;
    std::size_t at = 23;
    for (int a = 0; a < arrays; ++a) {
        if (at + 3 > size)
            return std::nullopt;
        const std::uint8_t header = hvcc[at];
        const int count = readBe16(hvcc + at + 1);
        at += 3;
        std::vector<NalUnit> baseUnits;
        std::vector<NalUnit> alphaUnits;
        for (int i = 0; i < count; ++i) {
            if (at + 2 > size)
                return std::nullopt;
            const std::size_t len = readBe16(hvcc + at);
            at += 2;
            if (at + len > size || len < 2)
                return std::nullopt;
            NalUnit unit(hvcc + at, hvcc + at + len);
            at += len;
            if (hevcNalLayerId(unit.data()) == 0) {
                const bool isVps = (unit[0] & 0x7e) == 0x40;
                if (isVps)
                    alphaUnits.push_back(unit);
                baseUnits.push_back(std::move(unit));
            } else {
                if ((unit[0] & 0x7e) == 0x42)
                    alphaHasSps = true;
                unit[0] &= 0xfe;
                unit[1] &= 0x07;
                alphaUnits.push_back(std::move(unit));
            }
        }
        if (!baseUnits.empty()) {
            appendHvccArray(baseArrays, header, baseUnits);
            ++baseArrayCount;
        }
        if (!alphaUnits.empty()) {
            appendHvccArray(alphaArrays, header, alphaUnits);
            ++alphaArrayCount;
        }
    }
    if (!alphaHasSps)
        return std::nullopt;

    split.baseConfig.assign(hvcc, hvcc + kHvccHeaderSize);
    split.baseConfig.push_back(static_cast<std::uint8_t>(baseArrayCount));
    split.baseConfig.insert(split.baseConfig.end(), baseArrays.begin(), baseArrays.end());
    split.alphaConfig.assign(hvcc, hvcc + kHvccHeaderSize);
    split.alphaConfig.push_back(static_cast<std::uint8_t>(alphaArrayCount));
    split.alphaConfig.insert(split.alphaConfig.end(), alphaArrays.begin(), alphaArrays.end());
    return split;
}

bool splitHevcAlphaPacket(const std::uint8_t* data, std::size_t size, int nalLengthSize,
    std::vector<std::uint8_t>& baseOut, std::vector<std::uint8_t>& alphaOut)
{
    baseOut.clear();
    alphaOut.clear();
    if (nalLengthSize < 1 || nalLengthSize > 4 || !data || size == 0)
        return false;
    std::size_t at = 0;
    bool baseGotUnit = false;
    while (at < size) {
        if (at + static_cast<std::size_t>(nalLengthSize) > size)
            return false;
        std::size_t len = 0;
        for (int i = 0; i < nalLengthSize; ++i)
            len = (len << 8) | data[at + i];
        const std::uint8_t* prefix = data + at;
        at += static_cast<std::size_t>(nalLengthSize);
        if (len > size - at || len < 2)
            return false;
        const std::uint8_t* nal = data + at;
        if (hevcNalLayerId(nal) == 0) {
            appendLengthPrefixedNal(baseOut, prefix, nalLengthSize, nal, len);
            baseGotUnit = true;
        } else {
            const std::size_t start = alphaOut.size();
            appendLengthPrefixedNal(alphaOut, prefix, nalLengthSize, nal, len);
            alphaOut[start + nalLengthSize] &= 0xfe;
            alphaOut[start + nalLengthSize + 1] &= 0x07;
        }
        at += len;
    }
    return baseGotUnit;
}

} // namespace kx

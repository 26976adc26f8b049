#include "render/gpu/ShaderBinaryCache.h"

#include <array>
#include <cstdio>

namespace kx {

namespace {

constexpr std::array<char, 4> kMagic = { 'K', 'X', 'S', 'C' };

std::uint32_t readLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void appendLe32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

} // namespace

std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash)
{
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string programCacheKey(
    std::string_view vertexText, std::string_view fragmentText, std::string_view renderer, std::string_view version)
{
    std::uint64_t hash = fnv1a64(vertexText);
    hash = fnv1a64(fragmentText, hash);
    hash = fnv1a64(renderer, hash);
    hash = fnv1a64(version, hash);
    char text[17] = {};
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::optional<ProgramBinaryFile> readProgramBinaryFile(std::istream& in)
{
    std::array<char, 4> magic {};
    if (!in.read(magic.data(), 4) || magic != kMagic)
        return std::nullopt;
    unsigned char header[8] = {};
    if (!in.read(reinterpret_cast<char*>(header), 8))
        return std::nullopt;
    const std::uint32_t length = readLe32(header + 4);
    if (length == 0 || length > kProgramBinaryMaxLength)
        return std::nullopt;
    ProgramBinaryFile file;
    file.format = readLe32(header);
    file.binary.resize(length);
    if (!in.read(reinterpret_cast<char*>(file.binary.data()), static_cast<std::streamsize>(length)))
        return std::nullopt;
    return file;
}

std::string encodeProgramBinaryFile(std::uint32_t format, const std::uint8_t* binary, std::uint32_t length)
{
    std::string out(kMagic.data(), kMagic.size());
    appendLe32(out, format);
    appendLe32(out, length);
    out.append(reinterpret_cast<const char*>(binary), length);
    return out;
}

} // namespace kx

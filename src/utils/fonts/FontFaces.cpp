#include "utils/fonts/FontFaces.h"

#include "utils/fonts/FontNameText.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

namespace kx {
namespace {

constexpr std::uint32_t tag(const char (&t)[5])
{
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16)
        | (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

constexpr std::uint32_t kTagCollection = tag("ttcf");
constexpr std::uint32_t kVersionTrueType = 0x00010000;
constexpr std::uint32_t kVersionCff = tag("OTTO");
constexpr std::uint32_t kVersionApple = tag("true");

// Name ids of the naming table.
constexpr std::uint16_t kNameFamily = 1;
constexpr std::uint16_t kNameSubfamily = 2;
constexpr std::uint16_t kNamePostScript = 6;
constexpr std::uint16_t kNameTypographicFamily = 16;
constexpr std::uint16_t kNameTypographicSubfamily = 17;

// Bounded random access to the font bytes: a file read with pread, or a block of memory.
class FontBytes {
public:
    using Reader = std::function<bool(std::uint64_t offset, std::size_t size, std::uint8_t* out)>;
    FontBytes(std::uint64_t size, Reader reader)
        : m_size(size)
        , m_reader(std::move(reader))
    {
    }

    std::uint64_t size() const { return m_size; }

    bool read(std::uint64_t offset, std::size_t size, std::uint8_t* out) const
    {
        if (offset > m_size || size > m_size - offset)
            return false;
        return size == 0 || m_reader(offset, size, out);
    }
    std::optional<std::vector<std::uint8_t>> block(std::uint64_t offset, std::size_t size) const
    {
        if (offset > m_size || size > m_size - offset)
            return std::nullopt; // checked before allocating: sizes come from the file
        std::vector<std::uint8_t> out(size);
        if (!read(offset, size, out.data()))
            return std::nullopt;
        return out;
    }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const
    {
        std::uint8_t b[4];
        if (!read(offset, 4, b))
            return std::nullopt;
        return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    }

private:
    std::uint64_t m_size;
    Reader m_reader;
};

std::uint16_t be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct TableRange {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct FaceTables {
    std::optional<TableRange> name, os2, hhea, head;
};

std::optional<FaceTables> readTableDirectory(const FontBytes& bytes, std::uint64_t faceOffset)
{
    std::uint8_t header[12];
    if (!bytes.read(faceOffset, sizeof header, header))
        return std::nullopt;
    const std::uint32_t version = be32(header);
    if (version != kVersionTrueType && version != kVersionCff && version != kVersionApple)
        return std::nullopt;
    const std::uint16_t numTables = be16(header + 4);
    const auto records = bytes.block(faceOffset + 12, std::size_t(numTables) * 16);
    if (!records)
        return std::nullopt;
    FaceTables tables;
    for (std::size_t i = 0; i < numTables; ++i) {
        const std::uint8_t* r = records->data() + i * 16;
        const TableRange range { be32(r + 8), be32(r + 12) };
        switch (be32(r)) {
        case tag("name"):
            tables.name = range;
            break;
        case tag("OS/2"):
            tables.os2 = range;
            break;
        case tag("hhea"):
            tables.hhea = range;
            break;
        case tag("head"):
            tables.head = range;
            break;
        default:
            break;
        }
    }
    return tables;
}

// How well a naming-table record suits an English user interface: Windows Unicode strings in
// US English first, then other Windows Unicode strings, then Unicode-platform strings, then
// Macintosh Roman English. Equal ranks keep the first record.
int recordRank(std::uint16_t platformId, std::uint16_t encodingId, std::uint16_t languageId)
{
    if (platformId == 3 && (encodingId == 1 || encodingId == 10 || encodingId == 0))
        return languageId == 0x0409 ? 4 : 3;
    if (platformId == 0)
        return 2;
    if (platformId == 1 && encodingId == 0)
        return languageId == 0 ? 1 : 0;
    return -1;
}

struct FaceNames {
    std::array<std::string, 18> byId;
};

std::optional<FaceNames> readNames(const FontBytes& bytes, const TableRange& table)
{
    const auto data = bytes.block(table.offset, table.length);
    if (!data || data->size() < 6)
        return std::nullopt;
    const std::uint8_t* base = data->data();
    const std::uint16_t count = be16(base + 2);
    const std::uint16_t stringOffset = be16(base + 4);
    if (6 + std::size_t(count) * 12 > data->size())
        return std::nullopt;
    FaceNames names;
    std::array<int, 18> bestRank;
    bestRank.fill(-1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* r = base + 6 + i * 12;
        const std::uint16_t platformId = be16(r), encodingId = be16(r + 2), languageId = be16(r + 4);
        const std::uint16_t nameId = be16(r + 6), length = be16(r + 8), offset = be16(r + 10);
        if (nameId >= names.byId.size())
            continue;
        const int rank = recordRank(platformId, encodingId, languageId);
        if (rank <= bestRank[nameId])
            continue;
        const std::size_t start = std::size_t(stringOffset) + offset;
        if (start > data->size() || length > data->size() - start)
            continue;
        auto text = fontname::decode(platformId, encodingId, { base + start, length });
        if (!text || text->empty())
            continue;
        names.byId[nameId] = std::move(*text);
        bestRank[nameId] = rank;
    }
    return names;
}

std::optional<FontFace> readFace(const FontBytes& bytes, std::uint64_t faceOffset, std::int32_t faceIndex)
{
    const auto tables = readTableDirectory(bytes, faceOffset);
    if (!tables || !tables->name)
        return std::nullopt;
    const auto names = readNames(bytes, *tables->name);
    if (!names)
        return std::nullopt;
    FontFace face;
    face.faceIndex = faceIndex;
    const auto& n = names->byId;
    face.family = !n[kNameTypographicFamily].empty() ? n[kNameTypographicFamily] : n[kNameFamily];
    face.style = !n[kNameTypographicSubfamily].empty() ? n[kNameTypographicSubfamily]
        : !n[kNameSubfamily].empty()                   ? n[kNameSubfamily]
                                                       : std::string("Regular");
    face.postScriptName = n[kNamePostScript];
    if (face.family.empty() || face.postScriptName.empty())
        return std::nullopt;

    if (tables->os2) {
        std::uint8_t os2[64];
        const std::size_t wanted = std::min<std::size_t>(tables->os2->length, sizeof os2);
        if (wanted >= 6 && bytes.read(tables->os2->offset, wanted, os2)) {
            face.weight = be16(os2 + 4);
            if (wanted >= 64)
                face.italic = (be16(os2 + 62) & 0x0001) != 0;
        }
    }
    if (tables->hhea && tables->head && tables->hhea->length >= 8 && tables->head->length >= 20) {
        std::uint8_t hhea[8], head[20];
        if (bytes.read(tables->hhea->offset, sizeof hhea, hhea)
            && bytes.read(tables->head->offset, sizeof head, head)) {
            const auto ascender = static_cast<std::int16_t>(be16(hhea + 4));
            const auto descender = static_cast<std::int16_t>(be16(hhea + 6));
            const std::uint16_t unitsPerEm = be16(head + 18);
            if (unitsPerEm > 0) {
                const double factor = (double(ascender) - double(descender)) / unitsPerEm;
                face.lineHeightFactor = factor > 0 ? factor : 0.0;
            }
        }
    }
    return face;
}

std::vector<FontFace> parse(const FontBytes& bytes)
{
    std::vector<FontFace> faces;
    if (bytes.size() == 0 || bytes.size() > kMaxFontFileBytes)
        return faces;
    const auto first = bytes.u32(0);
    if (!first)
        return faces;
    if (*first != kTagCollection) {
        if (auto face = readFace(bytes, 0, 0))
            faces.push_back(std::move(*face));
        return faces;
    }
    const auto count = bytes.u32(8);
    if (!count || *count == 0 || *count > kMaxFontCollectionFaces)
        return faces;
    const auto offsets = bytes.block(12, std::size_t(*count) * 4);
    if (!offsets)
        return faces;
    for (std::uint32_t i = 0; i < *count; ++i) {
        if (auto face = readFace(bytes, be32(offsets->data() + i * 4), static_cast<std::int32_t>(i)))
            faces.push_back(std::move(*face));
    }
    return faces;
}

std::string lowerAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

} // namespace

bool isFontFile(const std::filesystem::path& path)
{
    // Both separators count, so a Windows path handed over as text is judged by its file name.
    std::string name = path.string();
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto colon = name.find(':'); colon != std::string::npos)
        name.erase(colon);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = lowerAscii(name.substr(dot));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

std::vector<FontFace> parseFontFaces(std::span<const std::uint8_t> data)
{
    const FontBytes bytes(data.size(), [data](std::uint64_t offset, std::size_t size, std::uint8_t* out) {
        std::memcpy(out, data.data() + offset, size);
        return true;
    });
    return parse(bytes);
}

std::vector<FontFace> readFontFaces(const std::filesystem::path& path)
{
    if (!isFontFile(path))
        return {};
    // O_NONBLOCK: a FIFO or device named like a font must not block the scan; only regular
    // files are read (below).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SPDLOG_DEBUG("readFontFaces: cannot open '{}': {}", path.string(), std::strerror(errno));
        return {};
    }
    struct stat st { };
    std::vector<FontFace> faces;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const FontBytes bytes(
            static_cast<std::uint64_t>(st.st_size), [fd](std::uint64_t offset, std::size_t size, std::uint8_t* out) {
                std::size_t done = 0;
                while (done < size) {
                    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        return false; // error, or the file shrank while being read
                    done += static_cast<std::size_t>(n);
                }
                return true;
            });
        faces = parse(bytes);
    }
    ::close(fd);
    return faces;
}

} // namespace kx

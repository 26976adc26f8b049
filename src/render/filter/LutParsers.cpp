// Text parsers of the LUT files: ".cube" (keywords and data from the first column, optional
// domain) and ".3dl" (a mesh line of integers, then integer triplets scaled by its last value).
#include "render/filter/FilterLut.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace kx {

namespace {

// Reads the next line (up to '\n', one trailing '\r' removed) that is neither empty nor a
// comment ('#' in the first column).
bool nextContentLine(std::istream& in, std::string& line)
{
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        return true;
    }
    return false;
}

void skipSpaces(std::string_view& s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    s.remove_prefix(i);
}

bool readFloat(std::string_view& s, float& out)
{
    skipSpaces(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (r.ec != std::errc())
        return false;
    s.remove_prefix(static_cast<std::size_t>(r.ptr - s.data()));
    return true;
}

// A decimal integer (sign allowed) within the range of T.
template <typename T> bool readInt(std::string_view& s, T& out)
{
    skipSpaces(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (r.ec != std::errc())
        return false;
    s.remove_prefix(static_cast<std::size_t>(r.ptr - s.data()));
    return true;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

std::uint64_t valueCount(std::int64_t n)
{
    return n <= 0
        ? 0
        : 3ull * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
}

} // namespace

std::optional<LutTable> FilterLut::parseCube(std::istream& in, const std::string& label)
{
    std::int32_t size = 0;
    float domainMin[3] = { 0.f, 0.f, 0.f };
    float domainMax[3] = { 1.f, 1.f, 1.f };
    bool failed = false;
    std::vector<float> values;
    std::string line;
    while (!failed && nextContentLine(in, line)) {
        std::string_view rest(line);
        if (startsWith(rest, "LUT_3D_SIZE ")) {
            rest.remove_prefix(12);
            std::int32_t n = 0;
            if (!readInt(rest, n)) {
                failed = true;
            } else {
                size = n;
                // The table holds n^3 entries: sides above the limit are refused outright.
                failed = n > kMaxTableSize;
            }
            continue;
        }
        const bool isMin = startsWith(rest, "DOMAIN_MIN ");
        if (isMin || startsWith(rest, "DOMAIN_MAX ")) {
            rest.remove_prefix(11);
            float d[3];
            if (readFloat(rest, d[0]) && readFloat(rest, d[1]) && readFloat(rest, d[2]))
                std::copy_n(d, 3, isMin ? domainMin : domainMax);
            continue;
        }
        const char c = line.front();
        if (size <= 0 || !(c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c))))
            continue;
        float v[3];
        if (!(readFloat(rest, v[0]) && readFloat(rest, v[1]) && readFloat(rest, v[2])))
            continue;
        if (values.size() >= valueCount(size))
            values.resize(valueCount(size) + 3); // one too many is enough to fail; stop growing
        else
            for (int ch = 0; ch < 3; ++ch) {
                const float width = domainMax[ch] - domainMin[ch];
                values.push_back(width > 0.f ? (v[ch] - domainMin[ch]) / width : v[ch]);
            }
    }
    if (failed || size < 2 || values.size() != valueCount(size)) {
        SPDLOG_WARN("FilterLut: .cube parse failed size={} entries={} [{}]", size, values.size() / 3, label);
        return std::nullopt;
    }
    SPDLOG_DEBUG("FilterLut: parsed .cube size={} [{}]", size, label);
    return LutTable { size, std::move(values) };
}

std::optional<LutTable> FilterLut::parse3dl(std::istream& in, const std::string& label)
{
    std::string mesh;
    std::string line;
    if (!nextContentLine(in, mesh)) {
        SPDLOG_WARN("FilterLut: .3dl too few lines [{}]", label);
        return std::nullopt;
    }
    std::int64_t n = 0;
    std::int64_t last = 0;
    {
        std::string_view rest(mesh);
        std::int64_t value = 0;
        while (readInt(rest, value)) {
            ++n;
            last = value;
        }
    }
    std::vector<float> values;
    bool anyData = false;
    if (n >= 2 && last > 0 && n <= kMaxTableSize)
        values.reserve(static_cast<std::size_t>(valueCount(n)));
    const float maxValue = static_cast<float>(last);
    while (nextContentLine(in, line)) {
        anyData = true;
        if (n < 2 || last <= 0 || n > kMaxTableSize)
            continue;
        std::string_view rest(line);
        std::int64_t v[3];
        if (!(readInt(rest, v[0]) && readInt(rest, v[1]) && readInt(rest, v[2])))
            continue;
        if (values.size() >= valueCount(n)) {
            values.resize(valueCount(n) + 3);
            continue;
        }
        for (const std::int64_t x : v)
            values.push_back(std::clamp(static_cast<float>(x) / maxValue, 0.f, 1.f));
    }
    if (!anyData) {
        SPDLOG_WARN("FilterLut: .3dl too few lines [{}]", label);
        return std::nullopt;
    }
    if (n < 2) {
        SPDLOG_WARN("FilterLut: .3dl mesh line invalid [{}]", label);
        return std::nullopt;
    }
    if (last <= 0) {
        SPDLOG_WARN("FilterLut: .3dl max value is zero [{}]", label);
        return std::nullopt;
    }
    if (n > kMaxTableSize || values.size() != valueCount(n)) {
        SPDLOG_WARN(
            "FilterLut: .3dl expected {}³={} entries, got {} [{}]", n, valueCount(n) / 3, values.size() / 3, label);
        return std::nullopt;
    }
    SPDLOG_DEBUG("FilterLut: parsed .3dl size={} [{}]", n, label);
    return LutTable { static_cast<int>(n), std::move(values) };
}

} // namespace kx

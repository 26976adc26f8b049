#include "project/srt/SrtImporter.h"

#include "utils/Paths.h"
#include "utils/files/RegularFile.h"

#include <spdlog/spdlog.h>

#include <climits>
#include <fstream>
#include <iterator>

namespace kx {

namespace {

bool isScanSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" conversion of the formatted scan: leading white space, an optional sign, at least
// one digit. Values beyond the int range saturate instead of overflowing.
bool scanInt(std::string_view s, std::size_t& pos, int& out)
{
    while (pos < s.size() && isScanSpace(s[pos]))
        ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        negative = s[pos] == '-';
        ++pos;
    }
    const std::size_t digitsBegin = pos;
    long long value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        if (value <= INT_MAX)
            value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    if (pos == digitsBegin)
        return false;
    if (negative)
        value = -value;
    out = static_cast<int>(value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : value));
    return true;
}

// "%d:%d:%d<sep>%d": true when all four numbers were converted.
bool scanTimecode(std::string_view s, char sep, int (&v)[4])
{
    std::size_t pos = 0;
    const char separators[3] = { ':', ':', sep };
    for (int i = 0; i < 4; ++i) {
        if (!scanInt(s, pos, v[i]))
            return false;
        if (i < 3) {
            if (pos >= s.size() || s[pos] != separators[i])
                return false;
            ++pos;
        }
    }
    return true;
}

void warn(std::vector<std::string>* warnings, std::string text)
{
    if (warnings && warnings->size() > kMaxSrtWarnings)
        return;
    if (warnings && warnings->size() == kMaxSrtWarnings)
        text = "further warnings omitted";
    SPDLOG_WARN("SrtImporter: {}", text);
    if (warnings)
        warnings->push_back(std::move(text));
}

bool isTrailingSpace(char c)
{
    return c == '\r' || c == ' ' || c == '\t' || c == '\n';
}

std::string_view trimHalf(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    std::size_t e = s.size();
    while (e > b && isTrailingSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool allDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Views into `text`, which outlives them; right-trimmed.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 16 + 4);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t nl = text.find('\n', start);
        const bool last = nl == std::string_view::npos;
        std::string_view piece = text.substr(start, last ? std::string_view::npos : nl - start);
        if (last && piece.empty())
            break;
        while (!piece.empty() && isTrailingSpace(piece.back()))
            piece.remove_suffix(1);
        lines.push_back(piece);
        if (last)
            break;
        start = nl + 1;
    }
    return lines;
}

} // namespace

std::optional<std::int64_t> parseSrtTimecodeUs(std::string_view text)
{
    int v[4] = { 0, 0, 0, 0 };
    if (!scanTimecode(text, ',', v) && !scanTimecode(text, '.', v))
        return std::nullopt;
    const int hours = v[0], minutes = v[1], seconds = v[2], millis = v[3];
    if (hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || millis < 0 || millis > 999)
        return std::nullopt;
    const std::int64_t totalMs = ((static_cast<std::int64_t>(hours) * 60 + minutes) * 60 + seconds) * 1000 + millis;
    return totalMs * 1000;
}

std::vector<SubtitleItem> parseSrt(std::string_view input, std::vector<std::string>* warnings)
{
    std::string_view text = input;
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB
        && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    if (text.size() > kMaxSrtBytes) {
        warn(warnings,
            "subtitle file too large: " + std::to_string(text.size()) + " bytes (limit " + std::to_string(kMaxSrtBytes)
                + ")");
        return {};
    }

    const std::vector<std::string_view> lines = splitLines(text);
    const std::size_t n = lines.size();
    std::vector<SubtitleItem> items;

    const auto skipBlock = [&](std::size_t from) {
        while (from < n && !lines[from].empty())
            ++from;
        return from;
    };

    std::size_t i = 0;
    while (i < n) {
        while (i < n && lines[i].empty())
            ++i;
        if (i >= n)
            break;

        std::size_t timing = i;
        if (allDigits(lines[i])) {
            if (i + 1 >= n) {
                warn(warnings, "trailing index without timecode line");
                break;
            }
            timing = i + 1;
        }

        const std::string timingLine(lines[timing]);
        const std::size_t arrow = timingLine.find("-->");
        if (timingLine.size() <= 2 || arrow == std::string::npos) {
            warn(warnings, "expected '-->' on line: " + timingLine);
            i = skipBlock(timing + 1);
            continue;
        }
        const std::string_view view(timingLine);
        const std::string_view startHalf = trimHalf(view.substr(0, arrow));
        const std::string_view endHalf = trimHalf(view.substr(arrow + 3));

        const std::optional<std::int64_t> startUs = parseSrtTimecodeUs(startHalf);
        if (!startUs) {
            warn(warnings, "bad start timecode: " + std::string(startHalf));
            i = skipBlock(timing + 1);
            continue;
        }
        const std::optional<std::int64_t> endUs = parseSrtTimecodeUs(endHalf);
        if (!endUs) {
            warn(warnings, "bad end timecode: " + std::string(endHalf));
            i = skipBlock(timing + 1);
            continue;
        }
        if (*endUs <= *startUs) {
            warn(warnings,
                "non-positive duration cue [" + std::string(startHalf) + " --> " + std::string(endHalf) + "] dropped");
            i = skipBlock(timing + 1);
            continue;
        }

        std::string content;
        std::size_t k = timing + 1;
        for (; k < n && !lines[k].empty(); ++k) {
            if (!content.empty() || k > timing + 1)
                content += '\n';
            content += lines[k];
        }
        i = k;
        if (content.empty()) {
            warn(warnings, "empty cue body at " + std::string(startHalf));
            continue;
        }
        if (items.size() == kMaxSrtCues) {
            warn(warnings, "more than " + std::to_string(kMaxSrtCues) + " cues; the rest of the file is ignored");
            break;
        }
        SubtitleItem item;
        item.uuid = "srt-" + std::to_string(items.size() + 1);
        item.startTimeUs = *startUs;
        item.endTimeUs = *endUs;
        item.content = std::move(content);
        items.push_back(std::move(item));
    }

    SPDLOG_INFO(
        "SrtImporter: parsed {} cue(s){}", items.size(), (warnings && !warnings->empty()) ? " (with warnings)" : "");
    return items;
}

std::vector<SubtitleItem> loadSrtFromFile(const std::string& pathUtf8, std::vector<std::string>* warnings)
{
    // The BOM is not counted by parseSrt's limit.
    RegularFileError error = RegularFileError::None;
    const std::optional<std::string> text = readRegularFile(utf8ToPath(pathUtf8), kMaxSrtBytes + 3, &error);
    if (!text) {
        std::string message = error == RegularFileError::TooLarge
            ? "subtitle file too large: " + pathUtf8 + " (limit " + std::to_string(kMaxSrtBytes) + " bytes)"
            : "cannot open " + pathUtf8;
        SPDLOG_ERROR("SrtImporter: {}", message);
        if (warnings)
            warnings->push_back(std::move(message));
        return {};
    }
    return parseSrt(*text, warnings);
}

} // namespace kx

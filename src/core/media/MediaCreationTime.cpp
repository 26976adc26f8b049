// The creation time a media file stores in its metadata, used to date imported clips.
#include "core/media/MediaSourceReader.h"

#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace kx {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (no time zone involved).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::int64_t parseCreationTimeMs(const char* text)
{
    if (!text)
        return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &consumed) != 6)
        return 0;
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0
        || minute >= 60 || second < 0 || second > 60)
        return 0;
    std::int64_t seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400
        + hour * 3600 + minute * 60 + second;
    if (seconds <= 0)
        return 0;

    const char* rest = text + consumed;
    if (*rest == '.') {
        ++rest;
        while (std::isdigit(static_cast<unsigned char>(*rest)))
            ++rest;
    }
    if (*rest == '+' || *rest == '-') {
        const bool plus = *rest == '+';
        int offH = 0, offM = 0;
        if (std::sscanf(rest + 1, "%2d:%2d", &offH, &offM) == 2 || std::sscanf(rest + 1, "%2d%2d", &offH, &offM) == 2) {
            const std::int64_t offset = static_cast<std::int64_t>(offH) * 3600 + static_cast<std::int64_t>(offM) * 60;
            seconds += plus ? -offset : offset;
        }
    }
    return seconds * 1000;
}

std::int64_t probeMediaCreationTimeMs(const std::string& utf8Path)
{
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, utf8Path.c_str(), nullptr, nullptr) < 0) {
        SPDLOG_DEBUG("probeMediaCreationTimeMs: cannot open '{}'", stripBaseDirPrefix(utf8Path));
        return 0;
    }
    std::int64_t result = 0;
    auto tryDict = [&](const AVDictionary* dict) {
        if (result != 0 || !dict)
            return;
        if (const AVDictionaryEntry* e = av_dict_get(dict, "creation_time", nullptr, 0))
            result = parseCreationTimeMs(e->value);
    };
    tryDict(ctx->metadata);
    for (unsigned i = 0; i < ctx->nb_streams && result == 0; ++i)
        tryDict(ctx->streams[i]->metadata);
    avformat_close_input(&ctx);
    return result;
}

} // namespace kx

#include "service/CloudMusicTypes.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>
#include <regex>

namespace kx {

namespace {

using json = nlohmann::json;

json parseOrNull(const QByteArray& body)
{
    return json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

std::string textAt(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Identifiers arrive as strings or numbers; a number becomes its shortest decimal text.
std::string identifierAt(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->dump();
    if (it->is_number_float()) {
        const double v = it->get<double>();
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15)
            return std::to_string(static_cast<std::int64_t>(v));
        return it->dump();
    }
    return {};
}

std::int32_t intAt(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(v);
}

// Microseconds of a seconds value, saturated so a hostile answer cannot overflow.
std::int64_t secondsToUs(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    constexpr double kMaxSeconds = 9.2e12;
    return static_cast<std::int64_t>(std::min(seconds, kMaxSeconds) * 1'000'000.0);
}

std::int64_t durationUsOf(const json& track)
{
    if (const auto it = track.find("duration_float"); it != track.end() && it->is_number())
        return secondsToUs(it->get<double>());
    const auto it = track.find("duration");
    if (it == track.end())
        return 0;
    if (it->is_number())
        return secondsToUs(std::round(it->get<double>()));
    if (it->is_string()) {
        const std::string s = it->get<std::string>();
        if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::stoll(s) * 1'000'000;
    }
    return 0;
}

} // namespace

std::vector<CloudMusicPack> parsePackListResponse(const QByteArray& body)
{
    const json root = parseOrNull(body);
    if (!root.is_object())
        return {};
    const auto data = root.find("data");
    if (data == root.end() || !data->is_array() || data->empty() || !data->front().is_object())
        return {};
    const auto list = data->front().find("list");
    if (list == data->front().end() || !list->is_array())
        return {};
    std::vector<CloudMusicPack> packs;
    for (const json& entry : *list) {
        if (!entry.is_object())
            continue;
        CloudMusicPack pack;
        pack.packId = identifierAt(entry, "pack_id");
        pack.title = textAt(entry, "pack_title");
        pack.typeIndex = intAt(entry, "pack_type_index");
        if (!pack.packId.empty())
            packs.push_back(std::move(pack));
    }
    return packs;
}

std::vector<CloudMusicTrack> parsePackTracksResponse(const QByteArray& body, const std::string& packId)
{
    const json root = parseOrNull(body);
    if (!root.is_object())
        return {};
    const auto data = root.find("data");
    if (data == root.end() || !data->is_array())
        return {};
    std::vector<CloudMusicTrack> tracks;
    bool loggedKeys = false;
    for (const json& entry : *data) {
        if (!entry.is_object())
            continue;
        if (!loggedKeys) {
            std::string keys;
            for (const auto& item : entry.items())
                keys += (keys.empty() ? "" : ", ") + item.key();
            spdlog::debug("CloudMusicTypes: pack {} track[0] keys: {}", packId, keys);
            loggedKeys = true;
        }
        CloudMusicTrack track;
        track.packId = packId;
        track.md5 = textAt(entry, "pack_item_md5");
        track.title = textAt(entry, "pack_item_title");
        track.downloadUrl = textAt(entry, "download_url");
        track.id = identifierAt(entry, "pack_item_id");
        track.artist = textAt(entry, "artist");
        track.license = textAt(entry, "license");
        if (track.id.empty())
            track.id = trackIdFromDownloadUrl(track.downloadUrl);
        if (track.md5.empty() || track.downloadUrl.empty())
            continue;
        track.durationUs = durationUsOf(entry);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::string trackIdFromDownloadUrl(std::string_view url)
{
    static const std::regex pattern(R"(/item/(\d+)(?:/|$|\?))");
    std::match_results<std::string_view::const_iterator> match;
    if (std::regex_search(url.begin(), url.end(), match, pattern))
        return match[1].str();
    return {};
}

} // namespace kx

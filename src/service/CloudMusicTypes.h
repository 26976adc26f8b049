#pragma once
// The music service's records and the readers of its two list answers: the pack list and the
// tracks of one pack. Pure functions over the response body; no I/O.
#include <QByteArray>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

struct CloudMusicPack {
    std::string packId; // never empty
    std::string title;
    std::int32_t typeIndex = 0; // order key of the pack
};

struct CloudMusicTrack {
    std::string packId;
    std::string id;
    std::string md5; // never empty; not verified by the client
    std::string title;
    std::int64_t durationUs = 0;
    std::string downloadUrl; // never empty
    std::string artist;
    std::string license;
};

// {"data":[{"list":[pack, ...]}, ...]}: packs of the first "data" entry with a non-empty id.
std::vector<CloudMusicPack> parsePackListResponse(const QByteArray& body);
// {"data":[track, ...]}: tracks with an md5 and an address; an id missing from the entry is
// taken from its address.
std::vector<CloudMusicTrack> parsePackTracksResponse(const QByteArray& body, const std::string& packId);
// The digits after "/item/" in a download address (followed by '/', '?' or the end), or "".
std::string trackIdFromDownloadUrl(std::string_view url);
// Another spelling of trackIdFromDownloadUrl.
inline std::string packItemIdFromUrl(std::string_view url)
{
    return trackIdFromDownloadUrl(url);
}

} // namespace kx

// Readers of the music service's pack list and pack tracks answers, and the track id found in a
// download address.
#include "service/CloudMusicTypes.h"

#include <gtest/gtest.h>

using namespace kx;

TEST(CloudMusicPackList, ReadsTheFirstDataEntryOnly)
{
    const QByteArray body = R"({"data":[{"list":[
        {"pack_id":"p1","pack_title":"Calm","pack_type_index":3},
        {"pack_id":42,"pack_title":"Numbers"},
        {"pack_title":"No id"},
        "not an object",
        {"pack_id":"","pack_title":"Empty id"}]},
        {"list":[{"pack_id":"ignored"}]}]})";
    const auto packs = parsePackListResponse(body);
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0].packId, "p1");
    EXPECT_EQ(packs[0].title, "Calm");
    EXPECT_EQ(packs[0].typeIndex, 3);
    EXPECT_EQ(packs[1].packId, "42");
    EXPECT_EQ(packs[1].typeIndex, 0);
}

TEST(CloudMusicPackList, MalformedAnswersGiveNoPacks)
{
    for (const char* body : { "", "not json", "[1,2]", R"({"data":{"list":[]}})", R"({"data":[]})",
             R"({"data":[7,{"list":[{"pack_id":"p"}]}]})", R"({"data":[{"list":{"pack_id":"p"}}]})",
             R"({"data":[{"list":[{"pack_id":"p","pack_type_index":1e300}]}]})" }) {
        const auto packs = parsePackListResponse(QByteArray(body));
        if (std::string(body).find("1e300") != std::string::npos) {
            ASSERT_EQ(packs.size(), 1u) << body; // an absurd order key reads as 0
            EXPECT_EQ(packs[0].typeIndex, 0);
        } else {
            EXPECT_TRUE(packs.empty()) << body;
        }
    }
}

TEST(CloudMusicTracks, ReadsFieldsDropsIncompleteEntriesAndFindsIdsInAddresses)
{
    const QByteArray body = R"({"data":[
        {"pack_item_id":7,"pack_item_md5":"m1","pack_item_title":"One","duration_float":2.5,
         "download_url":"https://h/a.mp3","artist":"Ann","license":"CC"},
        {"pack_item_md5":"m2","pack_item_title":"Two","duration":61.6,"download_url":"https://h/item/123?x=1"},
        {"pack_item_id":"t3","pack_item_title":"No md5","download_url":"https://h/c.mp3"},
        {"pack_item_id":"t4","pack_item_md5":"m4","pack_item_title":"No address"},
        {"pack_item_id":"t5","pack_item_md5":"m5","download_url":"https://h/e.mp3","duration":"12"},
        {"pack_item_id":"t6","pack_item_md5":"m6","download_url":"https://h/f.mp3","duration":"1.5"},
        {"pack_item_id":"t7","pack_item_md5":"m7","download_url":"https://h/g.mp3","duration":true}]})";
    const auto tracks = parsePackTracksResponse(body, "pk");
    ASSERT_EQ(tracks.size(), 5u);
    EXPECT_EQ(tracks[0].packId, "pk");
    EXPECT_EQ(tracks[0].id, "7");
    EXPECT_EQ(tracks[0].durationUs, 2'500'000);
    EXPECT_EQ(tracks[0].artist, "Ann");
    EXPECT_EQ(tracks[0].license, "CC");
    EXPECT_EQ(tracks[1].id, "123");
    EXPECT_EQ(tracks[1].durationUs, 62'000'000);
    EXPECT_EQ(tracks[2].id, "t5");
    EXPECT_EQ(tracks[2].durationUs, 12'000'000);
    EXPECT_EQ(tracks[3].durationUs, 0); // "1.5" is not a whole number
    EXPECT_EQ(tracks[4].durationUs, 0);
    EXPECT_TRUE(parsePackTracksResponse(R"({"data":{}})", "pk").empty());
    EXPECT_TRUE(parsePackTracksResponse("<html>", "pk").empty());
}

TEST(CloudMusicTracks, TrackIdFromDownloadAddress)
{
    const struct {
        const char* url;
        const char* id;
    } cases[] = { { "https://h/item/123", "123" }, { "https://h/item/123/file.mp3", "123" },
        { "https://h/item/9?sig=1", "9" }, { "https://h/item/12a", "" }, { "https://h/ITEM/5", "" },
        { "https://h/items/5", "" }, { "https://h/item/", "" }, { "", "" },
        { "https://h/item/x/item/77", "77" } };
    for (const auto& c : cases) {
        EXPECT_EQ(trackIdFromDownloadUrl(c.url), c.id) << c.url;
        EXPECT_EQ(packItemIdFromUrl(c.url), c.id) << c.url;
    }
}

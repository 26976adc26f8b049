#pragma once

#include "project/model/PageState.h"

#include <string>

namespace kx::test {

// A small page for the command tests: a main track with two slices, an overlay lane with one,
// an audio track with two music items and a subtitle track with two text items. The apply
// functions the tests build look items up by uuid here, the way the project's setters will.
struct TestPage {
    PageState page;

    TestPage()
    {
        page.ensureDefaultTracks();
        auto addSlice = [](VideoTrack& track, const std::string& uuid, int64_t startUs) {
            VideoSlice s;
            s.uuid = uuid;
            s.startTimeUs = startUs;
            s.beginUs = 0;
            s.endUs = 1'000'000;
            s.displayDurationUs = 1'000'000;
            track.items.push_back(s);
        };
        addSlice(page.videoTracks[0], "s1", 0);
        addSlice(page.videoTracks[0], "s2", 1'000'000);
        page.videoTracks.emplace_back();
        page.videoTracks[1].uuid = "overlay";
        addSlice(page.videoTracks[1], "s3", 500'000);

        for (const char* uuid : { "m1", "m2" }) {
            MusicItem m;
            m.uuid = uuid;
            m.sliceDurationUs = 2'000'000;
            page.audioTracks[0].items.push_back(m);
        }
        for (const char* uuid : { "t1", "t2" }) {
            SubtitleItem t;
            t.uuid = uuid;
            t.content = "hello";
            t.titleTemplateTexts = { "a", "b", "c" };
            page.subtitleTracks[0].items.push_back(t);
        }
    }

    VideoSlice* slice(const std::string& uuid)
    {
        for (VideoTrack& track : page.videoTracks) {
            for (VideoSlice& s : track.items) {
                if (s.uuid == uuid) {
                    return &s;
                }
            }
        }
        return nullptr;
    }
    MusicItem* music(const std::string& uuid)
    {
        for (AudioTrack& track : page.audioTracks) {
            for (MusicItem& m : track.items) {
                if (m.uuid == uuid) {
                    return &m;
                }
            }
        }
        return nullptr;
    }
    SubtitleItem* subtitle(const std::string& uuid)
    {
        for (SubtitleTrack& track : page.subtitleTracks) {
            for (SubtitleItem& t : track.items) {
                if (t.uuid == uuid) {
                    return &t;
                }
            }
        }
        return nullptr;
    }

    // Apply function writing into the slice named by the uuid; false when it is gone.
    template <typename Write> auto onSlice(Write write)
    {
        return [this, write](const std::string& uuid, const auto&... values) {
            VideoSlice* s = slice(uuid);
            if (s == nullptr) {
                return false;
            }
            write(*s, values...);
            return true;
        };
    }
    template <typename Write> auto onMusic(Write write)
    {
        return [this, write](const std::string& uuid, const auto&... values) {
            MusicItem* m = music(uuid);
            if (m == nullptr) {
                return false;
            }
            write(*m, values...);
            return true;
        };
    }
    template <typename Write> auto onSubtitle(Write write)
    {
        return [this, write](const std::string& uuid, const auto&... values) {
            SubtitleItem* t = subtitle(uuid);
            if (t == nullptr) {
                return false;
            }
            write(*t, values...);
            return true;
        };
    }

    // Deletes the slice or item with this uuid from every track.
    void removeItem(const std::string& uuid)
    {
        auto erase = [&](auto& tracks) {
            for (auto& track : tracks) {
                std::erase_if(track.items, [&](const auto& item) { return item.uuid == uuid; });
            }
        };
        erase(page.videoTracks);
        erase(page.audioTracks);
        erase(page.subtitleTracks);
    }
};

} // namespace kx::test

#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

// Decodes every frame of an (animated) image file once and answers which frame shows at a time;
// its texture side uploads each shown frame once as a GL texture. One owner, one thread; the
// texture calls need the owner's GL context current. Entries are never evicted or refreshed.
class AnimatedImageCache {
public:
    struct Entry {
        std::vector<QImage> frames;         // premultiplied RGBA8888, file order
        std::vector<std::int64_t> frameEndUs; // cumulative end time of each frame
        std::int64_t durationUs = 0;        // one loop; 0 with fewer than 2 frames
    };

    AnimatedImageCache() = default;
    ~AnimatedImageCache();
    AnimatedImageCache(const AnimatedImageCache&) = delete;
    AnimatedImageCache& operator=(const AnimatedImageCache&) = delete;

    // The entry of `path`, decoding the file on first use (unreadable files give an empty entry).
    const Entry& entryFor(const std::wstring& path);
    // The frame shown at `timeUs` (shared data); null when the file has no frames.
    QImage frameAt(const std::wstring& path, std::int64_t timeUs, bool loop);
    // Index of that frame; -1 when the file has no frames.
    int frameIndexAt(const std::wstring& path, std::int64_t timeUs, bool loop);
    std::int64_t durationUs(const std::wstring& path);
    static int frameIndexFor(const Entry& entry, std::int64_t timeUs, bool loop);

    // GL texture of the frame at `progress` (0..1 of one loop) of the UTF-8 `path`; 0 when there
    // is nothing to show (outputs untouched then). Uploads each frame index once.
    std::uint32_t textureFor(const std::string& path, float progress, std::int32_t& width, std::int32_t& height);
    // Deletes every frame texture; decoded frames stay.
    void releaseTextures();

    // Number of texture slots (shown or not) of `path` (diagnostics, tests).
    std::size_t textureSlotCount(const std::string& path) const;

private:
    struct Textures {
        std::vector<std::uint32_t> names;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    std::unordered_map<std::string, Entry> m_entries;
    std::unordered_map<std::string, Textures> m_textures;
};

} // namespace kx

// The libraries' file-type tables, checked against the editor's shared photo and video rules
// that implement them.
#include "ui/editor/resource/audio/data/AudioLibraryTypes.h"
#include "ui/editor/resource/media/data/MediaExtensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx::media;
using kx::audio::isAudioSourceExtension;

namespace {

const std::vector<std::string> kPhotos = { ".jpg", ".jpeg", ".jfif", ".png", ".bmp", ".webp", ".heic", ".heif", ".tiff",
    ".tif", ".avif", ".jxl", ".ico", ".psd", ".cr2", ".cr3", ".arw", ".nef", ".raf", ".rw2", ".dng" };
const std::vector<std::string> kVideos = { ".mp4", ".mov", ".m4v", ".avi", ".mkv", ".webm", ".wmv", ".flv", ".mpg",
    ".mpeg", ".f4v", ".rmvb", ".m2v", ".vob", ".mts", ".m2ts", ".m2t", ".ts", ".mxf" };
const std::vector<std::string> kAudio
    = { ".mp3", ".wav", ".aac", ".flac", ".ogg", ".m4a", ".caf", ".aiff", ".aif", ".wma", ".ac3", ".opus", ".spx" };

TEST(LibraryExtensions, PhotoVideoAndAudioTables)
{
    for (const std::string& e : kPhotos) {
        EXPECT_TRUE(isMediaExtension(e)) << e;
        EXPECT_EQ(mediaTypeForExtension(e), MediaType::Photo) << e;
        EXPECT_FALSE(isAudioSourceExtension(e)) << e;
        EXPECT_FALSE(isAudioOnlyExtension(e)) << e;
    }
    for (const std::string& e : kVideos) {
        EXPECT_TRUE(isMediaExtension(e)) << e;
        EXPECT_EQ(mediaTypeForExtension(e), MediaType::Video) << e;
        EXPECT_TRUE(isAudioSourceExtension(e)) << e; // its sound track can be imported
        EXPECT_FALSE(isAudioOnlyExtension(e)) << e;
    }
    for (const std::string& e : kAudio) {
        EXPECT_FALSE(isMediaExtension(e)) << e;
        EXPECT_EQ(mediaTypeForExtension(e), MediaType::Video) << e; // every other input
        EXPECT_TRUE(isAudioSourceExtension(e)) << e;
        EXPECT_TRUE(isAudioOnlyExtension(e)) << e;
    }
}

TEST(LibraryExtensions, WhereTheSharedRulesDecide)
{
    // GIF is decoded as animation by the editor: a video. SVG pictures are photos.
    EXPECT_TRUE(isMediaExtension(".gif"));
    EXPECT_EQ(mediaTypeForExtension(".gif"), MediaType::Video);
    EXPECT_FALSE(isAudioOnlyExtension(".gif"));
    for (const char* e : { ".svg", ".svgz" }) {
        EXPECT_TRUE(isMediaExtension(e)) << e;
        EXPECT_EQ(mediaTypeForExtension(e), MediaType::Photo) << e;
    }
    // Exact, lower-case comparison; no extension is nothing.
    for (const char* e : { "", ".", ".JPG", ".Mp4", "jpg", ".txt", ".amr", ".xjpg" }) {
        EXPECT_FALSE(isMediaExtension(e)) << e;
        EXPECT_FALSE(isAudioSourceExtension(e)) << e;
        EXPECT_FALSE(isAudioOnlyExtension(e)) << e;
    }
    EXPECT_EQ(lowerAsciiExtension("/a/B.Tar.JPG"), ".jpg");
    EXPECT_EQ(lowerAsciiExtension("/a/.hidden"), "");
    EXPECT_EQ(lowerAsciiExtension("noext"), "");
}

} // namespace

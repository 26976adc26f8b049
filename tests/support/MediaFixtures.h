#pragma once
// Small media files generated with FFmpeg's lavfi sources, for tests. Nothing is downloaded.
// Files are cached by their recipe in one folder per user (KX_FIXTURE_CACHE overrides it), so
// parallel test programs share them; each is written to a temporary name and renamed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {

struct ClipSpec {
    int width = 320;
    int height = 240;
    int fpsNum = 25;
    int fpsDen = 1;
    double durationSec = 1.0;
    bool video = true;
    bool audio = true;
    std::string videoCodec = "libx264"; // libx264, libx265, mpeg4, libvpx-vp9, prores_ks, png, mjpeg ...
    std::string pixelFormat; // empty: the codec's usual 8-bit 4:2:0 (or with alpha/10-bit below)
    bool alpha = false; // adds an alpha plane (vp9 yuva420p in webm, prores 4444, png in mov)
    bool tenBit = false; // 10-bit 4:2:0
    int rotation = 0; // display rotation metadata in degrees (0, 90, 180, 270)
    int gop = 0; // keyframe interval in frames, 0: encoder default
    std::string audioCodec = "aac"; // aac, libmp3lame, pcm_s16le, flac, libopus
    int sampleRate = 48000;
    int channels = 2;
    double toneHz = 440.0;
    std::string container = "mp4"; // file extension: mp4, mov, mkv, webm, m4a, mp3, wav
    std::string videoSource = "testsrc2"; // lavfi video source name
    std::vector<std::string> extraArgs; // appended before the output name

    // Identifies the recipe; the cache file name derives from it.
    std::string recipe() const;
};

// The ffmpeg command line that produces `spec` at `out`.
std::vector<std::string> ffmpegArguments(const ClipSpec& spec, const std::filesystem::path& out);

// Returns the path of a file made to `spec` (cached). Throws std::runtime_error when ffmpeg fails.
std::filesystem::path makeClip(const ClipSpec& spec);

// A still image (png, jpg, bmp, webp...) from a lavfi source.
std::filesystem::path makeImage(
    int width, int height, const std::string& extension, const std::string& source = "testsrc2");

// Runs a program and returns its standard output; exit code in *exitCode when given.
std::string runProgram(const std::vector<std::string>& argv, int* exitCode = nullptr, std::string* stdErr = nullptr);

// ffprobe -show_entries <entries> -of default=nw=1 on the file's selected stream ("v:0", "a:0", or "" for format).
std::string ffprobe(const std::filesystem::path& file, const std::string& stream, const std::string& entries);

// Rewrites the display matrix of an MP4/MOV file's first track to rotate by `degrees` clockwise.
void setMp4Rotation(const std::filesystem::path& file, int degrees);

// Folder the fixtures are kept in.
std::filesystem::path fixtureCacheDir();

} // namespace kx::test

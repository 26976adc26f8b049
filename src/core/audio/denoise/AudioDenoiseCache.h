#pragma once

#include "core/media/AudioPcmS16.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace kx::core::audio::denoise {

// Folder of noise-removed PCM, one raw file per (source file, level): 48 kHz stereo s16le starting at
// source time 0. Files are written under a ".partial" name and renamed when complete, so readers never
// see a half-written file.
class AudioDenoiseCache {
public:
    class Writer {
    public:
        explicit Writer(std::filesystem::path finalPath);
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        bool isOpen() const;
        bool append(const kx::AudioPcmS16& chunk);
        bool finish();
        bool discard();

        const std::filesystem::path& finalPath() const { return m_finalPath; }
        const std::filesystem::path& partialPath() const { return m_partialPath; }

    private:
        std::filesystem::path m_finalPath;
        std::filesystem::path m_partialPath;
        std::ofstream m_out;
        bool m_claimed = true; // the partial name is this writer's until renamed or removed
    };

    explicit AudioDenoiseCache(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return m_dir; }

    std::string keyFor(const std::string& sourcePath, int level) const;
    std::filesystem::path pathFor(const std::string& sourcePath, int level) const;
    bool has(const std::string& sourcePath, int level) const;
    std::unique_ptr<Writer> openWriter(const std::string& sourcePath, int level) const;

    // Reads frameCount frames starting at startUs (source time), converted to the asked rate and
    // channel count, into out. False when there is no complete file or the range is not covered.
    bool readPcmAt(const std::string& sourcePath, int level, std::int64_t startUs, int frameCount, int sampleRate,
        int channels, kx::AudioPcmS16& out) const;

private:
    std::filesystem::path m_dir;
};

} // namespace kx::core::audio::denoise

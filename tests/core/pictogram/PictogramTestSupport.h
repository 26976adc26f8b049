#pragma once
// Generated PCM WAV files for the pictogram tests.
#include "support/TempDir.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kx::test::pictogram {

inline void putLe(std::string& s, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        s.push_back(char((v >> (8 * i)) & 0xFF));
    }
}

// A 16-bit PCM WAV of `frames` sample frames; sample(frame, channel) gives each value.
inline void writeWav(const std::filesystem::path& path, int rate, int channels, std::int64_t frames,
    const std::function<std::int16_t(std::int64_t, int)>& sample)
{
    std::string data;
    data.reserve(static_cast<std::size_t>(frames * channels * 2));
    for (std::int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            putLe(data, static_cast<std::uint16_t>(sample(f, c)), 2);
        }
    }
    std::string wav = "RIFF";
    putLe(wav, std::uint32_t(36 + data.size()), 4);
    wav += "WAVEfmt ";
    putLe(wav, 16, 4);
    putLe(wav, 1, 2);
    putLe(wav, std::uint32_t(channels), 2);
    putLe(wav, std::uint32_t(rate), 4);
    putLe(wav, std::uint32_t(rate * channels * 2), 4);
    putLe(wav, std::uint32_t(channels * 2), 2);
    putLe(wav, 16, 2);
    wav += "data";
    putLe(wav, std::uint32_t(data.size()), 4);
    writeFile(path, wav + data);
}

// A 1 kHz sine of the given amplitude at frame f of a stream at `rate`.
inline std::int16_t sine(std::int64_t f, int rate, double amplitude)
{
    return static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * 1000.0 * double(f) / rate)));
}

} // namespace kx::test::pictogram

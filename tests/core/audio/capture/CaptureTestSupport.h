#pragma once
// Helpers of the capture tests: SDL driver selection through the environment, generated PCM.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {

// Sets an environment variable for the object's life and puts the previous value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// One stretch of the generated input: a tone (amplitude > 0) or digital silence.
struct PcmSegment {
    double seconds;
    int amplitude;
};

// Interleaved 48 kHz stereo: each segment a 300 Hz tone with a slow syllable-like swell, or silence.
std::vector<std::int16_t> speechLikePcm(const std::vector<PcmSegment>& segments);

// Writes raw little-endian samples.
void writePcm(const std::filesystem::path& path, const std::vector<std::int16_t>& samples);

// Decodes an audio file to interleaved 48 kHz stereo s16 with ffmpeg.
std::vector<std::int16_t> decodePcm(const std::filesystem::path& path);

// Largest |sample| in [fromSec, toSec) of interleaved 48 kHz stereo.
int peakIn(const std::vector<std::int16_t>& pcm, double fromSec, double toSec);

} // namespace kx::test

#pragma once
// The effect engine behind a voice-effect processor: one chain of stages per (sample rate, channel
// count), built from the catalogue item's flat parameter vector:
//   stageCount, then per stage: kind, pairCount, pairCount x (index, value)   (all floats).
// Thread-safety: VoiceFxEngine's methods lock its mutex; chains and units are only touched under it.

#include "core/audio/voicefx/VoiceFxStages.h"
#include "core/audio/voicefx/dsp/Blocks.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kx {

enum class VoiceFxKind : std::int32_t {
    LowPass = 3,
    HighPass = 5,
    Echo = 6,
    Gain = 7,
    Flanger = 8,
    Distortion = 9,
    PitchShift = 13,
    Chorus = 14,
    EchoAlt = 17,
    Reverb = 19,
    OnePoleLowPass = 20,
    Tremolo = 22,
    OnePoleHighPass = 26,
    EchoShort = 32,
};

// Longest chain a parameter vector may declare; more stages leave the chain empty.
inline constexpr std::int32_t kVoiceFxMaxStages = 64;

// One stage: its kind, its (index, value) pairs in vector order, and the state of every kind for the
// left and right channel (only the unit's own kind is used; the big ones are created on first use).
class VoiceFxUnit {
public:
    struct Value {
        std::int32_t index = 0;
        float value = 0.0f;
    };

    explicit VoiceFxUnit(std::int32_t kind);
    ~VoiceFxUnit();

    std::int32_t kind() const { return m_kind; }
    float sampleRate() const { return m_sampleRate; }
    std::vector<Value>& values() { return m_values; }
    const std::vector<Value>& values() const { return m_values; }

    // First value with this index, else the fallback.
    float value(std::int32_t index, float fallback) const;

    // Sets the unit up for the rate from its values; clears every piece of state.
    void configure(float sampleRate);
    void process(float& left, float& right);

private:
    float processChannel(int channel, float x);

    std::int32_t m_kind = 0;
    std::vector<Value> m_values;
    std::array<dsp::Svf, 2> m_svf;
    std::array<VoiceFxOnePole, 2> m_onePole;
    std::array<dsp::Overdrive, 2> m_overdrive;
    std::array<dsp::Flanger, 2> m_flanger;
    std::array<dsp::Tremolo, 2> m_tremolo;
    std::array<std::unique_ptr<dsp::PitchShifter>, 2> m_pitch;
    std::array<std::unique_ptr<VoiceFxChorus>, 2> m_chorus;
    std::array<std::unique_ptr<VoiceFxEcho>, 2> m_echo;
    std::array<std::unique_ptr<VoiceFxReverb>, 2> m_reverb;
    float m_mix = 1.0f;
    float m_gain = 1.0f;
    float m_sampleRate = 44100.0f;
};

struct VoiceFxChain {
    std::int32_t sampleRate = 44100;
    std::int32_t channels = 1;
    std::uint64_t paramsHash = 0;
    std::vector<std::unique_ptr<VoiceFxUnit>> units;

    // Replaces the units with the stages of the vector (see the header comment). A declared count
    // outside 1..64 leaves the chain empty; a vector cut short keeps the stages completed before it.
    void build(const float* params, std::int32_t count);
};

class VoiceFxEngine {
public:
    // Processes frames x channels interleaved samples from input to output (may be the same buffer).
    // Returns the bytes written, or -1 for a missing buffer or a non-positive frame or channel count.
    int process(const std::int16_t* input, std::int16_t* output, std::int32_t frames, std::int32_t sampleRate,
        std::int32_t channels, const float* params, std::int32_t count);

    // Re-configures every unit of every chain: all stages return to silence with unchanged settings.
    void reset();

    // FNV-1a 64 over whole float bit patterns; 0 for an empty vector.
    static std::uint64_t hashParams(const float* params, std::int32_t count);

private:
    std::mutex m_mutex;
    std::map<std::uint64_t, VoiceFxChain> m_chains;
};

} // namespace kx

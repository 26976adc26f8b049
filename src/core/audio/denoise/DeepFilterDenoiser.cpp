#include "core/audio/denoise/DeepFilterDenoiser.h"

#include "core/audio/denoise/DfLibrary.h"
#include "utils/DebugSwitches.h"
#include "utils/Paths.h"

#include <QCoreApplication>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

namespace kx::core::audio::denoise {
namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kDefaultFrameLength = 480;
constexpr float kDefaultPostFilterBeta = 0.02f;
constexpr const char* kModelFileName = "deepfilter_onnx.tar.gz";

// Clamp to [-1, 1], scale by 32768 and round to the nearest integer, ties to even (the default
// rounding mode), then clamp to int16. Adding and removing 1.5 * 2^23 rounds a float of magnitude
// below 2^22 to an integer in the current rounding mode without a library call.
std::int16_t toS16(float v)
{
    if (v != v)
        return 0;
    v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
    const float shifted = v * 32768.0f + 12582912.0f; // not folded away: the build uses strict IEEE math
    const auto rounded = static_cast<std::int32_t>(shifted - 12582912.0f);
    return static_cast<std::int16_t>(rounded > 32767 ? 32767 : rounded);
}

bool existsQuietly(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status);
}

} // namespace

float attenuationLimitDbForLevel(int level)
{
    switch (level) {
    case 0:
        return 10.0f;
    case 2:
        return 20.0f;
    case 3:
        return 30.0f;
    default:
        return 15.0f;
    }
}

float setPostFilterBetaOverride(float value)
{
    const float normalized = kx::debug::normalizePostFilterBeta(value);
    kx::debug::switches().postFilterBetaOverride.set(normalized);
    return normalized;
}

float postFilterBetaOverride()
{
    return kx::debug::switches().postFilterBetaOverride.get();
}

std::filesystem::path doFindDfn3ModelTarball(const std::string& appDirUtf8)
{
    if (const char* env = std::getenv("KX_DFN3_MODEL_PATH")) {
        const std::filesystem::path fromEnv(env);
        if (existsQuietly(fromEnv)) {
            SPDLOG_INFO("denoise: using model from KX_DFN3_MODEL_PATH={}", env);
            return fromEnv;
        }
        SPDLOG_WARN("denoise: KX_DFN3_MODEL_PATH set but missing: {}", env);
    }
    if (!appDirUtf8.empty()) {
        const auto appDir = kx::utf8ToPath(appDirUtf8);
        for (const auto& candidate :
            { appDir / "models" / kModelFileName, appDir / ".." / "models" / kModelFileName }) {
            std::error_code ec;
            auto canonical = std::filesystem::weakly_canonical(candidate, ec);
            if (ec)
                canonical = candidate;
            if (existsQuietly(canonical)) {
                SPDLOG_INFO("denoise: located model at {}", kx::pathToUtf8(canonical));
                return canonical;
            }
        }
    }
    SPDLOG_WARN("denoise: DFN3 model not found. Expected {}/models/{} or set KX_DFN3_MODEL_PATH. Denoise will be "
                "disabled until the model is available.",
        appDirUtf8, kModelFileName);
    return {};
}

std::filesystem::path findDfn3ModelTarball()
{
    static std::once_flag once;
    static std::filesystem::path found;
    std::call_once(once, [] {
        const std::string appDir
            = QCoreApplication::instance() ? QCoreApplication::applicationDirPath().toStdString() : std::string();
        found = doFindDfn3ModelTarball(appDir);
    });
    return found;
}

struct DeepFilterDenoiser::State {
    std::shared_ptr<const DfApi> api;
    DfState* handle = nullptr;
    std::int32_t level = 1;
    float attenLimDb = 15.0f;
    float postFilterBeta = kDefaultPostFilterBeta;
    std::int32_t frameLength = kDefaultFrameLength;
    std::vector<std::int16_t> pending;
    std::int32_t pendingFrames = 0;
    std::vector<float> inFrame;
    std::vector<float> outFrame;
    std::int64_t nextPtsUs = 0;
    bool ptsAnchored = false;
};

DeepFilterDenoiser::DeepFilterDenoiser(const std::string& modelPathUtf8, int level)
    : DeepFilterDenoiser(modelPathUtf8, level, modelPathUtf8.empty() ? nullptr : dfLibrary())
{
}

DeepFilterDenoiser::DeepFilterDenoiser(const std::string& modelPathUtf8, int level, std::shared_ptr<const DfApi> api)
    : m_state(std::make_unique<State>())
{
    auto& s = *m_state;
    s.level = level;
    s.attenLimDb = attenuationLimitDbForLevel(level);
    const float override = postFilterBetaOverride();
    s.postFilterBeta = override >= 0.0f ? override : kDefaultPostFilterBeta;

    if (modelPathUtf8.empty()) {
        SPDLOG_WARN("DeepFilterDenoiser: empty model path; entering passthrough mode.");
    } else if (!api) {
        // The library is missing (its loader warned once): nothing can create a network state.
        SPDLOG_ERROR("DeepFilterDenoiser: df_create failed for '{}'", modelPathUtf8);
    } else {
        s.handle = api->create(modelPathUtf8.c_str(), s.attenLimDb, nullptr);
        if (!s.handle) {
            SPDLOG_ERROR("DeepFilterDenoiser: df_create failed for '{}'", modelPathUtf8);
        } else {
            s.api = std::move(api);
            s.api->setPostFilterBeta(s.handle, s.postFilterBeta);
            const std::size_t length = s.api->getFrameLength(s.handle);
            // A model reporting no block (or an absurd one) would stall the stream: keep the default.
            if (length > 0 && length <= 1u << 20)
                s.frameLength = static_cast<std::int32_t>(length);
            SPDLOG_INFO(
                "DeepFilterDenoiser ready: model='{}' level={} atten_lim_db={:.1f} post_filter_beta={:.3f} frame={}",
                modelPathUtf8, s.level, s.attenLimDb, s.postFilterBeta, s.frameLength);
        }
    }
    s.inFrame.assign(static_cast<std::size_t>(s.frameLength), 0.0f);
    s.outFrame.assign(static_cast<std::size_t>(s.frameLength), 0.0f);
}

DeepFilterDenoiser::~DeepFilterDenoiser()
{
    if (m_state->handle && m_state->api)
        m_state->api->free(m_state->handle);
}

bool DeepFilterDenoiser::isLoaded() const
{
    return m_state->handle != nullptr;
}
int DeepFilterDenoiser::frameLength() const
{
    return m_state->frameLength;
}
float DeepFilterDenoiser::attenLimDb() const
{
    return m_state->attenLimDb;
}
float DeepFilterDenoiser::postFilterBeta() const
{
    return m_state->postFilterBeta;
}

void DeepFilterDenoiser::processFrame(const std::int16_t* in, std::int16_t* out)
{
    auto& s = *m_state;
    const auto n = static_cast<std::size_t>(s.frameLength);
    constexpr float kScale = 1.0f / 32768.0f;
    for (std::size_t i = 0; i < n; ++i)
        s.inFrame[i] = (static_cast<float>(in[2 * i]) * kScale + static_cast<float>(in[2 * i + 1]) * kScale) * 0.5f;
    if (s.handle)
        s.api->processFrame(s.handle, s.inFrame.data(), s.outFrame.data());
    else
        std::copy(s.inFrame.begin(), s.inFrame.end(), s.outFrame.begin());
    for (std::size_t i = 0; i < n; ++i)
        out[2 * i] = out[2 * i + 1] = toS16(s.outFrame[i]);
}

bool DeepFilterDenoiser::process(const kx::AudioPcmS16& input, kx::AudioPcmS16& output)
{
    auto& s = *m_state;
    output.samples.clear();
    output.sampleRate = kRate;
    output.channels = kChannels;
    if (input.sampleRate != kRate || input.channels != kChannels) {
        SPDLOG_ERROR("DeepFilterDenoiser::process: unsupported format sr={} ch={}; expected 48000/2", input.sampleRate,
            input.channels);
        return false;
    }
    if (input.samples.empty())
        return true;
    if (!s.ptsAnchored) {
        s.nextPtsUs = input.startUs;
        s.ptsAnchored = true;
    }
    // An odd trailing sample (half a frame) cannot be placed; it is dropped.
    const std::size_t whole = input.samples.size() / 2 * 2;
    const std::size_t blockSamples = static_cast<std::size_t>(s.frameLength) * 2;
    std::int32_t consumed = 0;
    if (s.pendingFrames == 0) {
        // Nothing held back: whole blocks run straight from the input, only the rest is kept.
        const auto blocks = static_cast<std::int32_t>(whole / blockSamples);
        output.samples.resize(static_cast<std::size_t>(blocks) * blockSamples);
        for (std::int32_t b = 0; b < blocks; ++b)
            processFrame(input.samples.data() + b * blockSamples, output.samples.data() + b * blockSamples);
        consumed = blocks * s.frameLength;
        s.pending.assign(input.samples.begin() + static_cast<std::ptrdiff_t>(consumed) * 2,
            input.samples.begin() + static_cast<std::ptrdiff_t>(whole));
        s.pendingFrames = static_cast<std::int32_t>(whole / 2) - consumed;
    } else {
        s.pending.insert(
            s.pending.end(), input.samples.begin(), input.samples.begin() + static_cast<std::ptrdiff_t>(whole));
        s.pendingFrames += static_cast<std::int32_t>(whole / 2);
        const std::int32_t blocks = s.pendingFrames / s.frameLength;
        output.samples.resize(static_cast<std::size_t>(blocks) * blockSamples);
        for (std::int32_t b = 0; b < blocks; ++b)
            processFrame(s.pending.data() + b * blockSamples, output.samples.data() + b * blockSamples);
        consumed = blocks * s.frameLength;
        s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(consumed) * 2);
        s.pendingFrames -= consumed;
    }
    if (consumed == 0)
        return true;
    output.startUs = s.nextPtsUs;
    s.nextPtsUs += static_cast<std::int64_t>(consumed) * 1000000 / kRate;
    return true;
}

bool DeepFilterDenoiser::flush(kx::AudioPcmS16& output)
{
    auto& s = *m_state;
    output.samples.clear();
    output.sampleRate = kRate;
    output.channels = kChannels;
    output.startUs = s.nextPtsUs;
    if (s.pendingFrames == 0)
        return true;
    const std::size_t blockSamples = static_cast<std::size_t>(s.frameLength) * 2;
    s.pending.resize(blockSamples, 0);
    std::vector<std::int16_t> block(blockSamples);
    processFrame(s.pending.data(), block.data());
    output.samples.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(s.pendingFrames) * 2);
    s.nextPtsUs += static_cast<std::int64_t>(s.pendingFrames) * 1000000 / kRate;
    s.pending.clear();
    s.pendingFrames = 0;
    return true;
}

} // namespace kx::core::audio::denoise

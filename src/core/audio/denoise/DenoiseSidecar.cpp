#include "core/audio/denoise/DenoiseSidecar.h"

#include "av/AVAudioEncoder.h"
#include "av/AVMuxer.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/denoise/DenoiseMode.h"
#include "core/audio/denoise/PartialFiles.h"
#include "project/model/PageState.h"
#include "utils/Paths.h"
#include "utils/json/ProjectPaths.h"

#include <QStandardPaths>

#include <spdlog/spdlog.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
}

#include <algorithm>
#include <bit>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

namespace kx::core::audio::denoise {
namespace {

constexpr std::size_t kReadBytes = 16384; // 4096 frames

void removeQuietly(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

bool existsQuietly(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Runs the encode into an already opened muxer; false on any failure.
bool encodeInto(std::ifstream& in, kx::AVAudioEncoder& encoder, kx::AVMuxer& muxer)
{
    const AVRational encoderTb = encoder.codecContext()->time_base;
    const AVRational streamTb = muxer.streamTimeBase(0);
    bool failed = false;
    const kx::PacketCallback handOff = [&](AVPacket* packet) {
        if (failed)
            return;
        packet->stream_index = 0;
        av_packet_rescale_ts(packet, encoderTb, streamTb);
        if (muxer.writePacket(packet) < 0)
            failed = true;
    };

    std::vector<std::int16_t> buffer(kReadBytes / 2);
    std::int64_t frames = 0;
    while (!failed && in.good()) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(kReadBytes));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        if (in.bad())
            return false;
        const int count = static_cast<int>(n / 4);
        if (count == 0)
            continue;
        if constexpr (std::endian::native != std::endian::little) {
            for (std::size_t i = 0; i < n / 2; ++i) {
                const auto v = static_cast<std::uint16_t>(buffer[i]);
                buffer[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((v >> 8) | (v << 8)));
            }
        }
        if (encoder.encodePcm(frames, buffer.data(), count, handOff) < 0)
            return false;
        frames += count;
    }
    if (failed || in.bad())
        return false;
    if (encoder.flush(handOff) < 0)
        return false;
    return !failed;
}

} // namespace

std::filesystem::path sidecarPathFor(const std::string& projectDirUtf8, const std::string& sourcePathUtf8, int level)
{
    const std::string stem = kx::pathToUtf8(kx::utf8ToPath(sourcePathUtf8).stem());
    if (stem.empty())
        return {};
    return kx::utf8ToPath(projectDirUtf8) / "Denoise"
        / kx::utf8ToPath(stem + "_" + std::to_string(level) + "_highPassOff_denoised.m4a");
}

std::string sidecarProjectUri(const std::filesystem::path& sidecarPath)
{
    return "kxTargetDirectory:///Denoise/" + kx::pathToUtf8(sidecarPath.filename());
}

bool writeDenoiseSidecarM4a(const std::filesystem::path& cachePcmPath, const std::filesystem::path& sidecarPath)
{
    const auto folder = sidecarPath.parent_path();
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    if (ec) {
        SPDLOG_WARN("AudioDenoiseJob: cannot create Denoise/ dir '{}': {}", kx::pathToUtf8(folder), ec.message());
        return false;
    }
    std::ifstream in(cachePcmPath, std::ios::binary);
    if (!in.is_open()) {
        SPDLOG_WARN("AudioDenoiseJob: cannot open PCM cache '{}' for .m4a encoding", kx::pathToUtf8(cachePcmPath));
        return false;
    }
    const auto bytes = std::filesystem::file_size(cachePcmPath, ec);
    if (ec || bytes < 4) {
        SPDLOG_WARN("AudioDenoiseJob: PCM cache '{}' is empty; skipping .m4a", kx::pathToUtf8(cachePcmPath));
        return false;
    }

    kx::AVAudioEncoder encoder;
    encoder.config.sampleRate = 48000;
    encoder.config.channels = 2;
    encoder.config.bitRate = 128000;
    encoder.config.codec = kx::AVAudioEncoder::Codec::Aac;
    if (encoder.open() < 0) {
        SPDLOG_WARN("AudioDenoiseJob: AVAudioEncoder::open failed for '{}'", kx::pathToUtf8(sidecarPath));
        return false;
    }

    const std::filesystem::path partial = claimPartialPath(sidecarPath);
    const std::string partialUtf8 = kx::pathToUtf8(partial);
    bool ok = false;
    {
        kx::AVMuxer muxer;
        if (muxer.init(partialUtf8, "ipod") < 0) {
            SPDLOG_WARN("AudioDenoiseJob: AVMuxer::init failed for '{}'", partialUtf8);
        } else if (muxer.addStream(encoder.codecContext()) < 0) {
            SPDLOG_WARN("AudioDenoiseJob: AVMuxer::addStream failed for '{}'", partialUtf8);
        } else if (muxer.open() < 0) {
            SPDLOG_WARN("AudioDenoiseJob: AVMuxer::open failed for '{}'", partialUtf8);
        } else {
            ok = encodeInto(in, encoder, muxer);
            encoder.close();
            if (muxer.close() < 0)
                ok = false;
            if (!ok)
                SPDLOG_WARN("AudioDenoiseJob: .m4a encode failed for '{}'; removing partial", partialUtf8);
        }
    } // the muxer releases the file here
    encoder.close();
    if (!ok) {
        removeQuietly(partial);
        releasePartialPath(partial);
        return false;
    }
    std::filesystem::rename(partial, sidecarPath, ec);
    releasePartialPath(partial);
    if (ec) {
        SPDLOG_WARN(
            "AudioDenoiseJob: rename '{}' -> '{}' failed: {}", partialUtf8, kx::pathToUtf8(sidecarPath), ec.message());
        removeQuietly(partial);
        return false;
    }
    SPDLOG_INFO("AudioDenoiseJob: .m4a sidecar written '{}'", kx::pathToUtf8(sidecarPath));
    return true;
}

std::filesystem::path defaultDenoiseCacheDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return {};
    return kx::toFsPath(base) / "kx" / "denoise";
}

namespace {

void ensureDenoiseSidecar(const AudioDenoiseCache& cache, const std::string& projectDirUtf8,
    const std::string& storedPath, int storedLevel, std::set<std::filesystem::path>& handled)
{
    if (storedPath.empty())
        return;
    std::string base = projectDirUtf8;
    std::replace(base.begin(), base.end(), '\\', '/');
    const std::string resolved = kx::resolveProjectPath(storedPath, base);
    const int level = kx::denoiseModeFromInt(storedLevel);
    const auto sidecar = sidecarPathFor(projectDirUtf8, resolved, level);
    if (sidecar.empty())
        return;
    if (!handled.insert(sidecar).second)
        return;
    if (existsQuietly(sidecar))
        return;
    if (cache.has(resolved, level)) {
        writeDenoiseSidecarM4a(cache.pathFor(resolved, level), sidecar);
        return;
    }
    SPDLOG_WARN("bakeDenoiseSidecars: no denoised PCM cache for '{}' level {}; the shared project will carry "
                "denoiseParams without its .m4a",
        storedPath, level);
}

} // namespace

void bakeDenoiseSidecars(const kx::PageState& page, const std::string& projectDirUtf8, const std::atomic<bool>& stop,
    const AudioDenoiseCache& cache)
{
    std::set<std::filesystem::path> handled;
    for (const auto& track : page.videoTracks) {
        for (const auto& slice : track.items) {
            if (stop.load())
                return;
            if (slice.denoiseEnabled)
                ensureDenoiseSidecar(cache, projectDirUtf8, slice.assetPath(), slice.denoiseLevel, handled);
        }
    }
    for (const auto& track : page.audioTracks) {
        for (const auto& item : track.items) {
            if (stop.load())
                return;
            if (item.denoiseEnabled)
                ensureDenoiseSidecar(cache, projectDirUtf8, item.path, item.denoiseLevel, handled);
        }
    }
}

void bakeDenoiseSidecars(const kx::PageState& page, const std::string& projectDirUtf8, const std::atomic<bool>& stop)
{
    const auto dir = defaultDenoiseCacheDir();
    if (dir.empty()) {
        SPDLOG_WARN("bakeDenoiseSidecars: no cache location; skipping");
        return;
    }
    const AudioDenoiseCache cache(dir);
    bakeDenoiseSidecars(page, projectDirUtf8, stop, cache);
}

} // namespace kx::core::audio::denoise

#include "core/audio/denoise/AudioDenoiseCache.h"

#include "core/audio/denoise/PartialFiles.h"

#include "utils/DebugSwitches.h"
#include "utils/Paths.h"
#include "utils/log/WarnOnce.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <system_error>

namespace kx::core::audio::denoise {
namespace {

constexpr int kCacheRate = 48000;
constexpr int kCacheChannels = 2;
constexpr const char* kFormatVersion = "7";

std::filesystem::path pathFromUtf8(const std::string& utf8)
{
    return kx::utf8ToPath(utf8);
}

std::string utf8(const std::filesystem::path& path)
{
    return kx::pathToUtf8(path);
}

// Logs a readPcmAt failure reason at most once per (source, level, reason).
void warnReadPcmOnce(const std::string& sourcePath, int level, const char* reason,
    const std::filesystem::path& cachePath, std::uint64_t fileBytes, std::int64_t byteOffset)
{
    const std::string combination = sourcePath + "|L" + std::to_string(level) + "|" + reason;
    if (!kx::shouldWarnOnce("AudioDenoiseCache::readPcmAt|" + combination))
        return;
    std::error_code ec;
    const bool exists = !cachePath.empty() && std::filesystem::exists(cachePath, ec);
    SPDLOG_WARN("AudioDenoiseCache::readPcmAt FAIL reason={} src='{}' cachePath='{}' cacheExists={} fileBytes={} "
                "byteOffset={}",
        reason, sourcePath, utf8(cachePath), exists, fileBytes, byteOffset);
}

void removeQuietly(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

// ---- Writer ----------------------------------------------------------------------------------------

AudioDenoiseCache::Writer::Writer(std::filesystem::path finalPath)
    : m_finalPath(std::move(finalPath))
    , m_partialPath(claimPartialPath(m_finalPath))
{
    m_out.open(m_partialPath, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!m_out.is_open()) {
        SPDLOG_ERROR("AudioDenoiseCache::Writer: cannot open '{}' for write", utf8(m_partialPath));
        releasePartialPath(m_partialPath);
        m_claimed = false;
    }
}

AudioDenoiseCache::Writer::~Writer()
{
    if (m_out.is_open())
        discard();
}

bool AudioDenoiseCache::Writer::isOpen() const
{
    return m_out.is_open();
}

bool AudioDenoiseCache::Writer::append(const kx::AudioPcmS16& chunk)
{
    if (!m_out.is_open() || m_out.fail())
        return false;
    if (chunk.samples.empty())
        return true;
    if (chunk.channels != kCacheChannels) {
        SPDLOG_ERROR("AudioDenoiseCache::Writer::append: channels={} (expected {})", chunk.channels, kCacheChannels);
        return false;
    }
    const std::size_t bytes = chunk.samples.size() * 2;
    if constexpr (std::endian::native == std::endian::little) {
        m_out.write(reinterpret_cast<const char*>(chunk.samples.data()), static_cast<std::streamsize>(bytes));
    } else {
        std::string buffer(bytes, '\0');
        for (std::size_t i = 0; i < chunk.samples.size(); ++i) {
            const auto v = static_cast<std::uint16_t>(chunk.samples[i]);
            buffer[2 * i] = static_cast<char>(v & 0xff);
            buffer[2 * i + 1] = static_cast<char>(v >> 8);
        }
        m_out.write(buffer.data(), static_cast<std::streamsize>(bytes));
    }
    if (m_out.fail()) {
        SPDLOG_ERROR("AudioDenoiseCache::Writer::append: write failed ({} bytes) on '{}'", bytes, utf8(m_partialPath));
        return false;
    }
    return true;
}

bool AudioDenoiseCache::Writer::finish()
{
    if (!m_out.is_open())
        return false;
    m_out.flush();
    const bool flushed = !m_out.fail();
    m_out.close();
    // The partial name stays claimed until the file is renamed or removed, so that no other writer of
    // this key can start a file under it in between.
    auto giveBack = [this] {
        releasePartialPath(m_partialPath);
        m_claimed = false;
    };
    if (!flushed || m_out.fail()) {
        SPDLOG_ERROR("AudioDenoiseCache::Writer::finish: flush/close failed on '{}'", utf8(m_partialPath));
        removeQuietly(m_partialPath);
        giveBack();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(m_partialPath, m_finalPath, ec);
    if (ec) {
        SPDLOG_ERROR("AudioDenoiseCache::Writer::finish: rename '{}' -> '{}' failed ({})", utf8(m_partialPath),
            utf8(m_finalPath), ec.message());
        removeQuietly(m_partialPath);
        giveBack();
        return false;
    }
    giveBack();
    return true;
}

bool AudioDenoiseCache::Writer::discard()
{
    if (m_out.is_open())
        m_out.close();
    // Only this writer's own partial file: once finished or discarded the name may be another writer's.
    if (!m_claimed)
        return false;
    std::error_code ec;
    const bool removed = std::filesystem::remove(m_partialPath, ec);
    releasePartialPath(m_partialPath);
    m_claimed = false;
    return removed;
}

// ---- AudioDenoiseCache -----------------------------------------------------------------------------

AudioDenoiseCache::AudioDenoiseCache(std::filesystem::path dir)
    : m_dir(std::move(dir))
{
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    if (ec)
        SPDLOG_WARN("AudioDenoiseCache: failed to create '{}' ({}); cache writes will fail until the directory is "
                    "reachable.",
            utf8(m_dir), ec.message());
}

std::string AudioDenoiseCache::keyFor(const std::string& sourcePath, int level) const
{
    if (sourcePath.empty())
        return {};
    const auto path = pathFromUtf8(sourcePath);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec)
        return {};
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return {};
    const auto modified = std::filesystem::last_write_time(path, ec);
    if (ec)
        return {};
    // The file clock's own count (100 ns ticks since 1601 on Windows); only needs to be stable here.
    const auto ticks = static_cast<std::int64_t>(modified.time_since_epoch().count());

    std::string material = sourcePath;
    material += '|';
    material += std::to_string(static_cast<std::uint64_t>(size));
    material += '|';
    material += std::to_string(ticks);
    material += "|v";
    material += kFormatVersion;
    const float override = kx::debug::switches().postFilterBetaOverride.get();
    if (override >= 0.0f) {
        material += "|pf";
        material += std::to_string(static_cast<long long>(std::llround(static_cast<double>(override) * 1000.0)));
    }
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(material.data(), static_cast<qsizetype>(material.size())), QCryptographicHash::Sha1)
                                  .toHex();
    return std::string(digest.constData(), static_cast<std::size_t>(digest.size())) + "_L" + std::to_string(level);
}

std::filesystem::path AudioDenoiseCache::pathFor(const std::string& sourcePath, int level) const
{
    const std::string key = keyFor(sourcePath, level);
    if (key.empty())
        return {};
    return m_dir / pathFromUtf8(key + ".pcm");
}

bool AudioDenoiseCache::has(const std::string& sourcePath, int level) const
{
    const auto path = pathFor(sourcePath, level);
    if (path.empty())
        return false;
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::unique_ptr<AudioDenoiseCache::Writer> AudioDenoiseCache::openWriter(const std::string& sourcePath, int level) const
{
    const auto path = pathFor(sourcePath, level);
    if (path.empty())
        return nullptr;
    auto writer = std::make_unique<Writer>(path);
    if (!writer->isOpen())
        return nullptr;
    return writer;
}

bool AudioDenoiseCache::readPcmAt(const std::string& sourcePath, int level, std::int64_t startUs, int frameCount,
    int sampleRate, int channels, kx::AudioPcmS16& out) const
{
    if (sampleRate != kCacheRate || channels != kCacheChannels) {
        SPDLOG_WARN(
            "AudioDenoiseCache::readPcmAt: requested sr={} ch={}; cache is fixed at 48000/2", sampleRate, channels);
        return false;
    }
    if (frameCount <= 0 || startUs < 0) {
        warnReadPcmOnce(sourcePath, level, "bad_args", {}, 0, 0);
        return false;
    }
    const std::filesystem::path path = pathFor(sourcePath, level);
    if (path.empty()) {
        warnReadPcmOnce(sourcePath, level, "key_empty", {}, 0, 0);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        warnReadPcmOnce(sourcePath, level, "open_fail", path, 0, 0);
        return false;
    }
    std::error_code ec;
    const std::uintmax_t fileBytes = std::filesystem::file_size(path, ec);
    if (ec || fileBytes == 0) {
        warnReadPcmOnce(sourcePath, level, "empty_file", path, 0, 0);
        return false;
    }
    // Start frame rounded half up; the multiplication cannot overflow for any representable source time
    // below about 6 000 years.
    if (startUs > INT64_MAX / kCacheRate) {
        warnReadPcmOnce(sourcePath, level, "offset_eof", path, fileBytes, INT64_MAX);
        return false;
    }
    const std::int64_t byteOffset = ((startUs * kCacheRate + 500000) / 1000000) * 4;
    if (static_cast<std::uintmax_t>(byteOffset) >= fileBytes) {
        warnReadPcmOnce(sourcePath, level, "offset_eof", path, fileBytes, byteOffset);
        return false;
    }

    out.sampleRate = kCacheRate;
    out.channels = kCacheChannels;
    out.startUs = startUs;
    out.samples.assign(static_cast<std::size_t>(frameCount) * kCacheChannels, 0);
    const std::uintmax_t wanted = static_cast<std::uintmax_t>(frameCount) * 4;
    const std::uintmax_t available = fileBytes - static_cast<std::uintmax_t>(byteOffset);
    // Whole frames only: a file cut inside a frame leaves that frame silent.
    const std::uintmax_t toRead = std::min(wanted, available / 4 * 4);
    in.seekg(static_cast<std::streamoff>(byteOffset));
    if (toRead > 0)
        in.read(reinterpret_cast<char*>(out.samples.data()), static_cast<std::streamsize>(toRead));
    if (in.bad() || (in.fail() && !in.eof()) || static_cast<std::uintmax_t>(in.gcount()) < toRead) {
        SPDLOG_WARN("AudioDenoiseCache::readPcmAt: stream read failed at offset {} ({})", byteOffset, utf8(path));
        out.samples.clear();
        return false;
    }
    if constexpr (std::endian::native != std::endian::little) {
        for (auto& s : out.samples) {
            const auto v = static_cast<std::uint16_t>(s);
            s = static_cast<std::int16_t>(static_cast<std::uint16_t>((v >> 8) | (v << 8)));
        }
    }
    return true;
}

} // namespace kx::core::audio::denoise

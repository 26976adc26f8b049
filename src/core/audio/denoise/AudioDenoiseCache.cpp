#include "core/audio/denoise/AudioDenoiseCache.h"

// Interface only for now: the cache files arrive with the noise-removal job.
namespace kx::core::audio::denoise {

AudioDenoiseCache::Writer::Writer(std::filesystem::path finalPath)
    : m_finalPath(std::move(finalPath))
    , m_partialPath(m_finalPath.string() + ".partial")
{
}
AudioDenoiseCache::Writer::~Writer() = default;
bool AudioDenoiseCache::Writer::isOpen() const { return m_out.is_open(); }
bool AudioDenoiseCache::Writer::append(const kx::AudioPcmS16&) { return false; }
bool AudioDenoiseCache::Writer::finish() { return false; }
bool AudioDenoiseCache::Writer::discard() { return false; }

AudioDenoiseCache::AudioDenoiseCache(std::filesystem::path dir)
    : m_dir(std::move(dir))
{
}
std::string AudioDenoiseCache::keyFor(const std::string&, int) const { return {}; }
std::filesystem::path AudioDenoiseCache::pathFor(const std::string&, int) const { return {}; }
bool AudioDenoiseCache::has(const std::string&, int) const { return false; }
std::unique_ptr<AudioDenoiseCache::Writer> AudioDenoiseCache::openWriter(const std::string&, int) const { return nullptr; }
bool AudioDenoiseCache::readPcmAt(const std::string&, int, std::int64_t, int, int, int, kx::AudioPcmS16&) const
{
    return false;
}

} // namespace kx::core::audio::denoise

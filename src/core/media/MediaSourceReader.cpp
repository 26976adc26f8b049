// The public face of the reader: every operation takes the reader's mutex for its whole run and
// works on the Impl.
#include "core/media/MediaSourceReader.h"

#include "core/media/MediaSourceReaderImpl.h"

#include <spdlog/spdlog.h>

namespace kx {

MediaSourceReader::MediaSourceReader()
    : impl_(std::make_unique<Impl>())
{
}

MediaSourceReader::~MediaSourceReader()
{
    std::lock_guard lock(mutex_);
    impl_.reset();
}

int MediaSourceReader::open(const std::string& utf8Path)
{
    std::lock_guard lock(mutex_);
    return impl_->open(utf8Path);
}

void MediaSourceReader::close()
{
    std::lock_guard lock(mutex_);
    impl_->close(true);
}

bool MediaSourceReader::isOpen() const
{
    std::lock_guard lock(mutex_);
    return impl_->isOpen;
}

MediaSourceReader::Info MediaSourceReader::info() const
{
    std::lock_guard lock(mutex_);
    return impl_->info;
}

std::int64_t MediaSourceReader::gopUs() const
{
    std::lock_guard lock(mutex_);
    return impl_->gopUs;
}

const char* MediaSourceReader::decodeModeName() const
{
    std::lock_guard lock(mutex_);
    return impl_->decodeModeName();
}

void MediaSourceReader::setAudioOnly(bool audioOnly)
{
    std::lock_guard lock(mutex_);
    if (impl_->isOpen) {
        SPDLOG_WARN("MediaSourceReader::setAudioOnly({}): reader already open for '{}'; ignored. Set the flag BEFORE "
                    "open() to take effect.",
            audioOnly, impl_->path);
        return;
    }
    impl_->audioOnly = audioOnly;
}

void MediaSourceReader::setForceSoftwareDecode(bool force)
{
    std::lock_guard lock(mutex_);
    if (impl_->isOpen) {
        SPDLOG_WARN("MediaSourceReader::setForceSoftwareDecode({}): reader already open for '{}'; ignored. Set the "
                    "flag BEFORE open() to take effect.",
            force, impl_->path);
        return;
    }
    impl_->forceSoftwareDecode = force;
}

void MediaSourceReader::setHwModeOverride(HwModeList modes)
{
    std::lock_guard lock(mutex_);
    if (impl_->isOpen) {
        SPDLOG_WARN("MediaSourceReader::setHwModeOverride: reader already open for '{}'; ignored", impl_->path);
        return;
    }
    impl_->hwModeOverride = std::move(modes);
}

void MediaSourceReader::setVideoDecodeThreadLimit(int threads)
{
    std::lock_guard lock(mutex_);
    if (impl_->isOpen) {
        SPDLOG_WARN("MediaSourceReader::setVideoDecodeThreadLimit: reader already open for '{}'; ignored", impl_->path);
        return;
    }
    impl_->videoDecodeThreadLimit = threads;
}

void MediaSourceReader::setScrubKeyframeSnap(bool snap)
{
    std::lock_guard lock(mutex_);
    impl_->scrubKeyframeSnap = snap;
}

void MediaSourceReader::setSeekStrategy(SeekStrategy strategy)
{
    std::lock_guard lock(mutex_);
    impl_->seekStrategy = strategy;
    impl_->seekStrategyExplicit = true;
}

void MediaSourceReader::revertSeekStrategyToAuto()
{
    std::lock_guard lock(mutex_);
    impl_->seekStrategyExplicit = false;
    if (impl_->isOpen)
        impl_->seekStrategy = impl_->automaticSeekStrategy();
}

MediaSourceReader::SeekStrategy MediaSourceReader::seekStrategy() const
{
    std::lock_guard lock(mutex_);
    return impl_->seekStrategy;
}

void MediaSourceReader::setAudioOutputFormat(std::int32_t sampleRate, std::int32_t channels)
{
    std::lock_guard lock(mutex_);
    impl_->setAudioOutputFormat(sampleRate, channels);
}

int MediaSourceReader::readVideoFrameAt(std::int64_t wantUs, VideoFrameYuv420& out)
{
    std::lock_guard lock(mutex_);
    return impl_->readVideoFrameAtImpl(wantUs, out, 0, 0, 0, nullptr);
}

int MediaSourceReader::readVideoFrameAt(
    std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth, int targetHeight, std::int64_t budgetUs)
{
    std::lock_guard lock(mutex_);
    return impl_->readVideoFrameAtImpl(wantUs, out, targetWidth, targetHeight, budgetUs, nullptr);
}

int MediaSourceReader::readVideoFrameAt(
    std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth, int targetHeight, const ProgressCallback& onProgress)
{
    std::lock_guard lock(mutex_);
    return impl_->readVideoFrameAtImpl(wantUs, out, targetWidth, targetHeight, 0, onProgress ? &onProgress : nullptr);
}

MediaSourceReader::ReadStats MediaSourceReader::lastReadStats() const
{
    std::lock_guard lock(mutex_);
    return impl_->lastStats;
}

std::vector<MediaSourceReader::ThumbnailResponse> MediaSourceReader::readVideoFramesAt(
    const std::vector<ThumbnailRequest>& requests, const ResponseCallback& onResponse, const std::atomic<bool>* cancel,
    bool releaseFrames)
{
    if (requests.empty())
        return {};
    std::lock_guard lock(mutex_);
    return impl_->readVideoFramesAt(requests, onResponse, cancel, releaseFrames);
}

std::vector<std::int64_t> MediaSourceReader::getVideoKeyframeTimestampsUs()
{
    std::lock_guard lock(mutex_);
    return impl_->keyframeTimestampsUs();
}

int MediaSourceReader::readAudioPcmAt(std::int64_t localUs, std::int32_t frames, AudioPcmS16& out, std::int32_t* status)
{
    std::lock_guard lock(mutex_);
    return impl_->readAudioPcmAt(localUs, frames, out, status);
}

int MediaSourceReader::readAudioPcmAt(std::int64_t localUs, std::int32_t frames, AudioPcmS16& out)
{
    return readAudioPcmAt(localUs, frames, out, nullptr);
}

} // namespace kx

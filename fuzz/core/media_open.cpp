// Opens arbitrary bytes as a media file and runs every kind of read on it: single frames (native
// and boxed, forward and backward), a thumbnail batch, the keyframe list and PCM chunks. Each
// input's work is bounded by its size (inputs are capped) and by the reader's own limits.
#include "core/media/MediaSourceReader.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxInputBytes = 256 * 1024;

// One temporary file per fuzzing process, rewritten for every input.
const std::string& scratchPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/kx-fuzz-media-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        std::atexit([] { std::remove(scratchPath().c_str()); });
        return std::string(name);
    }();
    return path;
}

bool writeInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInputBytes || !writeInput(data, size))
        return 0;

    kx::MediaSourceReader reader;
    reader.setVideoDecodeThreadLimit(1);
    // Software only: the input's bytes are the subject, and the machine's GPU routing (which loads
    // the Vulkan drivers and their one-time allocations) is not.
    reader.setForceSoftwareDecode(true);
    if (reader.open(scratchPath()) != 0)
        return 0;
    const auto info = reader.info();

    kx::VideoFrameYuv420 frame;
    for (std::int64_t t : { 0LL, 400'000LL, 100'000LL, 2'000'000LL, 450'000LL })
        reader.readVideoFrameAt(t, frame, t % 2 ? 64 : 0, t % 2 ? 64 : 0, std::int64_t { 0 });
    if (info.durationUs > 0)
        reader.readVideoFrameAt(info.durationUs / 2, frame);

    std::vector<kx::MediaSourceReader::ThumbnailRequest> batch
        = { { 300'000, 32, 32, false, true }, { 0, 0, 0, true, false }, { 150'000, 16, 16, false, false } };
    reader.readVideoFramesAt(batch, [](const kx::MediaSourceReader::ThumbnailResponse&, std::size_t) {});
    reader.getVideoKeyframeTimestampsUs();

    kx::AudioPcmS16 pcm;
    reader.readAudioPcmAt(0, 2048, pcm);
    reader.readAudioPcmAt(42'666, 2048, pcm);
    reader.readAudioPcmAt(1'000'000, 1024, pcm);
    return 0;
}

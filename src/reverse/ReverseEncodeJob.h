#pragma once
// Bakes a reversed copy of a video: an MP4 (video only) whose frames play in reverse order, at a
// constant whole-number frame rate taken from the source. The source decodes efficiently only
// forward and a whole clip of frames does not fit in memory, so the job walks the source from its
// end to its start in chunks of at most 48 frames and 256 MiB: each chunk is decoded once,
// forward, then encoded backward. It writes only `outputPath` + ".tmp"; the manager renames it.
//
// `run` executes entirely on the caller's thread; both callables are invoked there.
#include <cstdint>
#include <functional>
#include <string>

namespace kx::reverse {

struct ReverseEncodeInput {
    std::string sourcePath;
};

struct ReverseEncodeOutput {
    std::string outputPath; // final path; the job writes outputPath + ".tmp"
    std::int64_t videoBitrateBps = 12000000;
};

struct ReverseEncodeProgress {
    std::int64_t doneUs = 0; // frames emitted x frame duration
    std::int64_t totalUs = 0; // source duration
    std::int32_t framesDecoded = 0;
    std::int32_t framesEmitted = 0;
};

enum class ReverseResult : std::int32_t {
    Ok = 0,
    Cancelled = 1,
    OpenSourceFailed = 2,
    NoVideoStream = 3,
    EncoderInitFailed = 4,
    MuxerInitFailed = 5,
    EncodeFailed = 6,
    MuxWriteFailed = 7,
};

const char* reverseResultName(ReverseResult result);

// The sampling plan of a source: whole-number frame rate, frame duration and frame count.
struct ReversePlan {
    std::int32_t width = 2;
    std::int32_t height = 2;
    std::int32_t fps = 30;
    std::int64_t frameDurUs = 33333;
    std::int64_t totalFrames = 1;
};

ReversePlan planReverse(std::int32_t srcWidth, std::int32_t srcHeight, double srcFps, std::int64_t durationUs);

// Frames per chunk for frames of `frameBytes` bytes: 256 MiB / frameBytes, within 1..48.
std::int32_t reverseChunkFrames(std::int64_t frameBytes);

class ReverseEncodeJob {
public:
    using ProgressFn = std::function<void(const ReverseEncodeProgress&)>;
    using CancelFn = std::function<bool()>;

    static constexpr std::int64_t kChunkBudgetBytes = 268435456; // 256 MiB
    static constexpr std::int32_t kMaxChunkFrames = 48;

    ReverseEncodeJob() = default;
    virtual ~ReverseEncodeJob() = default;

    virtual ReverseResult run(const ReverseEncodeInput& input, const ReverseEncodeOutput& output,
        const ProgressFn& progress, const CancelFn& isCancelled, std::int64_t* outSourceDurationUs);
};

} // namespace kx::reverse

#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

namespace kx::media {

// Software decoding over damaged stretches of a video stream: an undecodable packet is skipped and
// the last good picture is repeated (flagged corrupt) at the timestamps of the packets that were
// lost, within fixed limits after which the read gives up. Timestamps are in the stream time base;
// AV_NOPTS_VALUE (INT64_MIN) means unset.
class DamagedDataTolerance {
public:
    static constexpr std::int32_t kMaxPacketsWithoutFrame = 600;
    static constexpr std::int32_t kMaxErrorsWithoutPacket = 8;
    static constexpr std::size_t kTimestampSetCapacity = 4096;
    static constexpr std::int64_t kMinGapUs = 5'000'000;
    static constexpr std::int64_t kMaxGapUs = 30'000'000;

    // What the tolerance needs to know about the stream when an error arrives.
    struct StreamParams {
        std::int64_t gopUs = 0;
        AVRational timeBase { 0, 1 };
        double fps = 0.0;
        std::string shortPath; // for log lines
    };

    DamagedDataTolerance() = default;
    ~DamagedDataTolerance();
    DamagedDataTolerance(const DamagedDataTolerance&) = delete;
    DamagedDataTolerance& operator=(const DamagedDataTolerance&) = delete;

    // After a seek or a give-up: forgets the position state, keeps the counters.
    void reset();
    // At close: also zeroes the counters (log the summary before).
    void resetForClose();

    // A packet with timestamp t (presentation, else decode; may be unset) is about to be sent.
    // False: a limit is exceeded and the read must give up (giveUp()).
    bool notePacketSent(std::int64_t t);
    // A good frame came out of the decoder. The tolerance keeps a reference to it; when repeats
    // were queued in front of it (or the queue was not empty) the frame itself is moved to the end
    // of the queue and true is returned: the caller then returns the queue's first frame.
    bool noteDecodedFrame(AVFrame* frame);
    // An AVERROR_INVALIDDATA from the decoder: true when it is tolerated (ask the decoder again),
    // false when the read has to give up (giveUp()).
    bool tolerate(int rc, const StreamParams& params);
    // Logs, resets the position state and returns the error the read fails with.
    int giveUp(const StreamParams& params);
    // End of stream after a damaged stretch: repeats for every sent timestamp not yet covered.
    // True when repeats were queued.
    bool fillGapToEnd();

    bool hasQueued() const { return !queue_.empty(); }
    // Moves the first queued frame into `out` (which is unreferenced first).
    bool popQueued(AVFrame* out);

    bool active() const { return active_; }
    bool hasLastFrame() const { return hasLastFrame_; }
    bool flushedAtEnd() const { return flushedAtEnd_; }
    std::int64_t errors() const { return errors_; }
    std::int64_t repeated() const { return repeated_; }
    std::int32_t lastRc() const { return lastRc_; }
    std::int64_t maxGap() const { return maxGap_; }
    std::int64_t frameDuration() const { return frameDuration_; }

private:
    bool gapRulePasses() const;
    bool fillGapUpTo(std::int64_t limit);
    void queueRepeat(std::int64_t ts);
    void clearQueue();

    std::int64_t maxGap_ = 0;
    std::int64_t errors_ = 0;
    std::int64_t repeated_ = 0;
    std::int64_t firstErrorPts_ = AV_NOPTS_VALUE;
    std::int32_t lastRc_ = 0;
    std::int64_t frameDuration_ = 0;
    AVRational timeBase_ { 0, 1 };
    std::set<std::int64_t> sentTimestamps_;
    std::deque<AVFrame*> queue_;
    AVFrame* lastFrame_ = nullptr;
    bool hasLastFrame_ = false;
    std::int64_t lastFramePts_ = AV_NOPTS_VALUE;
    std::int64_t maxSentPts_ = AV_NOPTS_VALUE;
    bool active_ = false;
    bool fixedStep_ = false;
    bool flushedAtEnd_ = false;
    bool lastPacketHadTimestamp_ = true;
    std::int32_t packetsSinceFrame_ = 0;
    std::int32_t errorsSinceSend_ = 0;
    std::int32_t pendingRepeats_ = 0;
    bool firstToleratedLogged_ = false;
};

} // namespace kx::media

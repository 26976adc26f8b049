#pragma once
// A lock-free single-producer, single-consumer ring of interleaved 16-bit samples: 3 s of 48 kHz
// stereo (288000 slots, preallocated). The capture thread writes, one worker reads. A writer that
// laps the reader overwrites the oldest samples; the reader notices, skips what it lost and
// counts it in droppedSamples.
//
// The three counters are atomics: the writer publishes a raised oldestCount before it overwrites
// slots and writeCount after it copied them (release); the reader loads them with acquire, and
// after its copy re-checks oldestCount behind an acquire fence, discarding a copy the writer
// overran meanwhile.
#include <atomic>
#include <cstdint>
#include <vector>

namespace kx::core::audio {

class PcmRingBuffer {
public:
    static constexpr std::uint64_t kCapacity = 288000;

    PcmRingBuffer();
    PcmRingBuffer(const PcmRingBuffer&) = delete;
    PcmRingBuffer& operator=(const PcmRingBuffer&) = delete;

    // Writer thread. Keeps only the last kCapacity samples of an oversized block. Never allocates.
    void write(const std::int16_t* samples, std::uint64_t count);
    // Reader thread. Copies up to `capacity` samples; 0 when nothing is there or the copy was
    // overrun while it was made.
    std::uint64_t read(std::int16_t* dest, std::uint64_t capacity);

    std::uint64_t writeCount() const { return m_writeCount.load(std::memory_order_acquire); }
    std::uint64_t readCount() const { return m_readCount.load(std::memory_order_acquire); }
    std::uint64_t oldestCount() const { return m_oldestCount.load(std::memory_order_acquire); }
    std::uint64_t droppedSamples() const { return m_droppedSamples.load(std::memory_order_acquire); }

private:
    std::vector<std::int16_t> m_samples;
    std::atomic<std::uint64_t> m_writeCount { 0 };
    std::atomic<std::uint64_t> m_readCount { 0 };
    std::atomic<std::uint64_t> m_oldestCount { 0 };
    std::atomic<std::uint64_t> m_droppedSamples { 0 };
};

} // namespace kx::core::audio

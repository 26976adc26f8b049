// The capture ring: wrap-around, oversized blocks, overruns counted as dropped samples, and a
// writer racing a reader.
#include "core/audio/capture/PcmRingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

namespace kx::core::audio {
namespace {

constexpr std::uint64_t kCap = PcmRingBuffer::kCapacity;

std::vector<std::int16_t> ramp(std::uint64_t from, std::uint64_t count)
{
    std::vector<std::int16_t> v(count);
    for (std::uint64_t i = 0; i < count; ++i)
        v[i] = static_cast<std::int16_t>((from + i) & 0x7fff);
    return v;
}

TEST(PcmRingBuffer, WrapsAroundInOrder)
{
    PcmRingBuffer ring;
    std::vector<std::int16_t> out(kCap);
    const auto a = ramp(0, kCap - 100);
    ring.write(a.data(), a.size());
    EXPECT_EQ(ring.read(out.data(), a.size()), a.size());
    const auto b = ramp(kCap - 100, 1000); // crosses the end of the slots
    ring.write(b.data(), b.size());
    ASSERT_EQ(ring.read(out.data(), out.size()), 1000u);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), out.begin()));
    EXPECT_EQ(ring.read(out.data(), out.size()), 0u);
    EXPECT_EQ(ring.droppedSamples(), 0u);
    EXPECT_EQ(ring.read(nullptr, 10), 0u);
}

TEST(PcmRingBuffer, OverrunDropsTheOldestAndCountsThem)
{
    PcmRingBuffer ring;
    std::vector<std::int16_t> out(kCap);
    const auto a = ramp(0, kCap);
    ring.write(a.data(), a.size());
    const auto b = ramp(kCap, 5000);
    ring.write(b.data(), b.size()); // laps the reader by 5000 samples
    EXPECT_EQ(ring.oldestCount(), 5000u);
    ASSERT_EQ(ring.read(out.data(), 10), 10u);
    EXPECT_EQ(out[0], static_cast<std::int16_t>(5000));
    EXPECT_EQ(ring.droppedSamples(), 5000u);

    // A block larger than the ring keeps only its last kCap samples.
    const auto big = ramp(1000000, kCap + 7);
    ring.write(big.data(), big.size());
    ASSERT_EQ(ring.read(out.data(), out.size()), kCap);
    EXPECT_EQ(out[0], big[7]);
    EXPECT_EQ(ring.readCount(), ring.writeCount());
}

TEST(PcmRingBuffer, ConcurrentWriterAndReaderAccountForEverySample)
{
    PcmRingBuffer ring;
    constexpr std::uint64_t kTotal = 40 * kCap;
    std::thread writer([&ring] {
        std::vector<std::int16_t> block(2048);
        for (std::uint64_t written = 0; written < kTotal; written += block.size()) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<std::int16_t>((written + i) & 0x7fff);
            ring.write(block.data(), block.size());
        }
    });
    std::vector<std::int16_t> out(9600);
    std::uint64_t readTotal = 0;
    bool ordered = true;
    auto drain = [&] {
        const std::uint64_t n = ring.read(out.data(), out.size());
        // Whatever was read is the continuous sequence starting at the count it was read from.
        const std::uint64_t start = ring.readCount() - n;
        for (std::uint64_t i = 0; i < n && ordered; ++i)
            ordered = out[i] == static_cast<std::int16_t>((start + i) & 0x7fff);
        readTotal += n;
    };
    while (ring.writeCount() < kTotal)
        drain();
    writer.join();
    while (ring.readCount() < ring.writeCount())
        drain();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(readTotal + ring.droppedSamples(), kTotal);
}

} // namespace
} // namespace kx::core::audio

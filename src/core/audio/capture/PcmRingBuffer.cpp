#include "core/audio/capture/PcmRingBuffer.h"

#include <algorithm>
#include <atomic>

namespace kx::core::audio {

namespace {

// Slots may be overwritten while the reader copies them (the reader then discards its copy), so
// every slot access is a relaxed atomic one; the counters and fences give the ordering.
void storeSlots(std::int16_t* slots, const std::int16_t* from, std::uint64_t count)
{
    for (std::uint64_t i = 0; i < count; ++i)
        std::atomic_ref<std::int16_t>(slots[i]).store(from[i], std::memory_order_relaxed);
}

void loadSlots(std::int16_t* to, std::int16_t* slots, std::uint64_t count)
{
    for (std::uint64_t i = 0; i < count; ++i)
        to[i] = std::atomic_ref<std::int16_t>(slots[i]).load(std::memory_order_relaxed);
}

} // namespace

PcmRingBuffer::PcmRingBuffer()
    : m_samples(kCapacity, 0)
{
}

void PcmRingBuffer::write(const std::int16_t* samples, std::uint64_t count)
{
    if (!samples || count == 0)
        return;
    if (count > kCapacity) {
        samples += count - kCapacity;
        count = kCapacity;
    }
    const std::uint64_t w = m_writeCount.load(std::memory_order_relaxed);
    const std::uint64_t end = w + count;
    if (end - m_oldestCount.load(std::memory_order_relaxed) > kCapacity) {
        // Announce the overrun before the slots change, so a reader copying them can tell.
        m_oldestCount.store(end - kCapacity, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    const std::uint64_t start = w % kCapacity;
    const std::uint64_t first = std::min(count, kCapacity - start);
    storeSlots(m_samples.data() + start, samples, first);
    if (first < count)
        storeSlots(m_samples.data(), samples + first, count - first);
    m_writeCount.store(end, std::memory_order_release);
}

std::uint64_t PcmRingBuffer::read(std::int16_t* dest, std::uint64_t capacity)
{
    if (m_samples.empty() || !dest)
        return 0;
    std::uint64_t r = m_readCount.load(std::memory_order_relaxed);
    const std::uint64_t oldest = m_oldestCount.load(std::memory_order_acquire);
    if (r < oldest) {
        m_droppedSamples.fetch_add(oldest - r, std::memory_order_acq_rel);
        r = oldest;
        m_readCount.store(r, std::memory_order_release);
    }
    const std::uint64_t w = m_writeCount.load(std::memory_order_acquire);
    const std::uint64_t n = std::min(capacity, w - r);
    if (n == 0)
        return 0;
    const std::uint64_t start = r % kCapacity;
    const std::uint64_t first = std::min(n, kCapacity - start);
    loadSlots(dest, m_samples.data() + start, first);
    if (first < n)
        loadSlots(dest + first, m_samples.data(), n - first);
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint64_t oldestAfter = m_oldestCount.load(std::memory_order_relaxed);
    if (r >= oldestAfter) {
        m_readCount.store(r + n, std::memory_order_release);
        return n;
    }
    m_droppedSamples.fetch_add(oldestAfter - r, std::memory_order_acq_rel);
    m_readCount.store(oldestAfter, std::memory_order_release);
    return 0;
}

} // namespace kx::core::audio

#pragma once

// Process-wide hand-over points between the editing session (GUI thread) and the clip plate
// renderers (GL threads) for body effects: the table of prewarm completion callbacks, the ring of
// the newest prewarm requests and the ring of instance keys to evict.

#include "render/compositor/BodyFxInterfaces.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kx {

// Completion callbacks of prewarm requests keyed by ticket (tickets start at 1).
class BodyFxPrewarmRegistry {
public:
    using Callback = std::function<void(bool)>;

    static BodyFxPrewarmRegistry& instance();

    // Registers the callback and returns its new ticket.
    std::uint64_t issue(Callback callback);
    // Removes and returns the callback of a ticket; empty for ticket 0 or an unknown ticket.
    Callback take(std::uint64_t ticket);
    // Takes the callback and, when there was one, calls it with `ok` outside the lock.
    void complete(std::uint64_t ticket, bool ok);

private:
    std::atomic<std::uint64_t> m_nextTicket { 1 };
    std::mutex m_mutex;
    std::unordered_map<std::uint64_t, Callback> m_callbacks;
};

// A bounded ring of the newest entries with a running total of everything ever pushed. Producers
// push under the mutex; a consumer remembers the total it has seen and copies what is newer.
template <typename T, std::size_t Limit> class BodyFxRing {
public:
    void push(T value)
    {
        std::lock_guard lock(m_mutex);
        m_ring.push_back(std::move(value));
        if (m_ring.size() > Limit) {
            m_ring.pop_front();
        }
        m_count.fetch_add(1, std::memory_order_acq_rel);
    }

    std::uint64_t count() const { return m_count.load(std::memory_order_acquire); }

    // Entries pushed after `cursor` that are still retained, oldest first; moves `cursor` to the
    // current count and reports in *lost how many newer entries had already been dropped.
    std::vector<T> takeSince(std::uint64_t& cursor, std::uint64_t* lost = nullptr)
    {
        std::vector<T> out;
        if (lost != nullptr) {
            *lost = 0;
        }
        if (count() == cursor) {
            return out;
        }
        std::lock_guard lock(m_mutex);
        const std::uint64_t total = m_count.load(std::memory_order_acquire);
        const std::uint64_t retained = m_ring.size();
        const std::uint64_t firstKept = total - retained;
        const std::uint64_t from = std::max(cursor, firstKept);
        for (std::uint64_t i = from; i < total; ++i) {
            out.push_back(m_ring[static_cast<std::size_t>(i - firstKept)]);
        }
        if (lost != nullptr && firstKept > cursor) {
            *lost = firstKept - cursor;
        }
        cursor = total;
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<T> m_ring;
    std::atomic<std::uint64_t> m_count { 0 };
};

// Instance keys of body effects whose clips went away (the newest 256).
class BodyFxEvictionQueue : public BodyFxRing<std::uint64_t, 256> {
public:
    static BodyFxEvictionQueue& instance();
};

// Prewarm requests posted by the editing session (the newest 16).
class BodyFxPrewarmQueue : public BodyFxRing<BodyFxPrewarmRequest, 16> {
public:
    static BodyFxPrewarmQueue& instance();

    // The count at the latest project open: renderers created later start reading from here.
    std::uint64_t openBaseline() const { return m_openBaseline.load(std::memory_order_acquire); }
    void markProjectOpened() { m_openBaseline.store(count(), std::memory_order_release); }

    // Renderers that listen to prewarm requests; the session posts only while this is positive.
    std::int32_t listeners() const { return m_listeners.load(std::memory_order_acquire); }
    void addListener(int delta) { m_listeners.fetch_add(delta, std::memory_order_acq_rel); }

private:
    std::atomic<std::uint64_t> m_openBaseline { 0 };
    std::atomic<std::int32_t> m_listeners { 0 };
};

} // namespace kx

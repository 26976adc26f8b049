#pragma once
// Bounded first-in-first-out queues of reference-counted FFmpeg packets and frames, with
// back-pressure between the playback pipeline's threads.
#include <cstdint> // before FFmpeg: its headers need UINT64_C in C++
extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kx::playback {

struct PacketTraits {
    using Element = AVPacket;
    static AVPacket* newRef(const AVPacket* src)
    {
        AVPacket* p = av_packet_alloc();
        if (p && av_packet_ref(p, src) < 0)
            av_packet_free(&p);
        return p;
    }
    static void release(AVPacket* p) { av_packet_free(&p); }
};

struct FrameTraits {
    using Element = AVFrame;
    static AVFrame* newRef(const AVFrame* src) { return av_frame_clone(src); }
    static void release(AVFrame* f) { av_frame_free(&f); }
};

template <class Traits> struct AvRefDeleter {
    void operator()(typename Traits::Element* e) const
    {
        if (e)
            Traits::release(e);
    }
};

template <class Traits> using AvRef = std::unique_ptr<typename Traits::Element, AvRefDeleter<Traits>>;

// A queue holds its own references. A packet queue may also hold an empty element (the end
// marker). `closed` is set once and never cleared: a closed queue hands out what it still holds,
// then answers nothing, and refuses new elements.
template <class Traits> class AvRefQueue {
public:
    using Element = typename Traits::Element;
    using Ref = AvRef<Traits>;

    explicit AvRefQueue(int capacity, bool dropWhenFull = false)
        : capacity_(capacity < 1 ? 1 : capacity)
        , dropWhenFull_(dropWhenFull)
    {
    }
    ~AvRefQueue() { clear(); }
    AvRefQueue(const AvRefQueue&) = delete;
    AvRefQueue& operator=(const AvRefQueue&) = delete;

    // Takes a new reference to `src`. Waits while the queue is full, unless it drops when full.
    // `abandon`, when given and true under the queue's lock, releases the new reference instead:
    // a seek that cleared the queue (possibly while this push waited for space) has made the
    // element stale. Returns the queue size after an append, or -1 when nothing was appended.
    // `tag` travels with the element (the playback pipeline tags packets with the seek they were
    // read for).
    int push(const Element* src, const std::function<bool()>& abandon = {}, std::uint64_t tag = 0)
    {
        Ref ref(Traits::newRef(src));
        if (!ref)
            return -1;
        std::unique_lock lock(mutex_);
        if (dropWhenFull_ && static_cast<int>(items_.size()) >= capacity_)
            return -1;
        while (static_cast<int>(items_.size()) >= capacity_ && !closed_)
            notFull_.wait(lock);
        if (closed_ || (abandon && abandon()))
            return -1;
        items_.push_back(Item { std::move(ref), tag });
        const int size = static_cast<int>(items_.size());
        lock.unlock();
        notEmpty_.notify_one();
        return size;
    }

    void pushEndMarker(std::uint64_t tag = 0)
    {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(Item { Ref(), tag });
        }
        notEmpty_.notify_one();
    }

    // The oldest element (an empty Ref for the end marker), or nothing when the wait ran out or
    // the queue is closed and empty. A negative timeout waits without limit; 0 only looks.
    std::optional<Ref> pop(int timeoutMs) { return pop(timeoutMs, nullptr); }
    // The same, storing the element's tag into `tag` when one is popped.
    std::optional<Ref> pop(int timeoutMs, std::uint64_t* tag)
    {
        std::unique_lock lock(mutex_);
        auto ready = [&] { return !items_.empty() || closed_; };
        if (timeoutMs < 0) {
            notEmpty_.wait(lock, ready);
        } else if (timeoutMs > 0) {
            notEmpty_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        }
        if (items_.empty())
            return std::nullopt;
        Ref out = std::move(items_.front().ref);
        if (tag)
            *tag = items_.front().tag;
        items_.pop_front();
        lock.unlock();
        notFull_.notify_one();
        return out;
    }

    // Calls `fn` with the oldest element (null for an end marker) under the queue's lock;
    // false when the queue is empty.
    template <class Fn> bool inspectFront(Fn&& fn) const
    {
        std::lock_guard lock(mutex_);
        if (items_.empty())
            return false;
        fn(static_cast<const Element*>(items_.front().ref.get()));
        return true;
    }

    // Calls `fn` with each of the oldest `maxCount` elements under the queue's lock.
    template <class Fn> void forOldest(int maxCount, Fn&& fn) const
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const Item& item : items_) {
            if (n++ >= maxCount)
                break;
            fn(static_cast<const Element*>(item.ref.get()));
        }
    }

    void clear()
    {
        std::deque<Item> gone;
        {
            std::lock_guard lock(mutex_);
            gone.swap(items_);
        }
        notFull_.notify_all();
    }

    void close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

    void setCapacity(int n)
    {
        {
            std::lock_guard lock(mutex_);
            capacity_ = n < 1 ? 1 : n;
        }
        notFull_.notify_all();
    }

    void setDropWhenFull(bool on)
    {
        std::lock_guard lock(mutex_);
        dropWhenFull_ = on;
    }

    int size() const
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(items_.size());
    }

    int capacity() const
    {
        std::lock_guard lock(mutex_);
        return capacity_;
    }

    bool closed() const
    {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    struct Item {
        Ref ref;
        std::uint64_t tag = 0;
    };

    mutable std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<Item> items_;
    int capacity_;
    bool closed_ = false;
    bool dropWhenFull_ = false;
};

using PacketQueue = AvRefQueue<PacketTraits>;
using FrameQueue = AvRefQueue<FrameTraits>;
using PacketRef = AvRef<PacketTraits>;
using FrameRef = AvRef<FrameTraits>;

} // namespace kx::playback

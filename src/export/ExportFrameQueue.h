#pragma once

// Bounded FIFO of rendered frames between one render worker (producer) and the encoding consumer.
// Frames are moved in and out, never copied. Producers block while the queue is full; once closed,
// no push succeeds and every waiter is released. The consumer drains what is left after closing.

#include "export/ExportRenderedFrame.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace kx {

class ExportFrameQueue {
public:
    enum class PopResult { Frame, EndOfStream, Closed };

    explicit ExportFrameQueue(int capacity);

    // Waits while full; false (frame dropped) once the queue is closed.
    bool push(ExportRenderedFrame&& frame);
    // The producer's end marker: it has no more frames. False when the queue is closed.
    bool pushEndOfStream();
    void close();
    // Waits for an item. Frame: `out` holds it. EndOfStream: the producer's end marker. Closed: the
    // queue is closed and empty.
    PopResult pop(ExportRenderedFrame& out);
    // Closes the queue and drops the frames still in it.
    void closeAndDiscard();

    int capacity() const { return m_capacity; }

private:
    struct Item {
        ExportRenderedFrame frame;
        bool endOfStream = false;
    };
    bool pushItem(Item&& item);

    std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<Item> m_items;
    int m_capacity = 1;
    bool m_closed = false;
};

} // namespace kx

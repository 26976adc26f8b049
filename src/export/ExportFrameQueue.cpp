// Bounded frame queue of the parallel export.

#include "export/ExportFrameQueue.h"

#include <algorithm>

namespace kx {

ExportFrameQueue::ExportFrameQueue(int capacity)
    : m_capacity(std::max(1, capacity))
{
}

bool ExportFrameQueue::pushItem(Item&& item)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notFull.wait(lock, [this] { return m_closed || static_cast<int>(m_items.size()) < m_capacity; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(item));
    }
    m_notEmpty.notify_one();
    return true;
}

bool ExportFrameQueue::push(ExportRenderedFrame&& frame)
{
    return pushItem(Item { std::move(frame), false });
}

bool ExportFrameQueue::pushEndOfStream()
{
    return pushItem(Item { ExportRenderedFrame {}, true });
}

void ExportFrameQueue::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_notFull.notify_all();
    m_notEmpty.notify_all();
}

void ExportFrameQueue::closeAndDiscard()
{
    std::deque<Item> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        dropped.swap(m_items);
    }
    m_notFull.notify_all();
    m_notEmpty.notify_all();
}

ExportFrameQueue::PopResult ExportFrameQueue::pop(ExportRenderedFrame& out)
{
    Item item;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notEmpty.wait(lock, [this] { return m_closed || !m_items.empty(); });
        if (m_items.empty())
            return PopResult::Closed;
        item = std::move(m_items.front());
        m_items.pop_front();
    }
    m_notFull.notify_one();
    if (item.endOfStream)
        return PopResult::EndOfStream;
    out = std::move(item.frame);
    return PopResult::Frame;
}

} // namespace kx

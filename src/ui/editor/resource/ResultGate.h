#pragma once
// How the library view models' background work reports back. A worker posts a call through the
// gate; once the owner closes it (in its destructor) nothing more is posted, and calls already
// queued are dropped with the owner (it is their context object). Shared between the owner and
// its workers (std::shared_ptr); any thread.
#include <QMetaObject>

#include <mutex>
#include <utility>

namespace kx {

template <typename Owner> class ResultGate {
public:
    explicit ResultGate(Owner* owner)
        : m_owner(owner)
    {
    }

    // Runs `call(owner)` later on the owner's thread, unless the owner is gone.
    template <typename Call> void post(Call call)
    {
        std::lock_guard lock(m_mutex);
        if (!m_owner)
            return;
        Owner* owner = m_owner;
        QMetaObject::invokeMethod(
            owner, [owner, call = std::move(call)]() mutable { call(*owner); }, Qt::QueuedConnection);
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

private:
    std::mutex m_mutex;
    Owner* m_owner;
};

} // namespace kx

#include "core/playback/PipelineWorkers.h"

#include <chrono>

namespace kx::playback {

PipelineWorkers::~PipelineWorkers()
{
    joinAll();
}

void PipelineWorkers::start(std::function<void()> loop)
{
    {
        std::lock_guard lock(exitMutex_);
        ++liveWorkers_;
    }
    try {
        threads_.emplace_back([this, loop = std::move(loop)]() {
            loop();
            // Notified under the lock: once a waiter sees the count drop, this thread no longer
            // touches the group.
            std::lock_guard lock(exitMutex_);
            --liveWorkers_;
            exitCv_.notify_all();
        });
    } catch (...) {
        std::lock_guard lock(exitMutex_);
        --liveWorkers_;
        throw;
    }
}

bool PipelineWorkers::waitForExit(int timeoutMs)
{
    std::unique_lock lock(exitMutex_);
    return exitCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return liveWorkers_ == 0; });
}

int PipelineWorkers::live() const
{
    std::lock_guard lock(exitMutex_);
    return liveWorkers_;
}

void PipelineWorkers::joinAll()
{
    for (std::thread& t : threads_) {
        if (t.joinable())
            t.join();
    }
    threads_.clear();
}

void PipelineWorkers::detachAll()
{
    for (std::thread& t : threads_) {
        if (t.joinable())
            t.detach();
    }
    threads_.clear();
}

} // namespace kx::playback

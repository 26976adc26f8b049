#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kx::playback {

// The worker threads of one playback pipeline with a live count, so that a shutdown can wait for
// them with a bound: a worker wedged in a driver call is detached instead of blocking its owner.
// A group with detached workers must outlive them (its owner leaks it).
class PipelineWorkers {
public:
    PipelineWorkers() = default;
    ~PipelineWorkers();
    PipelineWorkers(const PipelineWorkers&) = delete;
    PipelineWorkers& operator=(const PipelineWorkers&) = delete;

    // Counts the worker as live, then starts it; a thread the system refuses is uncounted again
    // and the error is thrown.
    void start(std::function<void()> loop);
    // True when every worker has left its loop within `timeoutMs`.
    bool waitForExit(int timeoutMs);
    int live() const;
    void joinAll();
    void detachAll();

private:
    mutable std::mutex exitMutex_;
    std::condition_variable exitCv_;
    int liveWorkers_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace kx::playback

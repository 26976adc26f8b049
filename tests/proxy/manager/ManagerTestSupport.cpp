#include "ManagerTestSupport.h"

#include "platform/thread/ThreadPriority.h"

#include <system_error>

namespace kx::proxy::testing {

class ScriptedProxyJob : public ProxyEncodeJob {
public:
    ScriptedProxyJob(JobScript& script, JobStep step)
        : script_(script)
        , step_(std::move(step))
    {
    }

    ProxyResult run(const std::string&, const ProxyEncodeParams& params, const ProxyProgressFn& progress,
        const ProxyCancelFn& isCancelled, const ProxyPauseFn& waitIfPaused) override
    {
        if (step_.kind == JobStep::Kind::Fail)
            return step_.result;
        if (step_.kind == JobStep::Kind::BlockUntilCancelled) {
            script_.noteBlocked();
            for (;;) {
                if (isCancelled && isCancelled())
                    return ProxyResult::Cancelled;
                if (waitIfPaused) {
                    script_.notePause();
                    waitIfPaused();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        std::error_code ec;
        std::filesystem::copy_file(
            step_.content, params.outputPath + ".tmp", std::filesystem::copy_options::overwrite_existing, ec);
        if (ec)
            return ProxyResult::MuxWriteFailed;
        if (progress) {
            ProxyEncodeProgress p;
            p.videoFramesOut = 7;
            progress(p);
        }
        return ProxyResult::Ok;
    }

private:
    JobScript& script_;
    JobStep step_;
};

ProxyManager::JobFactory JobScript::factory()
{
    return [this]() -> std::unique_ptr<ProxyEncodeJob> { return std::make_unique<ScriptedProxyJob>(*this, next()); };
}

JobStep JobScript::next()
{
    std::lock_guard lock(mutex_);
    ++jobsRun_;
    const JobStep step = steps_.at(std::min(position_, steps_.size() - 1));
    ++position_;
    return step;
}

int JobScript::jobsRun() const
{
    std::lock_guard lock(mutex_);
    return jobsRun_;
}

int JobScript::pauseCalls() const
{
    std::lock_guard lock(mutex_);
    return pauses_;
}

void JobScript::noteBlocked()
{
    {
        std::lock_guard lock(mutex_);
        ++blocked_;
    }
    changed_.notify_all();
}

void JobScript::notePause()
{
    std::lock_guard lock(mutex_);
    ++pauses_;
}

bool JobScript::waitBlocked(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return blocked_ > 0; });
}

void Recorder::attach(ProxyManager& m)
{
    const auto now = [] { return platform::currentThreadNiceValue(); };
    m.setOnStarted([this, now](const std::string& h, const ProxyEntry& e) {
        add({ "started", h, e, ProxyResult::Ok, std::this_thread::get_id(), now() });
    });
    m.setOnReady([this, now](const std::string& h, const ProxyEntry& e) {
        add({ "ready", h, e, ProxyResult::Ok, std::this_thread::get_id(), now() });
    });
    m.setOnFailed([this, now](const std::string& h, const ProxyEntry& e, ProxyResult r) {
        add({ "failed", h, e, r, std::this_thread::get_id(), now() });
    });
    m.setOnProgress([this, now](const std::string& h, const ProxyEncodeProgress&) {
        add({ "progress", h, {}, ProxyResult::Ok, std::this_thread::get_id(), now() });
    });
}

void Recorder::add(CallbackEvent e)
{
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    changed_.notify_all();
}

std::vector<CallbackEvent> Recorder::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

int Recorder::count(const std::string& kind, const std::string& hash) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : events_)
        if (e.kind == kind && (hash.empty() || e.hash == hash))
            ++n;
    return n;
}

bool Recorder::waitFor(const std::string& kind, const std::string& hash, int n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        int c = 0;
        for (const auto& e : events_)
            if (e.kind == kind && (hash.empty() || e.hash == hash))
                ++c;
        return c >= n;
    });
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

} // namespace kx::proxy::testing

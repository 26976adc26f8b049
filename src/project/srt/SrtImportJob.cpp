#include "project/srt/SrtImportJob.h"

#include "project/srt/SrtImporter.h"

#include <QMetaObject>
#include <QMetaType>
#include <QRunnable>
#include <QThreadPool>

#include <spdlog/spdlog.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace kx {

// Shared by the job and its runnable. The job pointer is only used to post queued calls, and
// the mutex makes "is the job still there" and "post to it" one step, so a job destroyed after
// its bounded wait never receives anything from a late worker.
struct SrtImportJob::RunState {
    std::mutex jobMutex;
    SrtImportJob* job = nullptr;
    std::string path;
    std::atomic<bool> cancel { false };
    std::atomic<bool> finished { false };

    // Queues call(job) on the job's thread, unless the job is gone.
    template <typename F> void post(F call)
    {
        std::lock_guard lock(jobMutex);
        if (job) {
            SrtImportJob* target = job;
            QMetaObject::invokeMethod(
                target, [target, call = std::move(call)] { call(target); }, Qt::QueuedConnection);
        }
    }
};

namespace {

class JobRunnable : public QRunnable {
public:
    explicit JobRunnable(std::shared_ptr<SrtImportJob::RunState> state)
        : m_state(std::move(state))
    {
        setAutoDelete(true);
    }

    void run() override
    {
        SrtImportJob::RunState& s = *m_state;
        const QString path = QString::fromStdString(s.path);
        s.post([path](SrtImportJob* job) { emit job->started(path); });

        std::vector<std::string> warnings;
        std::vector<SubtitleItem> cues = loadSrtFromFile(s.path, &warnings);
        bool ok = false;
        if (s.cancel.load()) {
            SPDLOG_INFO("SrtImportJob: canceled before finish for '{}'", s.path);
            cues.clear();
            warnings.clear();
        } else {
            ok = !cues.empty();
            if (!ok)
                SPDLOG_WARN("SrtImportJob: no cues recovered from '{}' (warnings={})", s.path, warnings.size());
        }
        s.post([path, ok, cues = std::move(cues), warnings = std::move(warnings)](
                   SrtImportJob* job) { emit job->finished(path, ok, cues, warnings); });
        s.finished.store(true);
    }

private:
    std::shared_ptr<SrtImportJob::RunState> m_state;
};

} // namespace

SrtImportJob::SrtImportJob(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    qRegisterMetaType<std::vector<kx::SubtitleItem>>("std::vector<kx::SubtitleItem>");
    qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
}

SrtImportJob::~SrtImportJob()
{
    if (!m_started.load() || !m_state)
        return;
    m_state->cancel.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (!m_state->finished.load()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            SPDLOG_WARN("~SrtImportJob: runnable for '{}' did not stop within {}ms", m_state->path, 1000);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(m_state->jobMutex);
    m_state->job = nullptr;
}

void SrtImportJob::start()
{
    bool expected = false;
    if (!m_started.compare_exchange_strong(expected, true))
        return;
    auto state = std::make_shared<RunState>();
    state->job = this;
    state->path = m_filePath.toStdString();
    if (m_pendingCancel.load())
        state->cancel.store(true);
    m_state = state;
    QThreadPool::globalInstance()->start(new JobRunnable(std::move(state)), 0);
}

void SrtImportJob::cancel()
{
    if (m_state)
        m_state->cancel.store(true);
    else
        m_pendingCancel.store(true);
}

} // namespace kx

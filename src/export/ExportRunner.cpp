// The export runner: the export on a worker thread, exceptions turned into codes, one retry with
// the software encoder, the temporary output put in place or removed, and the signals.

#include "export/ExportRunner.h"

#include "export/ExportInternal.h"
#include "export/ExportOutputTarget.h"
#include "export/ParallelExportCoordinator.h"

#include <QThread>

#include <spdlog/spdlog.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <new>

namespace kx {

namespace {
constexpr const char* kSoftwareEncoder = "libopenh264";
}

// State the worker shares with the runner. It outlives the runner when the destructor gives up
// waiting; `owner` is then cleared and nothing more is emitted.
struct ExportRunner::Shared {
    ExportConfig config;
    ExportFunction exportFunction;
    std::atomic<bool> cancel { false };
    std::atomic<bool> running { false };
    std::mutex ownerMutex;
    ExportRunner* owner = nullptr;

    template <typename Emit> void emitToOwner(Emit&& emitFn)
    {
        std::lock_guard<std::mutex> lock(ownerMutex);
        if (owner)
            emitFn(*owner);
    }

    int runOnce(const Progress& progress)
    {
        return detail::runExportGuarded([&] { return exportFunction(config, progress); });
    }

    int retryOnSoftwareEncoderIfNeeded(int rc, const Progress& progress)
    {
        const std::vector<std::string>& chain = config.codecPreference;
        const bool softwareOnly = chain.size() == 1 && chain.front() == kSoftwareEncoder;
        if (rc != export_result::kEncoderFail || chain.empty() || softwareOnly || cancel.load())
            return rc;
        spdlog::warn("ExportRunner: export failed with kEncoderFail on the hardware encoder chain; retrying once with "
                     "the software encoder ({})",
            kSoftwareEncoder);
        emitToOwner([](ExportRunner& r) { emit r.retrying(); });
        config.codecPreference = { kSoftwareEncoder };
        const int again = runOnce(progress);
        spdlog::info("ExportRunner: software-encoder retry returned {}", again);
        return again;
    }

    void run()
    {
        const std::string outputPath = config.outputPath;
        spdlog::info("ExportRunner: worker started, output={}", outputPath);
        emitToOwner([](ExportRunner& r) { emit r.started(-1); });
        const Progress progress = [this](int frame, int total, double elapsed) {
            emitToOwner([&](ExportRunner& r) { emit r.progress(frame, total, elapsed); });
            return !cancel.load();
        };
        // The export writes a temporary sibling; the output path is only ever replaced whole.
        ExportOutputTarget target(outputPath);
        if (!outputPath.empty())
            config.outputPath = target.temporaryPath();
        int rc = runOnce(progress);
        rc = retryOnSoftwareEncoderIfNeeded(rc, progress);
        if (rc == export_result::kOk && !outputPath.empty() && !target.commit())
            rc = export_result::kMuxWriteFail;
        const bool success = rc == export_result::kOk;
        spdlog::info("ExportRunner: export returned {} (success={}), output={}", rc, success, outputPath);
        if (!success)
            target.discard(rc);
        config.outputPath = outputPath;
        const QString path = QString::fromUtf8(outputPath.c_str());
        emitToOwner([&](ExportRunner& r) { emit r.finished(success, rc, path); });
        running.store(false);
    }
};

int detail::runExportGuarded(const std::function<int()>& call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        spdlog::error("ExportRunner: export aborted, out of memory ({})", detail::describeMemoryUsage());
        return export_result::kOutOfMemory;
    } catch (const std::exception& e) {
        spdlog::error("ExportRunner: export aborted by exception: {}", e.what());
        return export_result::kEncoderFail;
    } catch (...) {
        spdlog::error("ExportRunner: export aborted by unknown exception");
        return export_result::kEncoderFail;
    }
}

ExportRunner::ExportRunner(ExportConfig config, QObject* parent)
    : ExportRunner(std::move(config), nullptr, parent)
{
}

ExportRunner::ExportRunner(ExportConfig config, ExportFunction exportFunction, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->config = std::move(config);
    m_shared->exportFunction = exportFunction
        ? std::move(exportFunction)
        : ExportFunction([](const ExportConfig& c, const Progress& p) { return ParallelExportCoordinator::run(c, p); });
    m_shared->owner = this;
    std::shared_ptr<Shared> shared = m_shared;
    m_thread = QThread::create([shared] { shared->run(); });
    m_thread->setObjectName(QStringLiteral("ExportRunner"));
    // A thread left running by the destructor deletes itself once it ends (on the owner's thread).
    connect(m_thread.data(), &QThread::finished, m_thread.data(), &QObject::deleteLater);
}

ExportRunner::~ExportRunner()
{
    QThread* thread = m_thread.data();
    if (thread && thread->isRunning()) {
        m_shared->cancel.store(true);
        thread->quit();
        if (!thread->wait(static_cast<unsigned long>(m_destroyWaitMs))) {
            spdlog::warn("ExportRunner: export still running {} ms after cancel; leaving it to finish on its own",
                m_destroyWaitMs);
            std::lock_guard<std::mutex> lock(m_shared->ownerMutex);
            m_shared->owner = nullptr;
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_shared->ownerMutex);
        m_shared->owner = nullptr;
    }
    delete thread;
}

void ExportRunner::start()
{
    if (m_shared->running.exchange(true)) {
        spdlog::warn("ExportRunner::start called twice; ignored");
        return;
    }
    if (!m_thread || m_thread->isFinished()) {
        // A runner serves one export; its thread is gone once that export has finished.
        spdlog::warn("ExportRunner::start called after the export finished; ignored");
        m_shared->running.store(false);
        return;
    }
    m_thread->start(QThread::InheritPriority);
}

void ExportRunner::requestCancel()
{
    m_shared->cancel.exchange(true);
}

bool ExportRunner::isRunning() const
{
    return m_shared->running.load();
}

} // namespace kx

#pragma once

// Runs one export in the background and reports it to the user interface: started, progress, at
// most one software-encoder retry and finished, all emitted on the runner's own worker thread.
// The export writes a temporary sibling of the output path that replaces the output only when it
// succeeded, so a failed or cancelled export never leaves a broken file nor destroys one that
// stood there.
//
// Owner's thread: constructor, start, requestCancel, isRunning, destructor. One runner serves one
// export. The destructor cancels and waits up to 30 s; a worker still running after that is left
// to finish on state it shares with the runner (it no longer emits anything).

#include "export/ExportConfig.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QThread;

namespace kx {

class ExportRunner : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<bool(int currentFrame, int totalFrames, double elapsedSeconds)>;
    // The export itself: settings and progress in, result code out. The default runs the parallel
    // export coordinator (which picks the single-threaded pipeline unless parallel export is on).
    using ExportFunction = std::function<int(const ExportConfig&, const Progress&)>;

    explicit ExportRunner(ExportConfig config, QObject* parent = nullptr);
    ExportRunner(ExportConfig config, ExportFunction exportFunction, QObject* parent = nullptr);
    ~ExportRunner() override;
    ExportRunner(const ExportRunner&) = delete;
    ExportRunner& operator=(const ExportRunner&) = delete;

    void start();
    void requestCancel();
    bool isRunning() const;

    // How long the destructor waits for a running export to stop (30000 ms unless changed).
    void setDestroyWaitMs(int ms) { m_destroyWaitMs = ms; }

    struct Shared;

signals:
    void started(int totalFrames);
    void retrying();
    void progress(int currentFrame, int totalFrames, double elapsedSeconds);
    void finished(bool success, int returnCode, QString outputPath);

private:
    std::shared_ptr<Shared> m_shared;
    QPointer<QThread> m_thread;
    int m_destroyWaitMs = 30000;
};

namespace detail {
// Runs the export call, turning escaping exceptions into result codes: -123 for out of memory,
// -130 for anything else.
int runExportGuarded(const std::function<int()>& call);
} // namespace detail

} // namespace kx

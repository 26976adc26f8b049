#pragma once

// Imports one SRT file on a worker of Qt's global thread pool. The job lives on the thread that
// created it (the GUI thread); both signals are emitted there through queued calls, so receivers
// never run on the worker.

#include "project/model/SubtitleItem.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class SrtImportJob : public QObject {
    Q_OBJECT
public:
    explicit SrtImportJob(const QString& filePath, QObject* parent = nullptr);
    // Cancels and waits up to one second for the worker; a worker still running after that
    // delivers nothing.
    ~SrtImportJob() override;

    // Starts the worker; only the first call has an effect.
    void start();
    // Drops the result: the job then finishes with ok = false and empty lists. Reading and
    // parsing are not interrupted.
    void cancel();

signals:
    void started(const QString& sourceFile);
    void finished(const QString& sourceFile, bool ok, const std::vector<kx::SubtitleItem>& cues,
        const std::vector<std::string>& warnings);

public:
    struct RunState;

private:
    QString m_filePath;
    std::atomic<bool> m_started { false };
    std::atomic<bool> m_pendingCancel { false };
    std::shared_ptr<RunState> m_state;
};

} // namespace kx

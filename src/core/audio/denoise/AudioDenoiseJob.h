#pragma once
// Background noise removal of one source file at one level into the denoise cache.
//
// The job object lives on the GUI thread (construction, start, cancel, destruction and every signal);
// the work runs on Qt's global thread pool. The worker talks to the job only through a shared control
// block: it polls the cancel flag before every chunk and posts the signals as queued calls, so they
// arrive on the job's thread in order. A started job emits `started`, rising `progress` values up to
// 99, then either `progress(100)` + `finished(true)` or `finished(false)` alone.
//
// When a sidecar (.m4a) of the same source and level exists and its length fits the source, the job
// decodes it into the cache instead of running the network; after a network run it writes the sidecar.

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>

namespace kx::core::audio::denoise {

class AudioDenoiseCache;

class AudioDenoiseJob : public QObject {
    Q_OBJECT

public:
    // level: already normalised (denoiseModeFromInt). The cache is copied when the work starts, so the
    // worker never depends on the caller's object. sidecarPath may be empty (no project folder).
    AudioDenoiseJob(std::string sourcePath, int level, const AudioDenoiseCache* cache,
        std::filesystem::path sidecarPath, QObject* parent = nullptr);
    // A started job is cancelled and waited for (up to 1000 ms, then it lets the worker run out alone).
    ~AudioDenoiseJob() override;

    // Begins the work once; later calls do nothing. Without a cache: finished(false) at once.
    void start();
    // Asks the worker to stop at its next chunk; nothing before start.
    void cancel();

    const std::string& sourcePath() const { return m_sourcePath; }
    int level() const { return m_level; }

    struct Control;

signals:
    void started(const QString& sourceFile);
    void progress(const QString& sourceFile, int percent);
    void finished(const QString& sourceFile, bool ok);

private:
    std::string m_sourcePath;
    int m_level = 1;
    const AudioDenoiseCache* m_cache = nullptr;
    std::filesystem::path m_sidecarPath;
    std::shared_ptr<Control> m_control;
    bool m_startCalled = false;
};

} // namespace kx::core::audio::denoise

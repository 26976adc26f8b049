#pragma once
// Runs kx_editor as a child process with a fresh, empty home folder and its own instance folder,
// on the display the tests run on, and reads its log file.
#include "support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace kx::test {

class EditorProcess {
public:
    EditorProcess();
    ~EditorProcess();

    // The environment of the next start (HOME, XDG_RUNTIME_DIR, the software GL and dummy audio
    // drivers and debug logging are set already).
    QProcessEnvironment& env() { return m_env; }
    const std::filesystem::path& home() const { return m_home.path(); }

    // Starts the program; the previous child of this object must have ended.
    void start(const QStringList& arguments = {});
    // Waits for the child to end (generous time-out); returns its exit code, or -1000 when it did
    // not end in time (it is then killed) or crashed.
    int waitForExit(int timeoutMs = 180000);
    // Waits until the log file holds `text` (the log is flushed every 3 s).
    bool waitForLog(const std::string& text, int timeoutMs = 180000);
    void terminate();

    std::string log() const;
    std::vector<std::string> logLines() const;
    int logCount(const std::string& text) const;
    QString output() const { return m_output; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }

    static QString programPath();

private:
    TempDir m_home { "kx-program" };
    QProcessEnvironment m_env;
    std::unique_ptr<QProcess> m_process;
    QString m_output;
};

} // namespace kx::test

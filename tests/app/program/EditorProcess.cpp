#include "EditorProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <filesystem>
#include <sstream>

namespace kx::test {

QString EditorProcess::programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/kx_editor");
}

EditorProcess::EditorProcess()
    : m_env(QProcessEnvironment::systemEnvironment())
{
    const QString home = QString::fromStdString(m_home.path().string());
    std::filesystem::create_directories(m_home.path() / "runtime");
    std::filesystem::permissions(m_home.path() / "runtime", std::filesystem::perms::owner_all);
    m_env.insert(QStringLiteral("HOME"), home);
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    for (const char* v : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "KX_TEST_MAIN_URL",
             "KX_TEST_CLOSE_AFTER_MS", "KX_TEST_TEARDOWN_SLEEP_MS", "KX_SKIP_GL_STARTUP_CHECK" })
        m_env.remove(QString::fromLatin1(v));
    m_env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    m_env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_env.insert(QStringLiteral("KX_SPDLOG_LEVEL"), QStringLiteral("debug"));
}

EditorProcess::~EditorProcess()
{
    terminate();
}

void EditorProcess::start(const QStringList& arguments)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_env);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(programPath(), arguments);
    m_process->waitForStarted(60000);
}

int EditorProcess::waitForExit(int timeoutMs)
{
    if (!m_process)
        return -1000;
    if (!m_process->waitForFinished(timeoutMs)) {
        m_process->kill();
        m_process->waitForFinished(30000);
        m_output += QString::fromLocal8Bit(m_process->readAll());
        return -1000;
    }
    m_output += QString::fromLocal8Bit(m_process->readAll());
    if (m_process->exitStatus() != QProcess::NormalExit)
        return -1000;
    // The exit code as the program returned it (-1 arrives as 255).
    const int code = m_process->exitCode();
    return code > 127 ? code - 256 : code;
}

bool EditorProcess::waitForLog(const std::string& text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (logCount(text) > 0)
            return true;
        if (m_process && m_process->state() == QProcess::NotRunning)
            return logCount(text) > 0;
        QThread::msleep(100);
    }
    return false;
}

void EditorProcess::terminate()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(30000);
    }
}

std::string EditorProcess::log() const
{
    QFile f(QString::fromStdString((m_home.path() / ".local/share/KX/KX/Logs/kx.log").string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

std::vector<std::string> EditorProcess::logLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int EditorProcess::logCount(const std::string& text) const
{
    int n = 0;
    for (const std::string& line : logLines())
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

} // namespace kx::test

#pragma once
// Per-user folders of a benchmark's own (data, cache, config under a temporary root), set before
// the application object exists, and a GUI application when none runs yet. One per program.
#include "support/TempDir.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>

namespace kx::bench {

class BenchUserFolders {
public:
    explicit BenchUserFolders(const QString& applicationName)
    {
        spdlog::set_level(spdlog::level::warn);
        for (const char* dir : { "data", "cache", "config" })
            std::filesystem::create_directories(m_root.path() / dir);
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((m_root.path() / "data").string()));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((m_root.path() / "cache").string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((m_root.path() / "config").string()));
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "kx_bench";
            static char* argv[] = { name, nullptr };
            m_app = std::make_unique<QGuiApplication>(argc, argv);
        }
        QCoreApplication::setOrganizationName(QStringLiteral("KX"));
        QCoreApplication::setApplicationName(applicationName);
    }

private:
    kx::test::TempDir m_root { "kx-bench-user" };
    std::unique_ptr<QGuiApplication> m_app;
};

} // namespace kx::bench

#include "LibraryTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace kx::test {

namespace {

constexpr const char* kVariables[] = { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" };
constexpr const char* kFolders[] = { "data", "cache", "config" };

void pointAt(const std::filesystem::path& root)
{
    for (int i = 0; i < 3; ++i) {
        const std::filesystem::path dir = root / kFolders[i];
        std::filesystem::create_directories(dir);
        qputenv(kVariables[i], QByteArray::fromStdString(dir.string()));
    }
    const QString config = QString::fromStdString((root / "config").string());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

} // namespace

IsolatedUserFolders::IsolatedUserFolders()
    : m_dir("kx-userfolders")
{
    for (const char* name : kVariables)
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    pointAt(m_dir.path());
}

IsolatedUserFolders::~IsolatedUserFolders()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    if (const QByteArray config = qgetenv("XDG_CONFIG_HOME"); !config.isEmpty()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(config));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLocal8Bit(config));
    }
}

std::filesystem::path IsolatedUserFolders::appDataDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString();
}

int runLibraryTests(int argc, char** argv, bool gui)
{
    ::testing::InitGoogleTest(&argc, argv);
    TempDir processRoot("kx-library-tests");
    pointAt(processRoot.path());
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KX"));
    QCoreApplication::setApplicationName(QStringLiteral("KX"));
    QLocale::setDefault(QLocale(QLocale::English));
    const int result = RUN_ALL_TESTS();
    app.reset();
    return result;
}

} // namespace kx::test

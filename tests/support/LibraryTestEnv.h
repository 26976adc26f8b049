#pragma once
// Isolated per-user folders for tests of the libraries and their settings. Qt reads the XDG
// variables on every QStandardPaths call, so each test can get a fresh root; QSettings fixes its
// folder on first use and is pointed there explicitly.
#include "TempDir.h"

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {

class IsolatedUserFolders {
public:
    // A fresh temporary root with "data", "cache" and "config" folders; XDG_DATA_HOME,
    // XDG_CACHE_HOME and XDG_CONFIG_HOME and the user-scope QSettings path point into it until the
    // object goes away (the previous values come back).
    IsolatedUserFolders();
    ~IsolatedUserFolders();
    IsolatedUserFolders(const IsolatedUserFolders&) = delete;
    IsolatedUserFolders& operator=(const IsolatedUserFolders&) = delete;

    const std::filesystem::path& root() const { return m_dir.path(); }
    // QStandardPaths::AppLocalDataLocation under this root.
    std::filesystem::path appDataDir() const;

private:
    TempDir m_dir;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// Program entry for library test suites: points the XDG folders at a temporary root before the
// application object exists, names the application "KX"/"KX" as the program does, makes English
// the default locale, runs every test and removes the root. `gui` makes a QGuiApplication.
int runLibraryTests(int argc, char** argv, bool gui = false);

} // namespace kx::test

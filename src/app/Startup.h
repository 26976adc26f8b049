#pragma once
// The first steps of start-up, shared by the program entry: folders, the file log, crash reports
// of earlier runs, debug options and the interface language. The composition root that will own
// the long-lived objects builds on what these return.
#include <QObject>

#include <filesystem>
#include <memory>

class QQmlEngine;

namespace kx {

class AppPreferences;
class AppSettings;
class DebugOptions;

// Creates the per-user folders (Projects, Logs), opens the file log (a failure is reported on
// stderr and start-up goes on), collects the crash reports of earlier runs and applies the debug
// options of the ".env" file. Call once, after the application object exists and has its names.
void startFoundationServices();

// Fills the tables the drawing code only reads afterwards: the transition shader registry. Call on
// the GUI thread before any render thread exists; calling it again changes nothing.
void startRenderTables();

// Reads the interface language from preferences.json and loads its language pack.
void startTranslation();

// The configuration objects that QML reaches as singletons of the module "KX".
struct ConfigurationObjects {
    std::unique_ptr<AppPreferences> preferences;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<DebugOptions> debugOptions;
    ConfigurationObjects();
    ~ConfigurationObjects();
};

// Registers the configuration objects, PathUtils and RegionHelper with QML and sets the
// root-context property "i18n".
void registerFoundationWithQml(QQmlEngine& engine, ConfigurationObjects& objects);

} // namespace kx

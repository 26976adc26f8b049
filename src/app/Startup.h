#pragma once
// The first steps of start-up, shared by the program entry: folders, the file log, crash reports
// of earlier runs, debug options, the interface language and the render tables.
namespace kx {

// Creates the per-user folders (Projects, Logs) and opens the file log (a failure is reported on
// stderr and start-up goes on). Call once, after the application object exists and has its names.
void startFileLogging();

// Sends the crash reports of earlier runs to the log and the analytics events.
void reportEarlierCrashes();

// startFileLogging, then the crash reports and the debug options of the ".env" file.
void startFoundationServices();

// Fills the tables the drawing code only reads afterwards: the transition shader registry. Call on
// the GUI thread before any render thread exists; calling it again changes nothing.
void startRenderTables();

// Reads the interface language from preferences.json and loads its language pack.
void startTranslation();

} // namespace kx

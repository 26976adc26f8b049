#pragma once
// Self-contained steps of the start-up road, each called once by the program entry on the GUI
// thread; none of them can stop start-up (failures are logged).
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>
#include <vector>

class QMessageLogContext;

namespace kx {

// The 26 UI font files of the program's "fonts" folder, in registration order.
const QStringList& applicationFontFiles();

// The per-script fallback families, in the order they are set.
const std::vector<std::pair<QString, QStringList>>& uiFallbackFamilies();

// Registers every file of applicationFontFiles() found in `fontsDir` as an application font and
// returns the id of "NotoSans-UI-Regular.ttf" (-1 when it did not register). A registered UI font
// becomes the application's default font. The fallback families are applied either way; Qt 6.4
// has no per-script application fallback, so they become substitutions of the UI families.
int registerApplicationFonts(const QString& fontsDir);

// The display font "BebasNeueBold.otf" of the built-in "DefaultText" assets.
void registerDisplayFont();

// Registers the "kx" URL scheme for this user and this program path (compare-before-write).
void registerKxUrlProtocol();

// Qt's message handler: every record becomes "[Qt] <text>" in the program's log at the level of
// the routing table (informative OpenGL platform messages promoted to info, image and resource
// noise demoted to debug).
void routeQtLogsToSpdlog(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The log level routeQtLogsToSpdlog writes a message at; -1 when it is not logged (spdlog levels).
int qtMessageLogLevel(QtMsgType type, const char* category, const QString& message);

// Creates an offscreen OpenGL context once and logs what the driver offers ("[GL] startup check").
void logStartupGlProbe();

} // namespace kx

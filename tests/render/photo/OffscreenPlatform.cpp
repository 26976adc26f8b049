// Picture decoding and SVG painting need a QGuiApplication but no display: Qt's offscreen platform
// is chosen before the application object is created, so the program never connects to X.
#include <QByteArray>
#include <QtGlobal>

namespace {

const bool kOffscreenPlatform = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

} // namespace

// KxSetup entry. The install, update and remove flows arrive with the installer programs;
// until then the program only identifies itself.
#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KxSetup"));
    if (app.arguments().contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << "KxSetup 0.1.0\n";
        return 0;
    }
    QTextStream(stderr) << "KxSetup: no installer package was given\n";
    return 2;
}

// Qt Quick Test runner for tests/qml/tst_*.qml, with the KX module linked in.
#include "ui/preview/item/PreviewFboItem.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(KXPlugin)

class Setup : public QObject {
    Q_OBJECT
public:
    Setup() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

public slots:
    // The C++ types the program registers at start-up; no view model (no session) here.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        kx::registerPreviewQmlTypes();
        engine->rootContext()->setContextProperty(QStringLiteral("previewVm"), nullptr);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(kx_qml, Setup)

#include "QmlTestMain.moc"

// Qt Quick Test runner for tests/qml/tst_*.qml, with the KX module linked in.
#include "GoldenImages.h"
#include "MediaQmlFixture.h"
#include "QmlDoubles.h"
#include "TextPanelQmlFixture.h"
#include "TimelineQmlFixture.h"
#include "app/TimelineQml.h"
#include "ui/editor/resource/LibraryQmlTypes.h"
#include "ui/preview/item/PreviewFboItem.h"
#include "ui/theme/UiFonts.h"
#include "utils/i18n/I18nManager.h"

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
    void applicationAvailable()
    {
        // The English pack of the source tree; the UI font names map onto installed fonts.
        kx::I18nManager::instance().initialize(
            QStringLiteral("en"), QStringLiteral(KX_SOURCE_DIR "/resources/lang"), { QStringLiteral("en") });
        kx::installUiFontSubstitutions();
        kx::registerTimelineQmlTypes();
        m_timeline = std::make_unique<kx::test::TimelineQmlFixture>();
        m_text = std::make_unique<kx::test::TextPanelQmlFixture>();
    }

    // The session's threads end before the application does.
    void cleanupTestCase()
    {
        m_text.reset();
        m_media.reset();
        m_timeline.reset();
    }

    // The C++ types the program registers at start-up; doubles stand for the session.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        kx::registerPreviewQmlTypes();
        kx::registerLibraryQmlTypes();
        qmlRegisterSingletonInstance("KX", 1, 0, "EditorSession", &m_session);
        engine->rootContext()->setContextProperty(QStringLiteral("previewVm"), nullptr);
        engine->rootContext()->setContextProperty(QStringLiteral("i18n"), &kx::I18nManager::instance());
        engine->rootContext()->setContextProperty(QStringLiteral("golden"), &m_golden);
        engine->rootContext()->setContextProperty(QStringLiteral("mediaFixture"), &m_media);
        engine->rootContext()->setContextProperty(
            QStringLiteral("timelineVM"), m_timeline ? m_timeline->viewModel() : nullptr);
        engine->rootContext()->setContextProperty(QStringLiteral("textFixture"), m_text.get());
    }

private:
    kx::test::SessionDouble m_session;
    std::unique_ptr<kx::test::TimelineQmlFixture> m_timeline;
    std::unique_ptr<kx::test::TextPanelQmlFixture> m_text;
    kx::test::MediaQmlFixture m_media;
    kx::test::GoldenImages m_golden { QStringLiteral(KX_SOURCE_DIR "/tests/qml/golden") };
};

QUICK_TEST_MAIN_WITH_SETUP(kx_qml, Setup)

#include "QmlTestMain.moc"

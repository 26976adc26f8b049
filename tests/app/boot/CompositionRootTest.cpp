// The composition root booted once in this program with a small window component that declares
// the required properties: build order, what QML reaches, the audio output and the teardown order.
#include "app/root/CompositionRoot.h"
#include "session/EditorSession.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/preview/viewmodel/PreviewViewModel.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

const char* kMainQml = R"(import QtQuick
import KX 1.0
Window {
    width: 320; height: 200; visible: true
    required property var shellVM
    required property var editorVM
    required property var previewVM
    required property var timelineVM
    required property var clipListModel
    required property var musicListModel
    required property var photoListModel
    required property var resourceVM
    required property var toolbarVM
    required property var controlBarVM
    required property var inspectorVM
    required property var fadePanelVM
    required property var recordPanelVM
    required property var elementColorPanelVM
    required property var transitionPanelVM
    required property var trimPanelVM
    required property var replaceTrimVM
    required property var fxPanelVM
    required property var zoomPanelVM
    required property var cutoutPanelVM
    required property var asyncTaskListModel
    required property var cropVM
    required property var homeVM
    required property var accountVM
    required property var autoCaptionVM
    required property var appPreferences
    property bool singletonsReached: AppSettings !== null && EditorSession !== null && DebugOptions !== null
    property bool chromeReached: typeof WindowChrome.fitToWorkArea === "function"
    property var language: i18n
    property url appFolder: appDirUrl
    property alias thumb: thumbImage
    Image { id: thumbImage; asynchronous: false; source: "image://kxphotothumb/" + encodeURIComponent(fixturePhoto) }
}
)";

class CompositionRootTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
            qputenv("SDL_AUDIODRIVER", "dummy");
        dir = new kx::test::TempDir("kx-root");
        kx::test::writeFile(*dir / "Main.qml", kMainQml);
        QImage photo(1200, 900, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        photo.save(QString::fromStdString((*dir / "photo 1.png").string()));

        kx::CompositionRoot::Options options;
        options.mainUrl = QUrl::fromLocalFile(QString::fromStdString((*dir / "Main.qml").string()));
        root = new kx::CompositionRoot(options, nullptr);
        engine = new QQmlApplicationEngine;
        engine->rootContext()->setContextProperty(
            QStringLiteral("fixturePhoto"), QString::fromStdString((*dir / "photo 1.png").string()));
        log = new kx::test::LogCapture;
        rc = root->boot(*engine);
    }
    static void TearDownTestSuite()
    {
        delete engine;
        delete root;
        delete log;
        delete dir;
    }
    static QObject* window() { return engine->rootObjects().isEmpty() ? nullptr : engine->rootObjects().first(); }

    static inline kx::test::TempDir* dir = nullptr;
    static inline kx::CompositionRoot* root = nullptr;
    static inline QQmlApplicationEngine* engine = nullptr;
    static inline kx::test::LogCapture* log = nullptr;
    static inline int rc = -2;
};

TEST_F(CompositionRootTest, BuildsTheExistingMembersInTheTableOrder)
{
    ASSERT_EQ(rc, 0);
    const QStringList expected { "stage:types", "stage:i18n", "stage:shaders", "stage:foundation",
        "member:AppPreferences", "member:AppSettings", "member:DebugOptions", "stage:session", "member:EditorSession",
        "stage:ai", "stage:audio", "stage:viewModels", "member:PreviewViewModel", "member:TimelineViewModel", "member:ClipListModel",
        "member:MusicListModel", "member:PhotoListModel", "member:AudioFilePlayer", "member:ResourceViewModel",
        "member:ElementsPanelViewModel", "stage:singletons", "stage:providers", "stage:context", "stage:initialProperties",
        "stage:load", "stage:postLoad" };
    EXPECT_EQ(root->bootTrace(), expected);
    EXPECT_EQ(log->count("[boot] viewModels begin"), 1);
    EXPECT_EQ(log->count("[startup] boot: ViewModels ready at +"), 1);
}

TEST_F(CompositionRootTest, QmlReachesSingletonsProvidersAndProperties)
{
    ASSERT_EQ(rc, 0);
    QObject* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->property("singletonsReached").toBool());
    EXPECT_TRUE(w->property("chromeReached").toBool());
    EXPECT_NE(w->property("language").value<QObject*>(), nullptr);
    EXPECT_TRUE(w->property("appFolder").toUrl().isLocalFile());
    EXPECT_EQ(w->property("previewVM").value<QObject*>(), static_cast<QObject*>(root->previewViewModel()));
    EXPECT_NE(w->property("clipListModel").value<QObject*>(), nullptr);
    EXPECT_NE(w->property("appPreferences").value<QObject*>(), nullptr);
    EXPECT_EQ(w->property("homeVM").value<QObject*>(), nullptr); // slot of a later subsystem
    QObject* resources = w->property("resourceVM").value<QObject*>();
    ASSERT_NE(resources, nullptr);
    EXPECT_NE(resources->property("audioVM").value<QObject*>(), nullptr);
    EXPECT_NE(resources->property("mediaVM").value<QObject*>(), nullptr);
    EXPECT_EQ(kx::CompositionRoot::initialPropertyNames().size(), 26);
    for (const char* id : { "kxphotothumb", "kxwave", "kxatlashero" })
        EXPECT_NE(engine->imageProvider(QString::fromLatin1(id)), nullptr) << id;
    auto* thumb = w->property("thumb").value<QObject*>();
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->property("status").toInt(), 1); // Image.Ready
    EXPECT_EQ(thumb->property("implicitWidth").toInt(), 256);
    EXPECT_EQ(thumb->property("implicitHeight").toInt(), 192);
}

TEST_F(CompositionRootTest, AudioOutputOpensOnceAndPlaybackShutdownPausesTheMixer)
{
    ASSERT_EQ(rc, 0);
    kx::test::LogCapture capture;
    root->openAudioOutput();
    root->openAudioOutput();
    EXPECT_LE(capture.count("AudioMixer: SDL device opened"), 1);
    EXPECT_LE(capture.count("openOutputDevice failed") + capture.count("AudioMixer: SDL device opened"), 1);
    root->shutdownPlayback();
    EXPECT_EQ(capture.count("[shutdownPlayback] enter"), 1);
    EXPECT_EQ(capture.count("[shutdownPlayback] session was playing"), 0);
    EXPECT_EQ(capture.count("[shutdownPlayback] done"), 1);
    root->setBackgroundActivityPaused(true);
    root->setBackgroundActivityPaused(false);
    EXPECT_EQ(root->homeViewModel(), nullptr);
    EXPECT_EQ(root->importViewModel(), nullptr);
}

// Last: takes the graph down.
TEST_F(CompositionRootTest, ZTeardownDetachesTheMixerBeforeTheSessionDies)
{
    ASSERT_EQ(rc, 0);
    kx::test::LogCapture capture;
    bool mixerDownWhenSessionDied = false;
    bool sessionDied = false;
    QObject::connect(root->session(), &QObject::destroyed, [&] {
        sessionDied = true;
        mixerDownWhenSessionDied = capture.count("[~CompositionRoot] mixer torn down, dtor done") == 1;
    });
    delete engine;
    engine = nullptr;
    delete root;
    root = nullptr;
    EXPECT_TRUE(sessionDied);
    EXPECT_TRUE(mixerDownWhenSessionDied);
    EXPECT_EQ(capture.count("[~CompositionRoot] enter"), 1);
}

TEST(CompositionRootUnbooted, DestroysWithoutMembers)
{
    kx::test::LogCapture capture;
    auto root = std::make_unique<kx::CompositionRoot>();
    root->shutdownPlayback(); // no session: only the mixer
    root->setBackgroundActivityPaused(true);
    root.reset();
    EXPECT_EQ(capture.count("[shutdownPlayback] enter"), 1);
    EXPECT_EQ(capture.count("[~CompositionRoot] mixer torn down, dtor done"), 1);
}

} // namespace

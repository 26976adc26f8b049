// QML reads the session singleton: its properties, its controllers, the RecordState enumeration
// and its invokable methods.
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/SessionTransitionQueries.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <memory>

namespace kx::test {
namespace {

const char* const kProbe = R"(
import QtQml
import KX 1.0

QtObject {
    property bool hasProject: EditorSession.hasProject
    property real durationMs: EditorSession.durationMs
    property size canvas: EditorSession.projectCanvasSize
    property bool canUndo: EditorSession.canUndo
    property string selected: EditorSession.selectedClipId
    property int recordState: EditorSession.recordState
    property int recording: EditorSession.Recording
    property int generating: EditorSession.Generating
    property bool controllersPresent: EditorSession.playback !== null && EditorSession.clipEdit !== null
        && EditorSession.effects !== null && EditorSession.keyframes !== null && EditorSession.drag !== null
        && EditorSession.importer !== null && EditorSession.recordVoice !== null && EditorSession.proxy !== null
    property bool importBusy: EditorSession.importProgress.busy
    property bool exporterAbsent: EditorSession.exporter === null
    property real topology: EditorSession.sliceTopologyRevision
    property string projectDir: EditorSession.projectDirPath
    property bool embeddedMuted: EditorSession.mainVideoEmbeddedAudioMuted
    function pick(id) {
        EditorSession.setSelectedClipIdFromUserClick(id)
        return EditorSession.selectedClipId + "|" + EditorSession.kindOfClip(id)
    }
}
)";

TEST(SessionQmlSurface, QmlReadsPropertiesControllersAndRecordState)
{
    TempDir dir("kx-session-qml");
    auto session = std::make_unique<EditorSession>(nullptr);
    ASSERT_TRUE(createOpenProject(*session->project(), dir.path(), 1280, 720));
    ProjectBuilder(*session->project()).main({ 3 * kSecond }).text("t", 0, kSecond).apply();
    session->rebuildUuidIndex();
    EditorSession::registerQmlSingleton(session.get());

    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kProbe, QUrl::fromLocalFile(QString::fromStdString((dir.path() / "Probe.qml").string())));
        std::unique_ptr<QObject> probe(component.create());
        ASSERT_NE(probe, nullptr) << component.status() << " " << component.errorString().toStdString();

        EXPECT_TRUE(probe->property("hasProject").toBool());
        EXPECT_EQ(probe->property("durationMs").toLongLong(), 3000);
        EXPECT_EQ(probe->property("canvas").toSizeF(), QSizeF(1280, 720));
        EXPECT_FALSE(probe->property("canUndo").toBool());
        EXPECT_EQ(probe->property("recordState").toInt(), static_cast<int>(EditorSession::Idle));
        EXPECT_EQ(probe->property("recording").toInt(), 2);
        EXPECT_EQ(probe->property("generating").toInt(), 3);
        EXPECT_TRUE(probe->property("controllersPresent").toBool());
        EXPECT_FALSE(probe->property("importBusy").toBool());
        EXPECT_TRUE(probe->property("exporterAbsent").toBool());

        EXPECT_EQ(probe->property("projectDir").toString(), session->projectDirPath());
        EXPECT_FALSE(probe->property("projectDir").toString().isEmpty());
        session->bumpSliceTopologyRevision();
        EXPECT_EQ(probe->property("topology").toLongLong(), 1);
        session->setMainVideoEmbeddedAudioMuted(true);
        EXPECT_TRUE(probe->property("embeddedMuted").toBool());

        QVariant picked;
        ASSERT_TRUE(QMetaObject::invokeMethod(
            probe.get(), "pick", Q_RETURN_ARG(QVariant, picked), Q_ARG(QVariant, QStringLiteral("t"))));
        EXPECT_EQ(picked.toString(), QStringLiteral("t|4"));
        // The binding follows the notification.
        EXPECT_EQ(probe->property("selected").toString(), QStringLiteral("t"));
        session->setSelectedClipId(QStringLiteral("m0"));
        EXPECT_EQ(probe->property("selected").toString(), QStringLiteral("m0"));
    }
    // QML never owned the session: it is still alive after the engine is gone.
    EXPECT_TRUE(session->hasProject());
}

const char* const kOperationsProbe = R"(
import QtQml
import KX 1.0

QtObject {
    property string title: EditorSession.projectTitle
    property int frameType: EditorSession.projectFrameType
    property size canvas: EditorSession.projectCanvasSize
    property size originalCanvas: EditorSession.originalProjectCanvasSize
    property bool subTrackExtension: EditorSession.subTrackExtensionEnabled
    property bool hasProject: EditorSession.hasProject
    function rename(name) { EditorSession.setProjectTitle(name); return title }
    function addAudio() { return EditorSession.addAudioTrack() }
    function portrait() { return EditorSession.setProjectCanvasSize(1080, 1920) }
    function slots() { return EditorSession.transitionSlotCount() + "|" + EditorSession.headTransitionType() }
    function recoveryIsList() { return Array.isArray(EditorSession.unfinishedSessions()) }
    function close() { EditorSession.closeProject(); return hasProject }
}
)";

// The operations of the lifecycle, tracks, canvas and transition code are reached through the
// session singleton itself, and the bindings follow their notifications.
TEST(SessionQmlSurface, QmlCallsTheLifecycleTrackCanvasAndTransitionOperations)
{
    TempDir dir("kx-session-qml-ops");
    TempDir cache("kx-session-qml-ops-cache");
    qputenv("XDG_CACHE_HOME", QString::fromStdString(cache.path().string()).toUtf8());
    auto session = std::make_unique<EditorSession>(nullptr);
    ASSERT_TRUE(createOpenProject(*session->project(), dir.path(), 1280, 720));
    ProjectBuilder(*session->project()).main({ kSecond, 2 * kSecond }).apply();
    session->rebuildUuidIndex();
    EditorSession::registerQmlSingleton(session.get());

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kOperationsProbe, QUrl::fromLocalFile(QString::fromStdString((dir.path() / "Ops.qml").string())));
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_NE(probe, nullptr) << component.errorString().toStdString();
    auto call = [&](const char* fn, const QVariant& arg = {}) {
        QVariant out;
        const bool ok = arg.isValid()
            ? QMetaObject::invokeMethod(probe.get(), fn, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, arg))
            : QMetaObject::invokeMethod(probe.get(), fn, Q_RETURN_ARG(QVariant, out));
        EXPECT_TRUE(ok) << fn;
        return out;
    };

    EXPECT_TRUE(probe->property("subTrackExtension").toBool());
    EXPECT_EQ(call("rename", QStringLiteral("  Holiday ")).toString(), QStringLiteral("Holiday"));
    EXPECT_EQ(session->projectTitle(), QStringLiteral("Holiday"));

    const std::size_t audioBefore = session->audioTracks().size();
    EXPECT_FALSE(call("addAudio").toString().isEmpty());
    EXPECT_EQ(session->audioTracks().size(), audioBefore + 1);

    ASSERT_TRUE(call("portrait").toBool());
    EXPECT_EQ(probe->property("canvas").toSizeF(), QSizeF(1080, 1920));
    EXPECT_EQ(probe->property("frameType").toInt(), 2004);
    EXPECT_EQ(session->undoDescription(), "Set canvas size");

    EXPECT_EQ(call("slots").toString(),
        QStringLiteral("%1|%2").arg(transitionSlotCount(*session)).arg(headTransitionType(*session)));
    EXPECT_TRUE(call("recoveryIsList").toBool());

    EXPECT_FALSE(call("close").toBool());
    EXPECT_FALSE(session->hasProject());
    EXPECT_TRUE(probe->property("title").toString().isEmpty());
    EXPECT_EQ(probe->property("frameType").toInt(), 2000);
    EXPECT_FALSE(probe->property("originalCanvas").toSizeF().isValid());
}

} // namespace
} // namespace kx::test

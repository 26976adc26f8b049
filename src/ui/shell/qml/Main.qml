import QtQuick
import QtQuick.Controls
import KX

// The main window until the editor's shell replaces it: the composition root hands it every view
// model as a required property (those of subsystems not built yet arrive as null).
ApplicationWindow {
    id: root
    objectName: "mainWindow"
    title: "KX Editor"
    width: 1280
    height: 800
    visible: true
    color: Theme.bgPrimary
    font.family: Theme.fontFamily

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

    // The screen's device pixel ratio for the dense timeline delegates (1.0 while not positive).
    Binding {
        target: Theme
        property: "dpr"
        value: root.Screen.devicePixelRatio > 0 ? root.Screen.devicePixelRatio : 1.0
    }

    Label {
        id: titleLabel
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 24
        text: "KX Editor"
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 28
    }

    // The editor's preview area: the composed frame of the open project at the playhead.
    PreviewFboItem {
        id: preview
        objectName: "editorPreview"
        // Beside it, the room the inspector will take.
        anchors.left: resourcePanel.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: tracks.top
        anchors.leftMargin: 16
        anchors.rightMargin: 320
        anchors.topMargin: 80
        anchors.bottomMargin: 16
        vm: root.previewVM
        freezeDuringForeignPreview: true
        onWidthChanged: if (vm) vm.previewItemSize = Qt.size(width, height)
        onHeightChanged: if (vm) vm.previewItemSize = Qt.size(width, height)
    }

    // The Text tab of the library panel, in the room beside the preview until the panel frame lands
    // (the shared side-navigation width stays at its default here).
    TextPanel {
        objectName: "textPanel"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: tracks.top
        anchors.topMargin: 80
        anchors.bottomMargin: 16
        width: 304
        vm: typeof textVM !== "undefined" ? textVM : null
        sideNavWidth: 132
    }

    // The library panel's place until its frame lands: the Media tab over the program's media view
    // model (null when the composition root hands none over).
    Item {
        id: resourcePanel
        objectName: "resourcePanel"
        property real sideNavWidth: 132
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: tracks.top
        anchors.leftMargin: 16
        anchors.topMargin: 80
        anchors.bottomMargin: 16
        width: 480
        MediaPanel {
            anchors.fill: parent
            vm: typeof mediaVM !== "undefined" ? mediaVM : null
            sideNavWidth: resourcePanel.sideNavWidth
            onSideNavWidthDragRequested: function(deltaPx) {
                resourcePanel.sideNavWidth = Math.max(124, Math.min(160, resourcePanel.sideNavWidth + deltaPx))
            }
        }
    }

    // One row per timeline track (none until the timeline view model exists).
    Column {
        id: tracks
        objectName: "trackRows"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 2
        Repeater {
            model: root.timelineVM && root.timelineVM.tracks ? root.timelineVM.tracks : 0
            delegate: Rectangle {
                width: tracks.width
                height: 24
                color: Theme.bgPanel
            }
        }
    }

    // Follows the session's import progress tracker: shown while a batch of media imports runs.
    MediaImportProgressDialog {}
}

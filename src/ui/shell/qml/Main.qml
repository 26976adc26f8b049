import QtQuick
import QtQuick.Controls
import KX

ApplicationWindow {
    id: root
    objectName: "mainWindow"
    title: "KX Editor"
    width: 1280
    height: 800
    visible: true
    color: Theme.bgPrimary
    font.family: Theme.fontFamily

    // The screen's device pixel ratio for the dense timeline delegates (1.0 while not positive).
    Binding {
        target: Theme
        property: "dpr"
        value: root.Screen.devicePixelRatio > 0 ? root.Screen.devicePixelRatio : 1.0
    }

    // The timeline's list models of the main track and the first audio track (composition root).
    required property var clipListModel
    required property var photoListModel
    required property var musicListModel
    // The timeline's view model (composition root).
    required property var timelineVM

    // The editor's preview area: the composed frame of the open project at the playhead.
    PreviewFboItem {
        id: preview
        objectName: "editorPreview"
        anchors.fill: parent
        anchors.margins: 16
        vm: previewVm
        freezeDuringForeignPreview: true
        onWidthChanged: if (vm) vm.previewItemSize = Qt.size(width, height)
        onHeightChanged: if (vm) vm.previewItemSize = Qt.size(width, height)
    }

    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 24
        text: "KX Editor"
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 28
    }

    // Follows the session's import progress tracker: shown while a batch of media imports runs.
    MediaImportProgressDialog {}
}

import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root
    objectName: "mainWindow"
    title: "KX Editor"
    width: 1280
    height: 800
    visible: true
    color: "#1e1f22"

    // The timeline's list models of the main track and the first audio track (composition root).
    required property var clipListModel
    required property var photoListModel
    required property var musicListModel

    Label {
        anchors.centerIn: parent
        text: "KX Editor"
        color: "#e6e6e6"
        font.pixelSize: 28
    }
}

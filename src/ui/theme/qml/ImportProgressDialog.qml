import QtQuick
import QtQuick.Controls

// "Importing..." card that blocks the window while its owner's background import runs.
// Visibility follows `busy` alone; the user cannot dismiss it.
Popup {
    id: dialog
    objectName: "importProgressDialog"

    required property bool busy

    parent: Overlay.overlay
    anchors.centerIn: parent
    visible: busy
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.NoAutoClose
    leftPadding: 32
    rightPadding: 32
    topPadding: 24
    bottomPadding: 24

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    background: KxCardBackground {}

    contentItem: Column {
        spacing: 16

        LoadingSpinner {
            objectName: "spinner"
            anchors.horizontalCenter: parent.horizontalCenter
            running: dialog.busy
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: i18n.tr("message.importing")
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            renderType: Text.QtRendering
        }
    }
}

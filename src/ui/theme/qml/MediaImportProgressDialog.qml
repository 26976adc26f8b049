import QtQuick
import QtQuick.Controls
import KX

// Progress of the session's media import batch, with Cancel. It follows the session's import
// progress tracker and is shown while a batch runs (a one-file batch only after the show delay);
// the user cannot close it without cancelling the batch.
Popup {
    id: dialog
    objectName: "mediaImportProgressDialog"

    readonly property QtObject _tracker: EditorSession.importProgress
    readonly property bool _active: _tracker ? _tracker.active : false
    readonly property int _total: _tracker ? _tracker.totalCount : 0
    readonly property int _done: _tracker ? _tracker.doneCount : 0
    readonly property real _fraction: _tracker ? _tracker.fraction : 0
    property bool _pastShowDelay: false
    property bool _suppressFillBehavior: true
    property int showDelay: 200

    function _cancel() {
        if (_tracker)
            _tracker.cancel()
    }

    function _snap(v) {
        return Theme.snapToPixels(v, Screen.devicePixelRatio)
    }

    on_ActiveChanged: {
        if (_active) {
            // Read the tracker itself: on its changed() signal the _total binding may not have
            // been re-evaluated yet when this handler runs.
            const total = _tracker ? _tracker.totalCount : 0
            if (total > 1) {
                showDelayTimer.stop()
                _pastShowDelay = true
            } else {
                _pastShowDelay = false
                showDelayTimer.restart()
            }
            _suppressFillBehavior = true
            Qt.callLater(function() { dialog._suppressFillBehavior = false })
        } else {
            showDelayTimer.stop()
            _pastShowDelay = false
        }
    }

    Timer {
        id: showDelayTimer
        interval: dialog.showDelay
        repeat: false
        onTriggered: dialog._pastShowDelay = true
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    visible: _active && _pastShowDelay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 360
    padding: 0

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    background: KxCardBackground {}

    contentItem: Column {
        padding: 20
        spacing: 16

        Item {
            width: 320
            height: 20

            Text {
                anchors.centerIn: parent
                text: i18n.tr("message.imported_media")
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: true
                renderType: Text.QtRendering
            }

            Image {
                objectName: "closeIcon"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: Theme.iconBase + "editor/dialog/close.svg"
                sourceSize: Qt.size(32, 32)
                fillMode: Image.PreserveAspectFit
                smooth: true

                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog._cancel()
                }
            }
        }

        Text {
            objectName: "countLine"
            width: 320
            horizontalAlignment: Text.AlignLeft
            text: i18n.tr("message.importing_materials").arg(dialog._done).arg(dialog._total)
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            renderType: Text.QtRendering
        }

        Rectangle {
            id: track
            objectName: "progressTrack"
            width: 320
            height: 4
            color: "#2A2D33"
            radius: dialog._snap(2)

            Rectangle {
                objectName: "progressFill"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                color: Theme.accent
                radius: dialog._snap(2)
                width: Math.min(Math.max(track.width * dialog._fraction, 0), track.width)

                Behavior on width {
                    enabled: !dialog._suppressFillBehavior
                    NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
                }
            }
        }

        Item {
            width: 320
            height: 28

            KxDialogButton {
                objectName: "cancelButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                border.width: 1
                border.color: Theme.textSecondary
                text: i18n.tr("button.cancel")
                onClicked: dialog._cancel()
            }
        }
    }
}

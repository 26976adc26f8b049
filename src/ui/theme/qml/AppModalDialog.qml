import QtQuick

// Shared chrome of the centred modal dialogs: a scrim over the frame, a card with a close control.
// Users put their body into `cardContent`, bind `cardHeight` and drive `visible` themselves.
Item {
    id: frame
    objectName: "appModalDialog"
    visible: false

    property alias cardContent: contentHost.children
    property int cardWidth: 414
    property int cardHeight: 0
    property bool closeOnScrimClick: true
    property bool showCloseButton: true

    signal closed()

    // Hides the dialog, then reports the dismissal.
    function close() {
        frame.visible = false
        frame.closed()
    }

    Rectangle {
        id: scrim
        objectName: "scrim"
        anchors.fill: parent
        color: Theme.dialogScrim

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            cursorShape: Qt.ArrowCursor
            onClicked: if (frame.closeOnScrimClick) frame.close()
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Rectangle {
        id: card
        objectName: "card"
        anchors.centerIn: parent
        width: frame.cardWidth
        height: frame.cardHeight
        radius: 20
        color: Theme.dialogPopupBg

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            cursorShape: Qt.ArrowCursor
            onWheel: (wheel) => wheel.accepted = true
        }

        Item {
            id: contentHost
            anchors.fill: parent
        }

        Item {
            id: closeControl
            objectName: "closeButton"
            z: 1
            width: 20
            height: 20
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 24
            anchors.rightMargin: 24
            visible: frame.showCloseButton

            Image {
                anchors.fill: parent
                source: Theme.iconBase + "editor/dialog/close.svg"
                sourceSize: Qt.size(40, 40)
                fillMode: Image.PreserveAspectFit
                smooth: true
            }

            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: frame.close()
            }
        }
    }
}

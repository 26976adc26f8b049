import QtQuick
import QtQuick.Controls

// The standard message box: title, optional styled message and check row, OK with an optional
// Cancel (normal mode), or a warning icon and one "Got it" button (warning mode).
// The result signals come before the close; Esc and an outside press close without a result.
KxPopup {
    id: dialog
    objectName: "alertDialog"

    property string titleText: ""
    property alias n: dialog.titleText
    property string messageText: ""
    property string okText: i18n.tr("button.ok")
    property string cancelText: ""
    property color bgColor: warningMode ? "#26282D" : Theme.bgPanel
    property bool warningMode: false
    property bool showCheckbox: false
    property string checkboxText: ""
    property bool checkboxChecked: false

    signal accepted()
    signal cancelled()
    signal linkActivated(string link)

    parent: Overlay.overlay
    anchors.centerIn: parent
    focus: true
    padding: 0
    width: warningMode ? 406 : 420
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: if (showCheckbox) checkboxChecked = false

    function _accept() {
        dialog.accepted()
        dialog.close()
    }

    function _cancel() {
        dialog.cancelled()
        dialog.close()
    }

    // Whole device pixels at the ratio of the screen that shows the dialog.
    function _snap(v) {
        const ratio = Screen.devicePixelRatio
        return Theme.snapToPixels(v, ratio)
    }

    background: Rectangle {
        objectName: "alertCard"
        color: dialog.bgColor
        radius: dialog.warningMode ? 10 : Theme.radiusMd
        border.width: 1
        border.color: Theme.textOverlayBg
    }

    contentItem: Column {
        id: content
        width: dialog.width
        spacing: 0

        Column {
            id: warningBlock
            visible: dialog.warningMode
            width: parent.width
            topPadding: 24
            bottomPadding: 24
            leftPadding: 20
            rightPadding: 20
            spacing: 12

            Image {
                objectName: "warningIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 64
                source: Theme.iconBase + "editor/dialog/alert.svg"
                sourceSize: Qt.size(128, 128)
                fillMode: Image.PreserveAspectFit
                smooth: true
            }

            Text {
                objectName: "warningBody"
                width: dialog.width - 40
                text: dialog.titleText
                textFormat: Text.StyledText
                color: "#858A95"
                linkColor: "#006FFF"
                font.family: Theme.fontFamily
                font.pixelSize: 16
                lineHeight: 1.5
                wrapMode: Text.WordWrap
                renderType: Text.QtRendering
                onLinkActivated: (link) => dialog.linkActivated(link)

                HoverHandler {
                    cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }

        Column {
            id: normalBlock
            visible: !dialog.warningMode
            width: parent.width
            topPadding: 20
            leftPadding: 20
            rightPadding: 20
            bottomPadding: 0
            spacing: 12

            Text {
                objectName: "title"
                width: dialog.width - 40
                text: dialog.titleText
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: true
                lineHeight: 1.3
                wrapMode: Text.WordWrap
                renderType: Text.QtRendering
            }

            Text {
                objectName: "message"
                visible: dialog.messageText !== ""
                width: dialog.width - 40
                text: dialog.messageText
                textFormat: Text.StyledText
                color: Theme.textSecondary
                linkColor: "#006FFF"
                font.family: Theme.fontFamily
                font.pixelSize: 12
                lineHeight: 1.4
                wrapMode: Text.WordWrap
                renderType: Text.QtRendering
                onLinkActivated: (link) => dialog.linkActivated(link)

                HoverHandler {
                    cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }

        Item {
            id: checkRow
            objectName: "checkRow"
            visible: dialog.showCheckbox
            width: parent.width
            height: 30

            Rectangle {
                id: checkCircle
                objectName: "checkCircle"
                x: 20
                y: 12
                width: 14
                height: 14
                radius: 7
                color: dialog.checkboxChecked ? Theme.accent : "transparent"
                border.color: Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b, 0.3)
                border.width: dialog._snap(1)

                Image {
                    anchors.centerIn: parent
                    visible: dialog.checkboxChecked
                    width: 10
                    height: 10
                    source: Theme.iconBase + "editor/transportbar/check.svg"
                    sourceSize: Qt.size(20, 20)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
            }

            Text {
                id: checkLabel
                x: checkCircle.x + checkCircle.width + 6
                anchors.verticalCenter: checkCircle.verticalCenter
                text: dialog.checkboxText
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                renderType: Text.QtRendering
            }

            MouseArea {
                objectName: "checkArea"
                x: checkCircle.x
                width: checkLabel.x + checkLabel.width - checkCircle.x
                height: Math.max(checkCircle.height, checkLabel.height)
                anchors.verticalCenter: checkCircle.verticalCenter
                cursorShape: Qt.PointingHandCursor
                onClicked: dialog.checkboxChecked = !dialog.checkboxChecked
            }
        }

        Item { width: 1; height: 12 }

        Item {
            visible: dialog.warningMode
            width: parent.width
            height: 46

            KxDialogButton {
                objectName: "gotItButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: dialog.width - 40
                height: 46
                radius: 8
                primary: true
                fontPixelSize: 16
                text: i18n.tr("button.got_it")
                onClicked: dialog._accept()
            }
        }

        Item {
            visible: !dialog.warningMode
            width: parent.width
            height: 28

            KxDialogButton {
                id: okButton
                objectName: "okButton"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                primary: true
                text: dialog.okText
                onClicked: dialog._accept()
            }

            KxDialogButton {
                objectName: "cancelButton"
                visible: dialog.cancelText !== ""
                anchors.right: okButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.cancelText
                onClicked: dialog._cancel()
            }
        }

        Item { width: 1; height: 20 }
    }
}

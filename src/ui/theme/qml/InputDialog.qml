import QtQuick
import QtQuick.Controls

// Asks for one line of text. The caller supplies every text, binds `acceptEnabled` to its own
// validation and receives the confirmed text, unchanged, through accepted(text) before the close.
KxPopup {
    id: dialog
    objectName: "inputDialog"

    property string titleText: ""
    property string placeholderText: ""
    property string okText: i18n.tr("button.ok")
    property string cancelText: i18n.tr("button.cancel")
    property string hintText: ""
    property bool acceptEnabled: true
    property alias inputText: field.text
    property color bgColor: Theme.bgPanel

    signal accepted(string text)

    // The confirmation of the confirm button and of Enter/Return in the field.
    function submit() {
        if (!acceptEnabled)
            return
        dialog.accepted(field.text)
        dialog.close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    focus: true
    padding: 0
    width: 360
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: {
        field.forceActiveFocus()
        field.selectAll()
    }

    background: Rectangle {
        color: dialog.bgColor
        radius: Theme.radiusMd
        border.width: 1
        border.color: Theme.borderSecondary
    }

    contentItem: Column {
        padding: 20
        spacing: 12

        Text {
            objectName: "title"
            width: 320
            text: dialog.titleText
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.bold: true
            lineHeight: 1.3
            wrapMode: Text.WordWrap
            renderType: Text.QtRendering
        }

        Rectangle {
            objectName: "fieldBox"
            width: 320
            height: 32
            radius: Theme.radiusSm
            color: Theme.bgSecondary
            border.width: 1
            border.color: field.activeFocus ? Theme.accent : Theme.borderSecondary

            TextField {
                id: field
                objectName: "field"
                anchors.fill: parent
                leftPadding: 10
                rightPadding: 10
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: null
                color: Theme.textPrimary
                placeholderText: dialog.placeholderText
                placeholderTextColor: Theme.textQuaternary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                selectByMouse: true
                selectionColor: Qt.rgba(1, 1, 1, 0.25)
                selectedTextColor: Theme.textPrimary
                Keys.onReturnPressed: dialog.submit()
                Keys.onEnterPressed: dialog.submit()
            }
        }

        Text {
            objectName: "hint"
            visible: dialog.hintText !== ""
            width: 320
            text: dialog.hintText
            color: Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: 11
            wrapMode: Text.WordWrap
            renderType: Text.QtRendering
        }

        Item {
            width: 320
            height: 32

            KxDialogButton {
                id: confirmButton
                objectName: "confirmButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                primary: true
                active: dialog.acceptEnabled
                opacity: dialog.acceptEnabled ? 1.0 : 0.4
                text: dialog.okText
                onClicked: dialog.submit()
            }

            KxDialogButton {
                objectName: "cancelButton"
                anchors.right: confirmButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                border.width: 1
                border.color: Theme.borderSecondary
                text: dialog.cancelText
                onClicked: dialog.close()
            }
        }
    }
}

import QtQuick

// The 28-pixel action button of the shared dialogs: at least 72 wide, else its label plus 24.
// `primary` fills it with the accent; otherwise it is transparent with a hover fill.
Rectangle {
    id: button

    property string text: ""
    property bool primary: false
    property bool active: true
    property int fontPixelSize: 12
    readonly property bool hovered: area.containsMouse

    signal clicked()

    width: Math.max(72, label.implicitWidth + 24)
    height: 28
    radius: Theme.radiusSm
    color: primary ? (area.containsMouse ? Theme.accentHover : Theme.accent)
                   : (area.containsMouse ? Theme.textOverlayBg : "transparent")

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: button.fontPixelSize
        font.bold: true
        renderType: Text.QtRendering
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.active
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
